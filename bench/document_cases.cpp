// The cases that open, edit and save a document in a real window.
#include "app/mainwindow.h"
#include "bare_window.h"
#include "cases.h"
#include "documents/document_tab.h"
#include "measure.h"
#include "process_memory.h"
#include "support/modal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The program under test: Quillo's main window, or the baseline's.
class Subject
{
public:
    explicit Subject(const QString &which)
    {
        if (which == QStringLiteral("quillo")) {
            quillo = std::make_unique<MainWindow>();
        } else {
            bare = std::make_unique<BareWindow>();
        }
    }

    QWidget *window() const { return quillo ? static_cast<QWidget *>(quillo.get()) : bare.get(); }

    // Lines wrap at the editor's width, or do not wrap at all; for documents opened afterwards.
    void set_wrapping(bool wrap) const
    {
        if (quillo) {
            quillo->state.word_wrap = wrap;
        } else {
            bare->editor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        }
    }

    // The "Open…" command: shows the open chooser and opens what it gives.
    void open() const { quillo ? quillo->open_file() : bare->open_file(); }

    // The "Save" command.
    void save() const { quillo ? quillo->save_current() : bare->save_file(); }

    QPlainTextEdit *editor() const
    {
        if (quillo) {
            DocumentTab *tab = quillo->current_tab();
            return tab ? tab->editor : nullptr;
        }
        return bare->editor;
    }

private:
    std::unique_ptr<MainWindow> quillo;
    std::unique_ptr<BareWindow> bare;
};

struct OpenFigures
{
    double open_ms = 0;
    double stall_ms = 0;
};

// Opens `path` the way a user does: the "Open…" command, the chooser shown and given time to
// fill, the name typed, Return. The clock starts at the Return and stops at idle. `profiled`: the
// open is the phase to profile (see profile_phase).
OpenFigures open_through_chooser(const Subject &subject, const QString &path, bool profiled)
{
    subject.window()->show();
    if (!QTest::qWaitForWindowExposed(subject.window())) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    run_until_idle();

    StallRecorder stalls;
    qint64 accepted_ns = 0;
    const auto seen = modal::on_next<QFileDialog>([&](QFileDialog *dialog, modal::Seen &) {
        if (!QTest::qWaitForWindowExposed(dialog)) {
            std::fprintf(stderr, "the chooser was never shown\n");
        }
        // About the time a user takes to type the name: the chooser has listed its folder.
        QTest::qWait(300);
        run_until_idle();
        // Typed into the chooser's file name field, then Return, as a user does. (selectFile() leaves
        // the field alone while it has the keyboard focus, which it has in a real window.)
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name) {
            name->setText(path);
        } else {
            dialog->selectFile(path);
        }
        if (profiled) {
            profile_phase(true);
        }
        stalls.start();
        accepted_ns = now_ns();
        if (name) {
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    subject.open();
    const qint64 idle_ns = run_until_idle();
    stalls.stop();
    if (profiled) {
        profile_phase(false);
    }
    if (!seen->seen) {
        std::fprintf(stderr, "no open chooser appeared\n");
        return {};
    }
    return { ms_between(accepted_ns, idle_ns), stalls.longest_ms() };
}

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
    const double wider = resize_ms(subject.window(), editor, 40);
    const double narrower = resize_ms(subject.window(), editor, -40);
    profile_phase(false);
    print_figure("resize_ms", std::max(wider, narrower));
    if (peak_reset) {
        print_figure("layout_extra_mb", megabytes(peak_memory() - before));
    }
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
    return save_case(subject, args[1], args[2]);
}
