#pragma once

#include <QtGlobal>

// Memory of the running process, as the system counts it. The only file of the benchmark with
// system calls; each function has its Linux and its Windows form.

// Highest resident memory of the process so far, in bytes (Linux VmHWM, Windows peak working
// set); 0 when the system does not tell.
qint64 peak_memory();

// Resident memory now, in bytes; 0 when the system does not tell.
qint64 current_memory();

// Lowers the recorded peak to the memory resident now, so that peak_memory() afterwards tells the
// peak of what follows. False where the system cannot (Windows, Linux before 4.0).
bool reset_peak_memory();
