// The cases that open, edit and save a document in a real window.
#include "app/mainwindow.h"
#include "cases.h"
#include "documents/document_tab.h"
#include "measure.h"
#include "probe_process.h"
#include "process_memory.h"
#include "subject.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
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
    StallRecorder stalls;
    profile_phase(true);
    stalls.start();
    const qint64 start = now_ns();
    subject.save();
    const qint64 idle = run_until_idle();
    stalls.stop();
    profile_phase(false);
    print_figure("save_ms", ms_between(start, idle));
    print_figure("save_stall_ms", stalls.longest_ms());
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

// Whole-document commands, each timed from its key until it is done (Quillo: no job of the tab
// runs any more) and the window is idle, with the event loop's longest stall meanwhile and the
// memory it added; and the longest another process waited for the window meanwhile: `mode` "ping",
// a _NET_WM_PING sent through the X server every 5 ms, as a window manager pings; "a11y", a
// question through the accessibility bus every 5 ms, as a screen reader asks. Figures: NAME_ms,
// NAME_stall_ms, NAME_mb, NAME_wait_ms.
class Commands
{
public:
    Commands(const Subject &subject, const QString &mode)
        : subject(subject)
        , probe(asking_probe(mode, subject.window(), QUESTION_INTERVAL_MS))
    {
        // Keys go to the editor, and shortcuts to its window's actions, as when a person types.
        subject.window()->activateWindow();
        if (!QTest::qWaitForWindowActive(subject.window())) {
            std::fprintf(stderr, "the window never became active\n");
        }
        subject.editor()->setFocus();
        if (probe.ready()) {
            probe.begin();
        } else {
            std::fprintf(stderr, "the probe could not start: no waits asked from outside\n");
        }
    }

    // The command of a standard key, pressed in the editor.
    void key(const char *name, QKeySequence::StandardKey key, bool printed = true)
    {
        const QKeyCombination combination = QKeySequence::keyBindings(key).value(0)[0];
        run(
            name, [this, combination] { press(combination); }, printed);
    }

    // A key pressed and released straight in the editor, which handles each of these keys itself. (A
    // key from the window system, or one QTest marks as such, goes first to the assistive
    // technology's listeners on the accessibility bus and comes back later.)
    void press(QKeyCombination combination, const QString &text = {}) const
    {
        QWidget *editor = subject.editor();
        QKeyEvent down(QEvent::KeyPress, combination.key(), combination.keyboardModifiers(), text);
        QCoreApplication::sendEvent(editor, &down);
        QKeyEvent up(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(), text);
        QCoreApplication::sendEvent(editor, &up);
    }

    void run(const char *name, const std::function<void()> &command, bool printed = true)
    {
        const qint64 before = current_memory();
        StallRecorder stalls;
        const qint64 start = now_ns();
        if (qEnvironmentVariableIntValue("QUILLO_BENCH_SLOW") > 0) {
            std::fprintf(stderr, "command %s at %.3f s\n", name, double(start % 1'000'000'000'000) / 1e9);
        }
        stalls.start();
        command();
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
        // Some of a command's work may come later, from the window system (the clipboard's
        // owner, for one): it is done once the event loop has run freely for a while.
        run_events_for(SETTLE_MS);
        stalls.stop();
        idle = std::max(idle, stalls.stalled_until());
        const QByteArray key_name(name);
        if (printed) {
            print_figure((key_name + "_ms").constData(), ms_between(start, idle));
            print_figure((key_name + "_stall_ms").constData(), stalls.longest_ms());
            print_figure((key_name + "_mb").constData(), megabytes(current_memory() - before));
        }
        spans.push_back({ key_name, start, idle, printed });
    }

    // The time each command took, in order.
    std::vector<double> times() const
    {
        std::vector<double> result;
        for (const Span &span : spans) {
            result.push_back(ms_between(span.start, span.end));
        }
        return result;
    }

    // Ends the questions and prints how long each printed command had them wait; gives the wait of
    // every command, in order (none without the probe).
    std::vector<double> finish()
    {
        const std::vector<Question> asked = questions(probe.stop());
        std::vector<double> waits;
        for (const Span &span : spans) {
            if (!asked.empty()) {
                waits.push_back(longest_wait_ms(asked, span.start, span.end));
                if (span.printed) {
                    print_figure((span.name + "_wait_ms").constData(), waits.back());
                }
            }
        }
        return waits;
    }

