// The table of figures: each against its baseline, with its target.
#include "driver.h"

#include <QByteArray>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <limits>
#include <vector>

namespace {

enum class Unit { Ms, Mb, YesNo };

// A ratio target compares Quillo with the baseline; an absolute one compares Quillo's figure with
// a limit; an empty target is there for information.
enum class Goal { None, Ratio, Below, AtMost };

// One line of the table, its figures already looked up when it is built. Either number may be NaN,
// for a figure that is missing or a baseline that does not exist; the functions below test for it
// because <, <= and > are all false for NaN.
struct Row
{
    // Not owned: a string literal, or the data of an element of `labels` in print_table(), which
    // has to live until the rows are printed.
    const char *figure;
    double quillo;
    double baseline;
    Unit unit;
    Goal goal;
    // Read according to the goal: a factor of the baseline for Ratio (0.70 allows 70 % of it), a
    // number in the row's own unit for Below and AtMost. It has no effect with None, nor in a
    // YesNo row with Below.
    double limit;
};

// Times lose decimals as they grow: 0.456 gives "0.46 ms", 12.34 gives "12.3 ms", 250 gives "250
// ms". The choice is made before rounding, so 99.97 becomes "100.0 ms". Limits pass through here
// too: 16 reads "16.0 ms".
QString value_text(double value, Unit unit)
{
    // Has to come before the switch: NaN fails each test there and would be written "nan ms", or
    // "no" in a YesNo row.
    if (std::isnan(value)) {
        return QStringLiteral("n/a");
    }
    switch (unit) {
    case Unit::Ms:
        return value >= 100 ? QStringLiteral("%1 ms").arg(value, 0, 'f', 0)
            : value >= 1    ? QStringLiteral("%1 ms").arg(value, 0, 'f', 1)
                            : QStringLiteral("%1 ms").arg(value, 0, 'f', 2);
    case Unit::Mb:
        return QStringLiteral("%1 MB").arg(value, 0, 'f', 0);
    case Unit::YesNo:
        return value > 0.5 ? QStringLiteral("yes") : QStringLiteral("no");
    }
    return {};
}

// Writes the condition that met_text() tests, so a comparison changed there has to change here as
// well. A ratio of 1.1 gives "≤ 1.10×", Below with 250 ms gives "< 250 ms".
QString target_text(const Row &row)
{
    switch (row.goal) {
    case Goal::None:
        return QStringLiteral("");
    case Goal::Ratio:
        return QStringLiteral("≤ %1×").arg(row.limit, 0, 'f', 2);
    case Goal::Below:
        // In a YesNo row Below loses its sense of less than: it means that the answer has to be
        // yes, and met_text() treats it the same way.
        return row.unit == Unit::YesNo ? QStringLiteral("yes")
                                       : QStringLiteral("< ") + value_text(row.limit, row.unit);
    case Goal::AtMost:
        return QStringLiteral("≤ ") + value_text(row.limit, row.unit);
    }
    return {};
}

// Compares the numbers before any rounding, so a ratio of 0.7004 against a limit of 0.70 is
// printed as "0.70×" and still fails. The asterisks make a missed target bold in Markdown.
QString met_text(const Row &row)
{
    // Only the Ratio case uses this. A zero baseline does not stop the program: a positive figure
    // over it gives infinity, which fails the target, and 0 / 0 gives NaN, which reads "?".
    const double ratio = row.quillo / row.baseline;
    switch (row.goal) {
    case Goal::None:
        return {};
    case Goal::Ratio:
        return std::isnan(ratio) ? QStringLiteral("?")
            : ratio <= row.limit ? QStringLiteral("yes")
                                 : QStringLiteral("**no**");
    case Goal::Below:
        if (row.unit == Unit::YesNo) {
            return row.quillo > 0.5 ? QStringLiteral("yes") : QStringLiteral("**no**");
        }
        // The baseline plays no part in Below and AtMost, so these rows get their verdict even
        // when the baseline was not run.
        return std::isnan(row.quillo) ? QStringLiteral("?")
            : row.quillo < row.limit  ? QStringLiteral("yes")
                                      : QStringLiteral("**no**");
    // Differs from Below only at the limit itself: exactly 16 ms meets "≤ 16.0 ms" but would miss
    // "< 16.0 ms".
    case Goal::AtMost:
        return std::isnan(row.quillo) ? QStringLiteral("?")
            : row.quillo <= row.limit ? QStringLiteral("yes")
                                      : QStringLiteral("**no**");
    }
    return {};
}

// One line of the table; the cells padded by characters, so that "≤" and "×" take one column.
void print_cells(const QStringList &cells)
{
    // One width per column; a seventh cell would read past the end. A change here needs the same
    // change in the dashes of the header rule in print_table().
    static constexpr int widths[] = { 56, 10, 10, 7, 10, 6 };
    QString line = QStringLiteral("|");
    for (int i = 0; i < cells.size(); ++i) {
        // The label, the target and the verdict are aligned left, the three number columns between
        // them right. Justifying pads but does not cut, so a label of more than 56 characters
        // stays whole and pushes the rest of its line to the right.
        const QString cell =
            i == 0 || i >= 4 ? cells[i].leftJustified(widths[i]) : cells[i].rightJustified(widths[i]);
        line += u' ' + cell + QStringLiteral(" |");
    }
    // toUtf8() gives the same bytes for "≤" and "×" under every locale. The line goes in as an
    // argument, so a percent sign in a label, as in the Latin-1 row, is not taken for a format.
    std::printf("%s\n", line.toUtf8().constData());
}

void print_row(const Row &row)
{
    const double ratio = row.quillo / row.baseline;
    // Shown whatever the goal, so that a row judged by an absolute limit still tells how it stands
    // to the baseline: 30 ms against 120 ms gives "0.25×". It stays empty for a yes or no, a
    // missing number and a division of a nonzero figure by zero.
    const QString ratio_text = row.unit == Unit::YesNo || std::isnan(ratio) || std::isinf(ratio)
        ? QString()
        : QStringLiteral("%1×").arg(ratio, 0, 'f', 2);
    print_cells({ QString::fromUtf8(row.figure), value_text(row.quillo, row.unit),
        value_text(row.baseline, row.unit), ratio_text, target_text(row), met_text(row) });
}

// Does the same look-up as the lambda `figure` in print_table(), for the notes: `runs` names a
// group of runs, `key` one of its figures. Callers take NaN as a missing figure.
double median_of(const Results &results, const char *runs, const char *key)
{
    return results.value(QString::fromLatin1(runs)).median(QString::fromLatin1(key));
}

void print_notes(const Results &results)
{
    if (results.contains(QStringLiteral("startup quillo"))) {
        const auto at = [&](const char *runs, const char *key) {
            const double value = median_of(results, runs, key);
            return std::isnan(value) ? QStringLiteral("?") : QString::number(value, 'f', 0);
        };
        // The nine arguments follow the nine %s in order; the splash screen takes one where the
        // other stages take two, as the empty window has none. The byte arrays behind qPrintable()
        // are temporaries that live until printf() returns.
        std::printf(
            "\nStart-up stages, ms from the process's start (medians), Quillo / empty window: main() %s / "
            "%s, application object %s / %s; then Quillo's splash screen %s, main window built %s "
            "(empty: %s), first paint done %s / %s.\n",
            qPrintable(at("startup quillo", "main_ms")), qPrintable(at("startup empty", "main_ms")),
            qPrintable(at("startup quillo", "app_ms")), qPrintable(at("startup empty", "app_ms")),
            qPrintable(at("startup quillo", "splash_ms")), qPrintable(at("startup quillo", "construct_ms")),
            qPrintable(at("startup empty", "construct_ms")),
            qPrintable(at("startup quillo", "first_paint_ms")),
            qPrintable(at("startup empty", "first_paint_ms")));
    }
    // The newline right after the opening parenthesis belongs to the raw string: it prints the
    // empty line that sets the notes apart from what precedes them.
    std::printf("%s", R"(
Baselines. Open, type, save: a QMainWindow with a QTabWidget holding one QPlainTextEdit, opening
through the same chooser with readAll, QString::fromUtf8, CR LF and CR to LF, setPlainText. Open
times run from the Return in the chooser to idle (document painted, no event pending); a stall is
the longest gap between the firings of a 10 ms timer. Peak memory: VmHWM of the case's process.
During the open of 100 MB, another process (bench/probe.py) types a key every 20 ms through the X
server (XTest) into another tab (the baseline has only its editor), presses PageDown every 20 ms
in the document that opens, or asks the window for its extents every 20 ms through the
accessibility bus (AT-SPI, listening to text changes as a screen reader does); a wait runs from
the sending to the end of the repaint that shows the key, or to the answer.
Save: the baseline writes toPlainText().toUtf8() over the file with QFile: no fsync, no temporary
file (the old file is truncated first: a failure midway loses it), no check of short writes, and
toPlainText() turns no-break spaces into spaces. Quillo writes a temporary file, fsyncs it and
renames it over the old one. Start-up: from the driver's clock just before it starts the process
to the end of the main window's first paint, against an empty QMainWindow with one QPlainTextEdit
at the same size, fresh processes, alternating. Layout: the 100 MB document opened with lines
wrapped, or not; then Ctrl+End, the cursor put at the end of the widest line (not timed), Return,
the window 40 px narrower, then 40 px wider again (never wider than it was: the first time any
window grows past its largest size, its backing store is made anew, 20 to 30 ms under Xvfb
whatever it shows), each timed to idle; the memory growth is the peak over those steps above the
memory before them. The 20 kB row is the same resize in a small document: what the window system
and the repaint take whatever the layout.
Commands: the 100 MB document opened, then nothing for 300 ms (the "no command" rows: what a ping
and a question wait when the window is idle), then each command's key sent to the editor (select
all, copy, delete, undo, redo, undo, select all, cut, undo, Ctrl+End, paste, undo, select all and
paste over it, undo, a key typed, which drops the pasted document that Redo could have brought
back), the "Save" command and closing the tab, one after the other; each is timed from its key until no job of the tab runs, the window
is idle and the event loop has run 300 ms without a stall over 25 ms (work that comes later, from
the window system, counts). Meanwhile another process sends the window a _NET_WM_PING through the
X server every 5 ms, as a window manager does, without waiting for the answer to the one before;
in another run of Quillo's (no baseline), it asks the window for its extents every 5 ms through
the accessibility bus instead, as a screen reader does. A command's wait is the longest any ping
or question waited that was open while the command ran. Memory
added: resident memory after the command less before it. The 10 MB
rows: the cursor at the start, Shift+Ctrl+End, then 20 Shift+Up and 20 Shift+PageUp.
One line of 10 MB: its open from the Return on, pinged every 5 ms through the X server, and in
other runs asked every 20 ms through the accessibility bus; the median of three opens.
)");
}

} // namespace

