/*
 * Reads the process's resident memory from the system: through GetProcessMemoryInfo() on Windows,
 * elsewhere from the text of /proc/self/status, where a figure that cannot be read comes out as 0.
 */
#include "process_memory.h"

#ifdef Q_OS_WIN
#include <psapi.h>
#include <windows.h>

namespace {

PROCESS_MEMORY_COUNTERS counters()
{
    PROCESS_MEMORY_COUNTERS info {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &info, sizeof info)) {
        info = {};
    }
    return info;
}

} // namespace

qint64 peak_memory() { return static_cast<qint64>(counters().PeakWorkingSetSize); }

qint64 current_memory() { return static_cast<qint64>(counters().WorkingSetSize); }

bool reset_peak_memory() { return false; }

#else
#include <QByteArray>
#include <QFile>

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes.
qint64 status_field(const char *name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The colon keeps a name from matching a longer one that begins with it.
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key)) {
            // For "VmRSS:   1234 kB" this leaves "1234", hence 1263616 bytes.
            const QByteArray kb = line.mid(key.size()).trimmed().split(' ').value(0);
            return kb.toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

qint64 peak_memory() { return status_field("VmHWM"); }

qint64 current_memory() { return status_field("VmRSS"); }

bool reset_peak_memory()
{
    // "5" resets the peak resident size to the current one (Linux 4.0 and later).
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // QFile buffers the write, so only flush() shows whether the kernel took it.
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1 && file.flush();
}
#endif