    Commands(const Commands &) = delete;
    Commands &operator=(const Commands &) = delete;

private:
    static constexpr int QUESTION_INTERVAL_MS = 5;
    static constexpr int SETTLE_MS = 300;

    struct Span
    {
        QByteArray name;
        qint64 start;
        qint64 end;
        bool printed;
    };

    const Subject &subject;
    Probe probe;
    std::vector<Span> spans;
};

constexpr int TAKE_AFTER_MS = 2000;

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray file_hash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// Another program (this benchmark, as a process of its own) takes the primary selection or the
// clipboard, as a paste there takes it, two seconds after the command, while the window goes on.
// Figures: NAME_exact, 1 when it got the bytes of `expected`.
void take_selection(Commands &commands, const char *name, const char *which, const QString &expected)
{
    QTemporaryDir dir;
    const QString got = dir.filePath(QStringLiteral("taken"));
    // The person goes over to the other program first, and pastes there.
    run_events_for(TAKE_AFTER_MS);
    commands.run(name, [which, &got] {
        QProcess taker;
        taker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        taker.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--case"), QStringLiteral("take"), QString::fromLatin1(which), got });
        // The window answers meanwhile, from an event loop as the program's own (QTest::qWaitFor
        // would sleep 10 ms between its turns): the taker asks it through the X server.
        QEventLoop loop;
        QObject::connect(&taker, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&taker, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (taker.state() != QProcess::NotRunning) {
            loop.exec();
        }
        if (taker.state() != QProcess::NotRunning) {
            taker.kill();
            taker.waitForFinished();
        }
    });
    print_figure((QByteArray(name) + "_exact").constData(),
        !expected.isEmpty() && file_hash(got) == file_hash(expected));
}

// Select all, copy, delete, undo the delete, redo it, undo again; cut all, undo the cut; paste the
// copy at the end, undo the paste; paste it over everything, undo that; type a key; save; close the
// tab.
int commands_case(const Subject &subject, const QString &mode)
{
    Commands commands(subject, mode);
    // No command at all: the waits the questions have of themselves (the bus, the other process).
    commands.run("idle", [] { run_events_for(300); });
    commands.key("select_all", QKeySequence::SelectAll);
    commands.key("copy", QKeySequence::Copy);
    commands.key("delete", QKeySequence::Delete);
    commands.key("undo_delete", QKeySequence::Undo);
    commands.key("redo", QKeySequence::Redo);
    commands.key("undo_redo", QKeySequence::Undo);
    commands.key("select_all_again", QKeySequence::SelectAll);
    commands.key("cut", QKeySequence::Cut);
    commands.key("undo_cut", QKeySequence::Undo);
    commands.key("end", QKeySequence::MoveToEndOfDocument);
    commands.key("paste", QKeySequence::Paste);
    commands.key("undo_paste", QKeySequence::Undo);
    // The peers' figure: the whole document replaced by the clipboard's 100 MB.
    commands.key("select_all_last", QKeySequence::SelectAll, false);
    commands.key("paste_over", QKeySequence::Paste);
    commands.key("undo_paste_over", QKeySequence::Undo);
    // A new edit after the Undo: what Redo could bring back (the document with the paste) goes.
    commands.run("type_after_undo", [&commands] { commands.press(Qt::Key_X, QStringLiteral("x")); });
    commands.run("save", [&subject] { subject.save(); });
    // The tab goes with its documents: the one shown and those Undo could bring back.
    commands.run("close", [&subject] { subject.close_document(); });
    commands.finish();
    return 0;
}

// Another program takes the whole document, selected, as the primary selection; then, copied, as the
// clipboard; the window pinged all the while. Figures: take_primary_*, take_clipboard_* as for a
// command, and their _exact.
int clipboard_case(const Subject &subject, const QString &path)
{
    Commands commands(subject, QStringLiteral("ping"));
    commands.key("select_all", QKeySequence::SelectAll, false);
    take_selection(commands, "take_primary", "primary", path);
    commands.key("copy", QKeySequence::Copy, false);
    take_selection(commands, "take_clipboard", "clipboard", path);
    commands.finish();
    return 0;
}

// A selection grown key by key: from the start to the end of the document, then back up line by
// line and page by page, 20 keys each. Figures: select_end_ms, select_end_wait_ms, and over the
// keys after it select_key_median_ms, select_key_worst_ms (in the process) and
// select_key_wait_worst_ms (the longest ping unanswered).
int select_case(const Subject &subject)
{
    subject.editor()->moveCursor(QTextCursor::Start);
    run_until_idle();
    Commands commands(subject, QStringLiteral("ping"));
    commands.key("select_end", QKeySequence::SelectEndOfDocument);
    for (const QKeySequence::StandardKey key :
        { QKeySequence::SelectPreviousLine, QKeySequence::SelectPreviousPage }) {
        for (int i = 0; i < 20; ++i) {
            commands.key("select_key", key, false);
        }
    }
    const std::vector<double> times = commands.times();
    const std::vector<double> waits = commands.finish();
    const std::vector<double> key_times(times.begin() + 1, times.end());
    print_figure("select_key_median_ms", median(key_times));
    print_figure("select_key_worst_ms", *std::max_element(key_times.begin(), key_times.end()));
    if (waits.size() == times.size()) {
        print_figure("select_key_wait_worst_ms", *std::max_element(waits.begin() + 1, waits.end()));
    }
    return 0;
}

// Big edits in a big document, pinged from another process: the first 2,400 lines selected and
// deleted, and that undone; then all of it copied and pasted at the end `pastes` times, with
// the memory resident after each, and each paste undone again. Figures: delete_lines_*,
// undo_delete_lines_*, paste_N_*, paste_N_resident_mb, undo_paste_N_* (N from 1 to 5).
int big_edits_case(const Subject &subject, int pastes)
{
    QPlainTextEdit *editor = subject.editor();
    editor->moveCursor(QTextCursor::Start);
    run_until_idle();
    Commands commands(subject, QStringLiteral("ping"));
    commands.run(
        "select_lines",
        [editor] {
            QTextCursor lines(editor->document());
            lines.setPosition(
                editor->document()->findBlockByNumber(2400).position(), QTextCursor::KeepAnchor);
            editor->setTextCursor(lines);
        },
        false);
    commands.key("delete_lines", QKeySequence::Delete);
    commands.key("undo_delete_lines", QKeySequence::Undo);
    if (pastes > 0) {
        commands.key("select_all", QKeySequence::SelectAll, false);
        commands.key("copy", QKeySequence::Copy, false);
        commands.key("end", QKeySequence::MoveToEndOfDocument, false);
        for (int i = 1; i <= pastes; ++i) {
            const QByteArray name = "paste_" + QByteArray::number(i);
            commands.key(name.constData(), QKeySequence::Paste);
            print_figure((name + "_resident_mb").constData(), megabytes(current_memory()));
        }
        for (int i = pastes; i >= 1; --i) {
            commands.key(("undo_paste_" + QByteArray::number(i)).constData(), QKeySequence::Undo);
        }
        // The same paste into a new, empty document: what a paste costs that grows with nothing.
        if (subject.quillo) {
            commands.run(
                "new_tab", [&subject] { subject.quillo->new_tab(); }, false);
            commands.key("paste_empty", QKeySequence::Paste);
        }
    }
    commands.finish();
    return 0;
}

} // namespace

int run_take_case(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "missing arguments for the take case\n");
        return 2;
    }
    const QClipboard::Mode mode =
        args[0] == QStringLiteral("primary") ? QClipboard::Selection : QClipboard::Clipboard;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    const QByteArray bytes = data ? data->data(QStringLiteral("text/plain")) : QByteArray();
    QFile out(args[1]);
    if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(
            stderr, "took %lld bytes of the %s\n", static_cast<long long>(bytes.size()), qPrintable(args[0]));
        return 1;
    }
    return 0;
}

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
        return commands_case(subject, args.value(2, QStringLiteral("ping")));
    }
    if (name == QStringLiteral("clipboard")) {
        return clipboard_case(subject, args[1]);
    }
    if (name == QStringLiteral("select")) {
        return select_case(subject);
    }
    if (name == QStringLiteral("bigedits")) {
        return big_edits_case(subject,
            args.value(2) == QStringLiteral("pastes")      ? 5
                : args.value(2) == QStringLiteral("paste") ? 1
                                                           : 0);
    }
    return save_case(subject, args[1], args[2]);
}
