// The case of a document that is one long line: its open, and keys typed at its start, middle and end.
#include "cases.h"
#include "documents/document_tab.h"
#include "measure.h"
#include "process_memory.h"
#include "subject.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <vector>

namespace {

// Keys typed at each place: the baseline takes seconds a key in 10 MB.
constexpr int KEYS = 5;

double keystroke_ms(QPlainTextEdit *editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const qint64 start = now_ns();
    QTest::keyClick(editor, key, modifiers);
    return ms_between(start, run_until_idle());
}

// Puts the cursor at `position` (not timed: how a user gets there is not what is measured).
void go_to(QPlainTextEdit *editor, int position)
{
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(position);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    run_until_idle();
}

// Types KEYS letters; figures NAME_median_ms and NAME_worst_ms.
void type_keys(QPlainTextEdit *editor, const char *name)
{
    std::vector<double> times;
    for (int i = 0; i < KEYS; ++i) {
        times.push_back(keystroke_ms(editor, Qt::Key(Qt::Key_A + i)));
    }
    std::sort(times.begin(), times.end());
    const QByteArray key(name);
    print_figure((key + "_median_ms").constData(), times[times.size() / 2]);
    print_figure((key + "_worst_ms").constData(), times.back());
}

} // namespace

int run_line_case(BenchApplication &app, const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "missing arguments for the line case\n");
        return 2;
    }
    const Subject subject(args[0]);
    subject.set_wrapping(args.value(2) != QStringLiteral("nowrap"));
    // The first paint that shows text after the Return that opens.
    bool armed = false;
    qint64 return_ns = 0;
    qint64 first_text_ns = 0;
    app.after_event = [&](QObject *receiver, QEvent::Type type) {
        QPlainTextEdit *editor = armed && !first_text_ns ? subject.editor() : nullptr;
        if (editor && type == QEvent::Paint && receiver == editor->viewport() && painted_text(editor)) {
            first_text_ns = now_ns();
        }
    };
    const auto disarm = qScopeGuard([&app] { app.after_event = nullptr; });
    const OpenFigures opened = open_through_chooser(subject, args[1], true, [&] {
        armed = true;
        return_ns = now_ns();
    });
    QPlainTextEdit *editor = subject.editor();
    if (!editor || opened.open_ms <= 0) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    app.after_event = nullptr;
    print_figure("open_ms", opened.open_ms);
    print_figure("first_text_ms", first_text_ns ? ms_between(return_ns, first_text_ns) : opened.open_ms);
    print_figure("stall_ms", opened.stall_ms);
    print_figure("peak_mb", double(peak_memory()) / 1e6);
    print_figure("blocks", editor->blockCount());
    editor->setFocus();

    go_to(editor, 0);
    type_keys(editor, "type_start");
    go_to(editor, editor->document()->characterCount() / 2);
    type_keys(editor, "type_middle");
    print_figure("end_ms", keystroke_ms(editor, Qt::Key_End));
    print_figure("home_ms", keystroke_ms(editor, Qt::Key_Home));
    go_to(editor, editor->document()->characterCount() - 1);
    type_keys(editor, "type_end");
    go_to(editor, editor->document()->characterCount() / 2);
    print_figure("return_ms", keystroke_ms(editor, Qt::Key_Return));
    return 0;
}