void print_table(const Results &results, const QString &setting)
{
    const auto figure = [&](const char *runs, const char *key) {
        return results.value(QString::fromLatin1(runs)).median(QString::fromLatin1(key));
    };
    // No baseline for the figure.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Row> rows = {
        { "Start-up: process start to main window's first paint", figure("startup quillo", "first_paint_ms"),
            figure("startup empty", "first_paint_ms"), Unit::Ms, Goal::Ratio, 1.10 },
        { "Open 1 MB: Return in the chooser to idle", figure("open quillo 1mb", "open_ms"),
            figure("open bare 1mb", "open_ms"), Unit::Ms, Goal::Ratio, 1.00 },
        { "Open 1 MB: longest stall of the event loop", figure("open quillo 1mb", "stall_ms"),
            figure("open bare 1mb", "stall_ms"), Unit::Ms, Goal::None, 0 },
        { "Open 10 MB", figure("open quillo 10mb", "open_ms"), figure("open bare 10mb", "open_ms"), Unit::Ms,
            Goal::Ratio, 1.00 },
        { "Open 10 MB: longest stall of the event loop", figure("open quillo 10mb", "stall_ms"),
            figure("open bare 10mb", "stall_ms"), Unit::Ms, Goal::None, 0 },
        { "Open 10 MB CR LF (baseline: Quillo, the same text LF)", figure("open quillo 10mb-crlf", "open_ms"),
            figure("open quillo 10mb", "open_ms"), Unit::Ms, Goal::Ratio, 1.05 },
        { "Open 100 MB", figure("open quillo 100mb", "open_ms"), figure("open bare 100mb", "open_ms"),
            Unit::Ms, Goal::Ratio, 0.70 },
        { "Open 100 MB: peak memory of the process", figure("open quillo 100mb", "peak_mb"),
            figure("open bare 100mb", "peak_mb"), Unit::Mb, Goal::Ratio, 0.55 },
        { "Open 100 MB: longest stall of the event loop", figure("open quillo 100mb", "stall_ms"),
            figure("open bare 100mb", "stall_ms"), Unit::Ms, Goal::Below, 250 },
        { "Open 1 GB: until done", figure("open quillo 1gb", "open_ms"), figure("open bare 1gb", "open_ms"),
            Unit::Ms, Goal::None, 0 },
        { "Open 1 GB: peak memory of the process", figure("open quillo 1gb", "peak_mb"),
            figure("open bare 1gb", "peak_mb"), Unit::Mb, Goal::Ratio, 0.55 },
        { "Open 1 GB: longest stall of the event loop", figure("open quillo 1gb", "stall_ms"),
            figure("open bare 1gb", "stall_ms"), Unit::Ms, Goal::AtMost, 16 },
        { "Open 1 GB: Return to the first paint with text", figure("during quillo 1gb ping", "first_text_ms"),
            nan, Unit::Ms, Goal::AtMost, 100 },
        { "Open 1 GB: longest ping unanswered", figure("during quillo 1gb ping", "wait_worst_ms"), nan,
            Unit::Ms, Goal::AtMost, 16 },
        { "Open 100 MB: Return to the first paint with text", figure("during quillo type", "first_text_ms"),
            figure("during bare type", "first_text_ms"), Unit::Ms, Goal::AtMost, 100 },
        { "Open 100 MB: key typed in another tab meanwhile, median",
            figure("during quillo type", "wait_median_ms"), figure("during bare type", "wait_median_ms"),
            Unit::Ms, Goal::AtMost, 5 },
        { "Open 100 MB: key typed in another tab, worst wait", figure("during quillo type", "wait_worst_ms"),
            figure("during bare type", "wait_worst_ms"), Unit::Ms, Goal::AtMost, 20 },
        { "Open 100 MB: PageDown in the document opening, worst",
            figure("during quillo scroll", "wait_worst_ms"), figure("during bare scroll", "wait_worst_ms"),
            Unit::Ms, Goal::AtMost, 20 },
        { "Open 100 MB: accessibility question meanwhile, worst",
            figure("during quillo a11y", "wait_worst_ms"), figure("during bare a11y", "wait_worst_ms"),
            Unit::Ms, Goal::AtMost, 250 },
        { "Typing in 100 MB (400 keys, at start and end): median", figure("edit quillo", "type_median_ms"),
            figure("edit bare", "type_median_ms"), Unit::Ms, Goal::Below, 1 },
        { "Typing in 100 MB: worst key", figure("edit quillo", "type_worst_ms"),
            figure("edit bare", "type_worst_ms"), Unit::Ms, Goal::Below, 5 },
        { "Ctrl+End in 100 MB", figure("edit quillo", "end_ms"), figure("edit bare", "end_ms"), Unit::Ms,
            Goal::Below, 10 },
        { "100 MB wrapped: Ctrl+End right after the open", figure("layout quillo wrap", "end_ms"),
            figure("layout bare wrap", "end_ms"), Unit::Ms, Goal::Below, 10 },
        { "100 MB wrapped: Return at the end of the widest line", figure("layout quillo wrap", "return_ms"),
            figure("layout bare wrap", "return_ms"), Unit::Ms, Goal::Below, 10 },
        { "100 MB wrapped: window 40 px narrower, wider (slower)", figure("layout quillo wrap", "resize_ms"),
            figure("layout bare wrap", "resize_ms"), Unit::Ms, Goal::Below, 16 },
        { "100 MB wrapped: peak memory growth over those steps",
            figure("layout quillo wrap", "layout_extra_mb"), figure("layout bare wrap", "layout_extra_mb"),
            Unit::Mb, Goal::Below, 10 },
        { "100 MB unwrapped: Ctrl+End right after the open", figure("layout quillo nowrap", "end_ms"),
            figure("layout bare nowrap", "end_ms"), Unit::Ms, Goal::Below, 10 },
        { "100 MB unwrapped: Return at the end of the widest line",
            figure("layout quillo nowrap", "return_ms"), figure("layout bare nowrap", "return_ms"), Unit::Ms,
            Goal::Below, 10 },
        { "100 MB unwrapped: window 40 px narrower, wider (slower)",
            figure("layout quillo nowrap", "resize_ms"), figure("layout bare nowrap", "resize_ms"), Unit::Ms,
            Goal::Below, 16 },
        { "100 MB unwrapped: peak memory growth over those steps",
            figure("layout quillo nowrap", "layout_extra_mb"),
            figure("layout bare nowrap", "layout_extra_mb"), Unit::Mb, Goal::Below, 10 },
        { "20 kB wrapped: window 40 px narrower, wider (slower)", figure("layout quillo small", "resize_ms"),
            figure("layout bare small", "resize_ms"), Unit::Ms, Goal::None, 0 },
        { "Save 100 MB: command to idle", figure("save quillo", "save_ms"), figure("save bare", "save_ms"),
            Unit::Ms, Goal::Ratio, 1.00 },
        { "Save 100 MB: memory at peak above the open document", figure("save quillo", "save_extra_mb"),
            figure("save bare", "save_extra_mb"), Unit::Mb, Goal::None, 0 },
        { "Save 100 MB: longest stall of the event loop", figure("save quillo", "save_stall_ms"),
            figure("save bare", "save_stall_ms"), Unit::Ms, Goal::AtMost, 16 },
        { "Save 100 MB: bytes on disk exactly the document's", figure("save quillo", "exact"),
            figure("save bare", "exact"), Unit::YesNo, Goal::Below, 1 },
        { "Save 100 MB with a second name (in place): command to idle",
            figure("save in place quillo", "save_ms"), figure("save in place bare", "save_ms"), Unit::Ms,
            Goal::None, 0 },
        { "Save 100 MB with a second name (in place): longest stall",
            figure("save in place quillo", "save_stall_ms"), figure("save in place bare", "save_stall_ms"),
            Unit::Ms, Goal::AtMost, 16 },
        { "Save 100 MB with a second name (in place): memory at peak above the open document",
            figure("save in place quillo", "save_extra_mb"), figure("save in place bare", "save_extra_mb"),
            Unit::Mb, Goal::None, 0 },
        { "Save 100 MB with a second name (in place): bytes on disk exactly the document's",
            figure("save in place quillo", "exact"), figure("save in place bare", "exact"), Unit::YesNo,
            Goal::Below, 1 },
    };
    // Each whole-document command: until done, the longest wait of a ping and of a question through the
    // accessibility bus from another process meanwhile, the memory it added.
    static const struct
    {
        const char *key;
        const char *label;
    } commands[] = { { "select_all", "select all" }, { "copy", "copy" },
        { "delete", "delete (all selected)" }, { "undo_delete", "undo the delete" },
        { "redo", "redo the delete" }, { "undo_redo", "undo it again" }, { "cut", "cut (all selected)" },
        { "undo_cut", "undo the cut" }, { "paste", "paste 100 MB at the end" },
        { "undo_paste", "undo the paste" }, { "paste_over", "select all, paste 100 MB over it" },
        { "undo_paste_over", "undo that paste" }, { "type_after_undo", "a key typed after that Undo" },
        { "save", "save" }, { "close", "close the tab (saved)" } };
    rows.insert(rows.end(),
        { { "100 MB, no command: longest ping (the probe's own)", figure("commands quillo", "idle_wait_ms"),
              figure("commands bare", "idle_wait_ms"), Unit::Ms, Goal::None, 0 },
            { "100 MB, no command: longest question (the probe's own)",
                figure("commands quillo a11y", "idle_wait_ms"), nan, Unit::Ms, Goal::None, 0 } });
    std::vector<QByteArray> labels;
    // Four for each command, three for each take, and two lines of nine keys each, below.
    labels.reserve(std::size(commands) * 4 + 2 * 3 + 2 * 9);
    for (const auto &command : commands) {
        const QByteArray key(command.key);
        const QByteArray label = QByteArrayLiteral("100 MB, ") + command.label;
        labels.push_back(label + ": until done");
        rows.push_back({ labels.back().constData(), figure("commands quillo", (key + "_ms").constData()),
            figure("commands bare", (key + "_ms").constData()), Unit::Ms, Goal::None, 0 });
        labels.push_back(label + ": longest ping unanswered");
        rows.push_back({ labels.back().constData(), figure("commands quillo", (key + "_wait_ms").constData()),
            figure("commands bare", (key + "_wait_ms").constData()), Unit::Ms, Goal::AtMost, 16 });
        labels.push_back(label + ": longest question unanswered");
        rows.push_back({ labels.back().constData(),
            figure("commands quillo a11y", (key + "_wait_ms").constData()), nan, Unit::Ms, Goal::None, 0 });
        labels.push_back(label + ": memory added");
        rows.push_back({ labels.back().constData(), figure("commands quillo", (key + "_mb").constData()),
            figure("commands bare", (key + "_mb").constData()), Unit::Mb, Goal::None, 0 });
    }
    // Another program takes the whole document selected, then copied, two seconds after the command.
    static const struct
    {
        const char *key;
        const char *label;
    } takes[] = { { "take_primary", "100 MB selected, another program takes the primary selection" },
        { "take_clipboard", "100 MB copied, another program takes the clipboard" } };
    for (const auto &take : takes) {
        const QByteArray key(take.key);
        const QByteArray label(take.label);
        labels.push_back(label + ": until done");
        rows.push_back({ labels.back().constData(), figure("clipboard quillo", (key + "_ms").constData()),
            figure("clipboard bare", (key + "_ms").constData()), Unit::Ms, Goal::None, 0 });
        labels.push_back(label + ": longest ping unanswered");
        rows.push_back(
            { labels.back().constData(), figure("clipboard quillo", (key + "_wait_ms").constData()),
                figure("clipboard bare", (key + "_wait_ms").constData()), Unit::Ms, Goal::AtMost, 16 });
        labels.push_back(label + ": its bytes exact");
        rows.push_back({ labels.back().constData(), figure("clipboard quillo", (key + "_exact").constData()),
            figure("clipboard bare", (key + "_exact").constData()), Unit::YesNo, Goal::Below, 1 });
    }
    // Big edits in 100 MB: the first 2,400 lines deleted and that undone, then five pastes of all of
    // it at the end, each with the memory resident after it, and each undone.
    rows.insert(rows.end(),
        { { "100 MB, delete the first 2,400 lines: until done", figure("bigedits quillo", "delete_lines_ms"),
              figure("bigedits bare", "delete_lines_ms"), Unit::Ms, Goal::None, 0 },
            { "100 MB, delete the first 2,400 lines: longest ping unanswered",
                figure("bigedits quillo", "delete_lines_wait_ms"),
                figure("bigedits bare", "delete_lines_wait_ms"), Unit::Ms, Goal::AtMost, 16 },
            { "100 MB, undo that delete: until done", figure("bigedits quillo", "undo_delete_lines_ms"),
                figure("bigedits bare", "undo_delete_lines_ms"), Unit::Ms, Goal::None, 0 },
            { "100 MB, undo that delete: longest ping unanswered",
                figure("bigedits quillo", "undo_delete_lines_wait_ms"),
                figure("bigedits bare", "undo_delete_lines_wait_ms"), Unit::Ms, Goal::AtMost, 16 } });
    static std::deque<QByteArray> big_labels;
    for (int i = 1; i <= 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray paste = "paste_" + n;
        const QByteArray undo = "undo_paste_" + n;
        const struct
        {
            QByteArray label;
            QByteArray key;
            Unit unit;
            Goal goal;
        } figures[] = { { "100 MB, paste all of it at the end, #" + n + ": until done", paste + "_ms",
                            Unit::Ms, Goal::None },
            { "100 MB, paste #" + n + ": longest ping unanswered", paste + "_wait_ms", Unit::Ms,
                Goal::AtMost },
            { "100 MB, paste #" + n + ": resident memory after it", paste + "_resident_mb", Unit::Mb,
                Goal::None },
            { "100 MB, undo paste #" + n + ": until done", undo + "_ms", Unit::Ms, Goal::None },
            { "100 MB, undo paste #" + n + ": longest ping unanswered", undo + "_wait_ms", Unit::Ms,
                Goal::AtMost } };
        for (const auto &row : figures) {
            big_labels.push_back(row.label);
            rows.push_back({ big_labels.back().constData(), figure("bigedits quillo", row.key.constData()),
                nan, row.unit, row.goal, row.goal == Goal::AtMost ? 16. : 0. });
        }
    }
    rows.insert(rows.end(),
        {
            { "100 MB pasted into a new, empty document: until done",
                figure("bigedits quillo", "paste_empty_ms"), nan, Unit::Ms, Goal::None, 0 },
            { "100 MB pasted into a new, empty document: longest ping unanswered",
                figure("bigedits quillo", "paste_empty_wait_ms"), nan, Unit::Ms, Goal::AtMost, 16 },
            { "10 MB, Shift+Ctrl+End from the start: until done", figure("select quillo", "select_end_ms"),
                figure("select bare", "select_end_ms"), Unit::Ms, Goal::None, 0 },
            { "10 MB, Shift+Ctrl+End: longest ping unanswered", figure("select quillo", "select_end_wait_ms"),
                figure("select bare", "select_end_wait_ms"), Unit::Ms, Goal::AtMost, 16 },
            { "10 MB selected, Shift+Up, Shift+PageUp: worst key",
                figure("select quillo", "select_key_worst_ms"), figure("select bare", "select_key_worst_ms"),
                Unit::Ms, Goal::None, 0 },
            { "10 MB selected, Shift+Up, Shift+PageUp: longest ping unanswered",
                figure("select quillo", "select_key_wait_worst_ms"),
                figure("select bare", "select_key_wait_worst_ms"), Unit::Ms, Goal::AtMost, 16 },
            { "Decode 50 MB valid UTF-8 (baseline: QString::fromUtf8)", figure("decode", "decode_valid_ms"),
                figure("decode", "decode_valid_fromutf8_ms"), Unit::Ms, Goal::None, 0 },
            { "Decode 50 MB, a malformed byte every 5 MB", figure("decode", "decode_few_bad_ms"),
                figure("decode", "decode_few_bad_fromutf8_ms"), Unit::Ms, Goal::None, 0 },
            { "Decode 50 MB Latin-1 (6 % of bytes malformed)", figure("decode", "decode_latin1_ms"),
                figure("decode", "decode_latin1_fromutf8_ms"), Unit::Ms, Goal::None, 0 },
        });
    std::printf("%s\n\n", qPrintable(setting));
    print_cells({ QStringLiteral("Figure"), QStringLiteral("Quillo"), QStringLiteral("Baseline"),
        QStringLiteral("Ratio"), QStringLiteral("Target"), QStringLiteral("Met") });
    std::printf("|%s|%s:|%s:|%s:|%s|%s|\n", QByteArray(58, '-').constData(), QByteArray(11, '-').constData(),
        QByteArray(11, '-').constData(), QByteArray(8, '-').constData(), QByteArray(12, '-').constData(),
        QByteArray(8, '-').constData());
    // Documents of one long line: the open, and keys typed at the line's start, middle and end.
    rows.insert(rows.end(),
        { { "One line of 10 MB: open, until done", figure("line quillo 10mb", "open_ms"),
              figure("line bare 10mb", "open_ms"), Unit::Ms, Goal::None, 0 },
            { "One line of 10 MB: open, Return to the first text",
                figure("line quillo 10mb", "first_text_ms"), figure("line bare 10mb", "first_text_ms"),
                Unit::Ms, Goal::AtMost, 100 },
            { "One line of 10 MB: open, longest stall", figure("line quillo 10mb", "stall_ms"),
                figure("line bare 10mb", "stall_ms"), Unit::Ms, Goal::AtMost, 16 },
            { "One line of 10 MB: open, longest ping unanswered",
                figure("during quillo line ping", "wait_worst_ms"),
                figure("during bare line ping", "wait_worst_ms"), Unit::Ms, Goal::AtMost, 16 },
            { "One line of 10 MB: open, longest question unanswered",
                figure("during quillo line a11y", "wait_worst_ms"),
                figure("during bare line a11y", "wait_worst_ms"), Unit::Ms, Goal::None, 0 },
            { "One line of 10 MB: open, peak memory", figure("line quillo 10mb", "peak_mb"),
                figure("line bare 10mb", "peak_mb"), Unit::Mb, Goal::Ratio, 0.55 } });
    static const struct
    {
        const char *key;
        const char *label;
    } line_keys[] = { { "type_start_median_ms", "type at its start, median key" },
        { "type_start_worst_ms", "type at its start, worst key" },
        { "type_middle_median_ms", "type at its middle, median key" },
        { "type_middle_worst_ms", "type at its middle, worst key" },
        { "type_end_median_ms", "type at its end, median key" },
        { "type_end_worst_ms", "type at its end, worst key" }, { "end_ms", "End in its middle" },
        { "home_ms", "Home in its middle" }, { "return_ms", "Return in its middle" } };
    for (const char *size : { "10", "1" }) {
        const QByteArray quillo_runs = QByteArrayLiteral("line quillo ") + size + "mb";
        const QByteArray bare_runs = QByteArrayLiteral("line bare ") + size + "mb";
        for (const auto &line_key : line_keys) {
            labels.push_back(QByteArrayLiteral("One line of ") + size + " MB: " + line_key.label);
            rows.push_back({ labels.back().constData(), figure(quillo_runs.constData(), line_key.key),
                figure(bare_runs.constData(), line_key.key), Unit::Ms, Goal::AtMost, 16 });
        }
    }
    for (const Row &row : rows) {
        if (!std::isnan(row.quillo) || !std::isnan(row.baseline)) {
            print_row(row);
        }
    }
    print_notes(results);
    bool any_error = false;
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        for (const QString &error : it->errors) {
            std::printf("%s%s\n", any_error ? "" : "\nRuns that gave no figures:\n", qPrintable(error));
            any_error = true;
        }
    }
}
