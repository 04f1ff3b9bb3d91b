// The cases that open, edit and save a document in a real window.
#include "app/mainwindow.h"
#include "cases.h"
#include "documents/document_tab.h"
#include "measure.h"
#include "process_memory.h"
#include "subject.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double megabytes(qint64 bytes) { return double(bytes) / 1e6; }

// One keystroke, timed until the window has handled it, refreshed and repainted.
double keystroke_ms(QPlainTextEdit *editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const qint64 start = now_ns();
    QTest::keyClick(editor, key, modifiers);
    return ms_between(start, run_until_idle());
}

// Types `count` keys of a sentence, a Return after every 50, each timed.
void type_into(QPlainTextEdit *editor, int count, std::vector<double> &times)
{
    static constexpr char sentence[] = "the quick brown fox jumps over the lazy dog ";
    for (int i = 0; i < count; ++i) {
        const char c = sentence[i % (sizeof sentence - 1)];
        const Qt::Key key = i % 50 == 49 ? Qt::Key_Return
            : c == ' '                   ? Qt::Key_Space
                                         : Qt::Key(Qt::Key_A + (c - 'a'));
        times.push_back(keystroke_ms(editor, key));
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int edit_case(const Subject &subject)
{
    QPlainTextEdit *editor = subject.editor();
    std::vector<double> times;
    profile_phase(true);
    type_into(editor, 200, times);
    const double end_ms = keystroke_ms(editor, Qt::Key_End, Qt::ControlModifier);
    type_into(editor, 200, times);
    profile_phase(false);
    print_figure("type_median_ms", median(times));
    print_figure("type_worst_ms", *std::max_element(times.begin(), times.end()));
    print_figure("end_ms", end_ms);
    if (qEnvironmentVariableIsSet("QUILLO_BENCH_KEYS")) {
        for (size_t i = 0; i < times.size(); ++i) {
            std::fprintf(stderr, "key %zu %.2f\n", i, times[i]);
        }
    }
    return 0;
}

// True when the files hold the same bytes.
bool same_bytes(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)
        || first.size() != second.size()) {
        return false;
    }
    constexpr qint64 CHUNK = 1 << 20;
    while (!first.atEnd()) {
        if (first.read(CHUNK) != second.read(CHUNK)) {
            return false;
        }
    }
    return true;
}

int save_case(const Subject &subject, const QString &path, const QString &expected)
{
    const bool peak_reset = reset_peak_memory();
    const qint64 before = current_memory();
    profile_phase(true);
    const qint64 start = now_ns();
    subject.save();
    const qint64 idle = run_until_idle();
    profile_phase(false);
    print_figure("save_ms", ms_between(start, idle));
    if (peak_reset) {
        print_figure("save_extra_mb", megabytes(peak_memory() - before));
    }
    print_figure("exact", same_bytes(path, expected) ? 1 : 0);
    return 0;
}

// The line of the document that is widest on the screen: among the lines of the most characters,
// the one the editor's font draws widest.
QTextBlock widest_line(const QPlainTextEdit *editor)
{
    int longest = 0;
    for (QTextBlock block = editor->document()->firstBlock(); block.isValid(); block = block.next()) {
        longest = std::max(longest, block.length());
    }
    const QFontMetricsF metrics(editor->font());
    QTextBlock widest;
    qreal widest_width = -1;
    for (QTextBlock block = editor->document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block.length() + 4 >= longest) {
            const qreal width = metrics.horizontalAdvance(block.text());
            if (width > widest_width) {
                widest_width = width;
                widest = block;
            }
        }
    }
    return widest;
}

// Resizes the window by `dx` pixels and times it until the editor has its new width and the window
// is idle again. (The window system answers a resize with an event of its own: idle alone could
// come before it.)
double resize_ms(QWidget *window, const QPlainTextEdit *editor, int dx)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const int width_before = editor->viewport()->width();
    const qint64 start = now_ns();
    window->resize(window->width() + dx, window->height());
    while (editor->viewport()->width() == width_before && ms_between(start, now_ns()) < 5000) {
        dispatcher->processEvents(QEventLoop::AllEvents);
    }
    return ms_between(start, run_until_idle());
}

