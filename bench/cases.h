#pragma once

#include <QString>
#include <QStringList>

class BenchApplication;

// The cases of the benchmark. Each runs in a process of its own, started by the driver as
// `quillo_bench --case NAME ARGS...`, and prints its figures on the standard output, one
// "key value" per line. Times are in milliseconds, memory in megabytes (10^6 bytes).

// open quillo|bare FILE: opens FILE through the "Open…" command and its real chooser; the clock
// runs from the Return that accepts the chooser to idle. Figures: open_ms, stall_ms, peak_mb, blocks.
// edit quillo|bare FILE: opens FILE, then types at its start, moves to its end with Ctrl+End and
// types there. Figures: type_median_ms, type_worst_ms, end_ms.
// layout quillo|bare FILE wrap|nowrap: opens FILE with lines wrapped or not, then times Ctrl+End, a
// Return at the end of the widest line and the window 40 px wider and back. Figures: end_ms,
// return_ms, resize_ms (the slower resize), layout_extra_mb (peak memory over those steps).
// save quillo|bare FILE EXPECTED: opens FILE, saves it over itself with the "Save" command and
// compares the bytes on disk with EXPECTED. Figures: save_ms, save_extra_mb, exact.
// commands quillo|bare FILE [ping|a11y]: opens FILE, then runs whole-document commands one after the
// other (select all, copy, delete, undo, paste, save, ...), each timed until done, while another
// process pings the window or asks it through the accessibility bus. select quillo|bare FILE: grows
// a selection key by key, pinged meanwhile. Figures: NAME_ms, NAME_stall_ms, NAME_mb, NAME_wait_ms.
// clipboard quillo|bare FILE: opens FILE, selects all, and another program takes the primary
// selection; then copies, and another program takes the clipboard; pinged all the while. Figures:
// take_primary_ms, take_primary_wait_ms, take_primary_exact, and the same for take_clipboard.
// bigedits quillo|bare FILE [paste|pastes]: opens FILE, deletes its first 2,400 lines and undoes that;
// then copies all of it and pastes it at the end once or five times, and undoes each paste; pinged
// meanwhile. Figures as the commands', and paste_N_resident_mb after each paste.
int run_document_case(const QString &name, const QStringList &args);

// take primary|clipboard FILE: takes the primary selection or the clipboard as text/plain, as another
// program's paste does, and writes its bytes to FILE.
int run_take_case(const QStringList &args);

// during quillo|bare FILE type|scroll|a11y|ping: opens FILE as above and meanwhile, from the first
// paint that shows its text on, has another process (bench/probe.py) type a key every 20 ms into
// another tab (the baseline has none: into its editor), press PageDown every 20 ms in the document
// that opens, or (from the Return on) ask the window through the accessibility bus every 20 ms, or
// send it a _NET_WM_PING every 5 ms. Each key is timed from its sending to the end of the repaint
// that shows it; each question or ping from its sending to its answer. Figures: open_ms,
// first_text_ms (the Return to the end of the first paint that shows text), wait_median_ms, wait_worst_ms,
// waits.
int run_during_case(BenchApplication &app, const QStringList &args);

// line quillo|bare FILE [nowrap]: opens FILE, a document of one long line, as the open case does (lines
// wrapped, or not with nowrap), then types
// keys at its start, middle and end, and presses End, Home and Return in its middle, each key timed
// until the window is idle. Figures: open_ms, first_text_ms, stall_ms, peak_mb, blocks,
// type_<start|middle|end>_<median|worst>_ms, end_ms, home_ms, return_ms.
int run_line_case(BenchApplication &app, const QStringList &args);

// startup quillo|empty SPAWN_NS: Quillo's start-up, or an empty main window holding one
// plain-text editor; SPAWN_NS is the driver's clock just before it started the process.
// Figures: first_paint_ms.
int run_startup_case(int argc, char **argv, const QStringList &args);

// decode: the document decoder against QString::fromUtf8 on 50 MB of text in memory.
// Figures: <input>_ms and <input>_fromutf8_ms for three inputs.
int run_decode_case();

// Prints one figure of a case.
void print_figure(const char *key, double value);