// Moving and editing where the document's layout matters: Ctrl+End right after the open, a Return
// at the end of the widest line, the window 40 pixels wider and back; and the memory that took.
int layout_case(const Subject &subject)
{
    QPlainTextEdit *editor = subject.editor();
    const bool peak_reset = reset_peak_memory();
    const qint64 before = current_memory();
    profile_phase(true);
    print_figure("end_ms", keystroke_ms(editor, Qt::Key_End, Qt::ControlModifier));
    profile_phase(false);

    // Going to the widest line is not timed: it is how a user gets there, not what is measured.
    QTextCursor at_end(widest_line(editor));
    at_end.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(at_end);
    editor->ensureCursorVisible();
    run_until_idle();
    profile_phase(true);
    print_figure("return_ms", keystroke_ms(editor, Qt::Key_Return));
    // Narrower first, then back: the window's backing store never has to grow, which costs any window
    // 20 to 30 ms under Xvfb the first time it is made larger than it ever was, whatever it shows.
    const double narrower = resize_ms(subject.window(), editor, -40);
    const double wider = resize_ms(subject.window(), editor, 40);
    profile_phase(false);
    print_figure("resize_ms", std::max(wider, narrower));
    if (peak_reset) {
        print_figure("layout_extra_mb", megabytes(peak_memory() - before));
    }
    return 0;
}

// A whole-document command, given as a standard key: pressed in the editor, then timed until it is
// done (Quillo: no job of the tab runs any more) and the window is idle, with the event loop's
// longest stall meanwhile and the memory it added. Figures: NAME_ms, NAME_stall_ms, NAME_mb.
void command(const Subject &subject, const char *name, QKeySequence::StandardKey key)
{
    QPlainTextEdit *editor = subject.editor();
    const QKeyCombination combination = QKeySequence::keyBindings(key).value(0)[0];
    const qint64 before = current_memory();
    StallRecorder stalls;
    const qint64 start = now_ns();
    stalls.start();
    QTest::keyClick(editor, combination.key(), combination.keyboardModifiers());
    qint64 idle = run_until_idle();
    if (subject.quillo) {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        while (DocumentTab *tab = subject.quillo->current_tab()) {
            if (!tab->is_busy()) {
                break;
            }
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        idle = run_until_idle();
    }
    stalls.stop();
    const QByteArray key_name(name);
    print_figure((key_name + "_ms").constData(), ms_between(start, idle));
    print_figure((key_name + "_stall_ms").constData(), stalls.longest_ms());
    print_figure((key_name + "_mb").constData(), megabytes(current_memory() - before));
}

// Select all, copy, delete, undo the delete, redo it, undo again, paste the copy at the end, undo
// the paste, save.
int commands_case(const Subject &subject)
{
    command(subject, "select_all", QKeySequence::SelectAll);
    command(subject, "copy", QKeySequence::Copy);
    command(subject, "delete", QKeySequence::Delete);
    command(subject, "undo_delete", QKeySequence::Undo);
    command(subject, "redo", QKeySequence::Redo);
    command(subject, "undo_redo", QKeySequence::Undo);
    command(subject, "end", QKeySequence::MoveToEndOfDocument);
    command(subject, "paste", QKeySequence::Paste);
    command(subject, "undo_paste", QKeySequence::Undo);
    return 0;
}

} // namespace

int run_document_case(const QString &name, const QStringList &args)
{
    if (args.size() < 2 || (name == QStringLiteral("save") && args.size() < 3)) {
        std::fprintf(stderr, "missing arguments for the %s case\n", qPrintable(name));
        return 2;
    }
    const Subject subject(args[0]);
    if (name == QStringLiteral("layout")) {
        subject.set_wrapping(args.value(2) != QStringLiteral("nowrap"));
    }
    const OpenFigures opened = open_through_chooser(subject, args[1], name == QStringLiteral("open"));
    QPlainTextEdit *editor = subject.editor();
    if (!editor || opened.open_ms <= 0) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    if (name == QStringLiteral("open")) {
        print_figure("open_ms", opened.open_ms);
        print_figure("stall_ms", opened.stall_ms);
        print_figure("peak_mb", megabytes(peak_memory()));
        print_figure("blocks", editor->blockCount());
        return 0;
    }
    if (name == QStringLiteral("edit")) {
        return edit_case(subject);
    }
    if (name == QStringLiteral("layout")) {
        return layout_case(subject);
    }
    if (name == QStringLiteral("commands")) {
        return commands_case(subject);
    }
    return save_case(subject, args[1], args[2]);
}
