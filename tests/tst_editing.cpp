// The editor's clipboard commands against the toolkit's own editor: select, copy, cut, paste, delete,
// undo and redo give the same document, cursor, modified flag and undo history; what goes on the
// clipboard is plain text, exactly the characters selected; the primary selection is made only when
// asked for. Each session runs twice: with every edit made at once, and with every edit made as a big
// one (in steps, in place, with Undo and Redo of it in steps too). Sequences of big edits against the
// same edits on a plain string.
#include "documents/document_tab.h"
#include "documents/editor/clipboard_text.h"
#include "documents/editor/disposal.h"
#include "documents/editor/outgoing_text.h"
#include "documents/editor/plain_editor.h"
#include "documents/editor/prepared_text.h"
#include "documents/editor/selection_data.h"
#include "documents/text/line_segments.h"
#include "documents/text/text_codec.h"
#include "settings/app_state.h"
#include "support/files.h"
#include "support/ui.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// Lines of a text whose snapshot no first step of a copy takes whole.
#ifdef Q_OS_WIN
constexpr int STEP_PROOF_LINES = 1600000;
#else
constexpr int STEP_PROOF_LINES = 400000;
#endif

// The document's text as typed or pasted: every character kept, lines joined by LF.
QString raw_text(const QPlainTextEdit &editor)
{
    QString text = editor.document()->toRawText().replace(QChar(QChar::ParagraphSeparator), u'\n');
    restore_characters(text);
    return text;
}

// One step, taken alike in both editors:
//   a standard key's name ("Copy", "Paste", "Cut", "Undo", "Redo", "SelectAll", "Delete",
//   "SelectStartOfDocument", "MoveToEndOfDocument", "SelectPreviousLine", ...), pressed as its key;
//   "type T"  text typed one key at a time;
//   "other T" another program puts T on the clipboard (plain text).
void take_step(QPlainTextEdit &editor, const QString &step)
{
    if (step.startsWith(QStringLiteral("type "))) {
        QTest::keyClicks(&editor, step.mid(5));
        return;
    }
    if (step == QStringLiteral("Backspace")) {
        QTest::keyClick(&editor, Qt::Key_Backspace);
        return;
    }
    if (step.startsWith(QStringLiteral("other "))) {
        QGuiApplication::clipboard()->setText(step.mid(6));
        return;
    }
    static const QHash<QString, QKeySequence::StandardKey> keys {
        { QStringLiteral("Copy"), QKeySequence::Copy },
        { QStringLiteral("Cut"), QKeySequence::Cut },
        { QStringLiteral("Paste"), QKeySequence::Paste },
        { QStringLiteral("Undo"), QKeySequence::Undo },
        { QStringLiteral("Redo"), QKeySequence::Redo },
        { QStringLiteral("SelectAll"), QKeySequence::SelectAll },
        { QStringLiteral("Delete"), QKeySequence::Delete },
        { QStringLiteral("SelectStartOfDocument"), QKeySequence::SelectStartOfDocument },
        { QStringLiteral("SelectPreviousLine"), QKeySequence::SelectPreviousLine },
        { QStringLiteral("SelectNextChar"), QKeySequence::SelectNextChar },
        { QStringLiteral("MoveToEndOfDocument"), QKeySequence::MoveToEndOfDocument },
        { QStringLiteral("MoveToStartOfDocument"), QKeySequence::MoveToStartOfDocument },
        { QStringLiteral("MoveToNextLine"), QKeySequence::MoveToNextLine },
    };
    QVERIFY2(keys.contains(step), qPrintable(QStringLiteral("unknown step: ") + step));
    const QKeyCombination key = QKeySequence::keyBindings(keys.value(step)).value(0)[0];
    QTest::keyClick(&editor, key.key(), key.keyboardModifiers());
}

// Everything a person can tell apart in two editors.
void compare_editors(const DocumentTab &tab, const QPlainTextEdit &stock, const QString &where)
{
    const QPlainTextEdit &ours = *tab.editor;
    const QByteArray at = where.toUtf8();
    QCOMPARE(raw_text(ours), raw_text(stock));
    QVERIFY2(ours.textCursor().position() == stock.textCursor().position(), at.constData());
    QVERIFY2(ours.textCursor().anchor() == stock.textCursor().anchor(), at.constData());
    QVERIFY2(tab.is_dirty() == stock.document()->isModified(), at.constData());
    QVERIFY2(tab.can_undo() == stock.document()->isUndoAvailable(), at.constData());
    QVERIFY2(tab.can_redo() == stock.document()->isRedoAvailable(), at.constData());
}

// A tab shown in which every edit is a big one, with `typed` typed in it.
std::unique_ptr<DocumentTab> tab_of_big_edits(AppState &state, const QString &typed)
{
    auto tab = std::make_unique<DocumentTab>(state);
    tab->show();
    tab->plain_editor()->big_edit_size = 1;
    QTest::keyClicks(tab->editor, typed);
    return tab;
}

} // namespace

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestEditing : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void against_the_stock_editor_data();
    void against_the_stock_editor();
    void big_edit_cancelled_data();
    void big_edit_cancelled();
    void big_copy_says_so();
    void big_copy_stopped_data();
    void big_copy_stopped();
    void drop_goes_in_at_once();
    void big_edits_against_a_string_data();
    void big_edits_against_a_string();
    void documents_go_apart();
    void texts_go_apart();
    void selection_data_data();
    void selection_data();
    void every_character_comes_back_data();
    void every_character_comes_back();
    void lone_surrogate_is_no_stand_in();
    void clipboard_text_data();
    void clipboard_text();
    void primary_selection_made_beforehand();
    void outgoing_pieces_data();
    void outgoing_pieces();
    void other_program_takes_big_text_data();
    void other_program_takes_big_text();
    void clipboard_keeps_what_was_selected_data();
    void clipboard_keeps_what_was_selected();
};

void TestEditing::against_the_stock_editor_data()
{
    QTest::addColumn<QString>("text"); // the document to begin with, its modified flag cleared
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("big"); // every edit of a character or more is a big one
    const auto row = [](const char *name, const QString &text, const QStringList &steps) {
        QTest::addRow("%s", name) << text << steps << false;
        QTest::addRow("%s, big", name) << text << steps << true;
    };

    // Characters that a rich-text copy changes: no-break spaces (to spaces), U+2028 (to a line break).
    const QString special = QStringLiteral("caf\u00e9\u00a0au\u00a0lait\u2028second half\nnext line\nlast");
    const QString crlf = QStringLiteral("one\ntwo\nthree");
    const QStringList all_round { QStringLiteral("SelectAll"), QStringLiteral("Copy"),
        QStringLiteral("MoveToEndOfDocument"), QStringLiteral("Paste"), QStringLiteral("Undo"),
        QStringLiteral("Redo"), QStringLiteral("Undo") };
    row("copy all, paste at the end, undo, redo", special, all_round);
    row("cut all, paste twice, undo twice", special,
        QStringList { QStringLiteral("SelectAll"), QStringLiteral("Cut"), QStringLiteral("Paste"),
            QStringLiteral("Paste"), QStringLiteral("Undo"), QStringLiteral("Undo"),
            QStringLiteral("Undo") });
    row("select lines upwards, copy, paste over a selection", special,
        QStringList { QStringLiteral("MoveToEndOfDocument"), QStringLiteral("SelectPreviousLine"),
            QStringLiteral("SelectPreviousLine"), QStringLiteral("Copy"),
            QStringLiteral("MoveToStartOfDocument"), QStringLiteral("SelectNextChar"),
            QStringLiteral("Paste"), QStringLiteral("Undo") });
    row("delete all, undo, redo, undo back to the saved state", crlf,
        QStringList { QStringLiteral("SelectAll"), QStringLiteral("Delete"), QStringLiteral("Undo"),
            QStringLiteral("Redo"), QStringLiteral("Undo") });
    row("delete all, undo, redo, undo, then cut all and undo", crlf,
        QStringList { QStringLiteral("SelectAll"), QStringLiteral("Delete"), QStringLiteral("Undo"),
            QStringLiteral("Redo"), QStringLiteral("Undo"), QStringLiteral("SelectAll"),
            QStringLiteral("Cut"), QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Undo") });
    row("typed, then another program's CR LF pasted", crlf,
        QStringList { QStringLiteral("MoveToNextLine"), QStringLiteral("type new "),
            QStringLiteral("other a\r\nb\r\n"), QStringLiteral("Paste"), QStringLiteral("Undo"),
            QStringLiteral("Undo") });
    row("another program's no-break space and U+2028 pasted", crlf,
        QStringList { QStringLiteral("other x\u00a0y\u2028z"), QStringLiteral("Paste") });
    // Undo and Redo across a big edit and the small ones around it.
    row("typed, pasted, undone into the typing, typed again: nothing to redo", crlf,
        QStringList { QStringLiteral("MoveToEndOfDocument"), QStringLiteral("type abc"),
            QStringLiteral("other PASTED\ntext"), QStringLiteral("Paste"), QStringLiteral("Undo"),
            QStringLiteral("Undo"), QStringLiteral("type x"), QStringLiteral("Redo"), QStringLiteral("Undo"),
            QStringLiteral("Undo") });
    row("typed, pasted, undone, typed on: a step of its own, nothing to redo", crlf,
        QStringList { QStringLiteral("MoveToEndOfDocument"), QStringLiteral("type abc"),
            QStringLiteral("other PASTED\ntext"), QStringLiteral("Paste"), QStringLiteral("Undo"),
            QStringLiteral("type x"), QStringLiteral("Redo"), QStringLiteral("Undo"),
            QStringLiteral("Undo") });
    row("pasted, undone to the saved state, typed, undone, redone", crlf,
        QStringList { QStringLiteral("MoveToEndOfDocument"), QStringLiteral("other PASTED\ntext"),
            QStringLiteral("Paste"), QStringLiteral("Undo"), QStringLiteral("type x"), QStringLiteral("Undo"),
            QStringLiteral("Redo") });
    row("typed, deleted all, undone, typed on, undone", crlf,
        QStringList { QStringLiteral("MoveToEndOfDocument"), QStringLiteral("type abc"),
            QStringLiteral("SelectAll"), QStringLiteral("Delete"), QStringLiteral("Undo"),
            QStringLiteral("MoveToEndOfDocument"), QStringLiteral("type x"), QStringLiteral("Undo"),
            QStringLiteral("Undo") });
    row("typed over a selection, Backspace over another, undo both, redo both", special,
        QStringList { QStringLiteral("SelectAll"), QStringLiteral("type Z"),
            QStringLiteral("SelectStartOfDocument"), QStringLiteral("Backspace"), QStringLiteral("Undo"),
            QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Redo") });
    row("last line without a break, copied and pasted in the middle", QStringLiteral("first\nsecond"),
        QStringList { QStringLiteral("MoveToEndOfDocument"), QStringLiteral("SelectPreviousLine"),
            QStringLiteral("Copy"), QStringLiteral("MoveToStartOfDocument"), QStringLiteral("Paste") });
}

void TestEditing::against_the_stock_editor()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    QFETCH(bool, big);
    AppState state;
    DocumentTab tab(state);
    PlainEditor &ours = *tab.plain_editor();
    if (big) {
        ours.big_edit_size = 1;
    }
    QPlainTextEdit stock;
    // As a document opens: its undo history starts with its text, which is saved.
    QPlainTextEdit &plain_ours = ours;
    for (QPlainTextEdit *editor : { &plain_ours, &stock }) {
        editor->setPlainText(QString());
        editor->insertPlainText(text);
        editor->document()->clearUndoRedoStacks();
        editor->document()->setModified(false);
        editor->moveCursor(QTextCursor::Start);
    }
    compare_editors(tab, stock, QStringLiteral("at the start"));
    for (const QString &step : steps) {
        // Both editors copy and paste through the one clipboard, ours second: both paste what ours
        // copied. (The toolkit's own copy would give the stock editor's paste no-break spaces turned
        // into spaces.)
        const bool copies = step == QStringLiteral("Copy") || step == QStringLiteral("Cut");
        take_step(stock, step);
        QString selected = ours.textCursor().selectedText().replace(QChar(QChar::ParagraphSeparator), u'\n');
        restore_characters(selected);
        // From a signal, as in the program, where keys come from the event loop and the steps of a
        // job from its timer: what the tab does must not depend on the signal that called it.
        QTimer driver;
        driver.setSingleShot(true);
        connect(&driver, &QTimer::timeout, &tab, [&ours, &step] { take_step(ours, step); });
        driver.start(0);
        QVERIFY(wait_until([&driver] { return !driver.isActive(); }));
        // A big edit runs in steps: the document is read-only until it is done.
        QVERIFY(wait_until([&tab] { return !tab.is_busy(); }));
        compare_editors(tab, stock, step);
        if (copies) {
            // Plain text and nothing else: exactly the characters selected, lines joined by LF.
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            QVERIFY(data);
            QCOMPARE(data->formats(), QStringList { QStringLiteral("text/plain") });
            QCOMPARE(data->text(), selected);
        }
    }
}

void TestEditing::big_edit_cancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("the tab closed") << QStringLiteral("close");
}

void TestEditing::big_edit_cancelled()
{
    QFETCH(QString, how);
    AppState state;
    auto tab = tab_of_big_edits(state, QStringLiteral("kept"));
    PlainEditor &editor = *tab->plain_editor();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted\n").repeated(50000));
    // Held after its first step, with the timer that steps it stopped.
    editor.big_edit_size = 1;
    tab->paste();
    QVERIFY(tab->is_busy());
    tab->findChild<QTimer *>(QStringLiteral("job steps"))->stop();
    QVERIFY(editor.isReadOnly());
    // The cursor stays where the paste goes in (the status bar shows its line meanwhile).
    QCOMPARE(editor.textCursor().position(), 4);
    // Typing changes nothing meanwhile, and says so.
    QSignalSpy refused(tab.get(), &DocumentTab::edit_refused);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QCOMPARE(refused.size(), 1);
    if (how == QStringLiteral("close")) {
        tab.reset();
        return; // nothing left to check but that nothing crashed or leaked
    }
    QTest::keyClick(&editor, Qt::Key_Escape);
    QVERIFY(!tab->is_busy());
    QVERIFY(!editor.isReadOnly());
    QCOMPARE(raw_text(editor), QStringLiteral("kept"));
    QCOMPARE(editor.textCursor().position(), 4);
    // The undo history is the typing's: one Undo takes it back; nothing to redo.
    QVERIFY(!editor.document()->isRedoAvailable());
    tab->undo();
    QCOMPARE(raw_text(editor), QString());
}

void TestEditing::big_copy_says_so()
{
    // A big copy runs as a job of its tab, which its progress names for what it does.
    AppState state;
    auto tab = tab_of_big_edits(state, QString());
    const QString text = QStringLiteral("copied line\n").repeated(200000);
    tab->editor->setPlainText(text);
    tab->editor->selectAll();
    tab->plain_editor()->copy_selection();
    QVERIFY(tab->is_busy());
    QCOMPARE(tab->busy_text(), QStringLiteral("Copying Untitled\u2026"));
    QTRY_VERIFY(!tab->is_busy());
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    // A paste over it is an edit, and its progress says so.
    tab->editor->selectAll();
    tab->paste();
    QVERIFY(tab->is_busy());
    QCOMPARE(tab->busy_text(), QStringLiteral("Editing Untitled\u2026"));
    QTRY_VERIFY(!tab->is_busy());
}

void TestEditing::big_copy_stopped_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("close"); // the tab closes instead of Escape
    QTest::newRow("copy, Escape") << false << false;
    QTest::newRow("cut, Escape") << true << false;
    QTest::newRow("copy, the tab closed") << false << true;
    QTest::newRow("cut, the tab closed") << true << true;
}

void TestEditing::big_copy_stopped()
{
    // Stopped before its text is on the clipboard, a big copy or cut leaves the clipboard and the
    // document as they were, also while the text of the whole document is being taken apart from the
    // window (a document of millions of characters takes longer than the first step).
    QFETCH(bool, cut);
    QFETCH(bool, close);
    AppState state;
    auto tab = tab_of_big_edits(state, QString());
    // On Windows a step's wait for the thread lasts a tick of the system's timer (15.6 ms), not the
    // step's 2 ms: a text four times as long is still being taken after it.
    const QString text = QStringLiteral("copied line \u00a0\u2028\U0001F600\n").repeated(STEP_PROOF_LINES);
    tab->editor->setPlainText(text);
    tab->editor->document()->setModified(false);
    tab->editor->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    PlainEditor &editor = *tab->plain_editor();
    cut ? editor.cut_selection() : editor.copy_selection();
    // Still taking the text after its first step.
    QVERIFY(tab->is_busy());
    QCOMPARE(tab->busy_text(), QStringLiteral("Copying Untitled\u2026"));
    tab->findChild<QTimer *>(QStringLiteral("job steps"))->stop();
    if (close) {
        tab.reset();
        finish_disposals();
    } else {
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(!tab->is_busy());
        QVERIFY(!editor.isReadOnly());
        QCOMPARE(raw_text(editor), text);
        QVERIFY(!tab->is_dirty());
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestEditing::drop_goes_in_at_once()
{
    // A drop is no job: for a move within the document, the widget removes the dragged text right
    // after it inserts the new one, and both must happen to the same document at once.
    AppState state;
    DocumentTab tab(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    PlainEditor &editor = *tab.plain_editor();
    editor.big_edit_size = 1;
    QTest::keyClicks(&editor, QStringLiteral("kept"));
    QMimeData data;
    // Long enough that a job could not be done in its first step.
    const QString dropped = QStringLiteral("dropped\n").repeated(100000);
    data.setText(dropped);
    QWidget *viewport = editor.viewport();
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QCoreApplication::sendEvent(viewport, &drop);
    QVERIFY(!tab.is_busy());
    QCOMPARE(raw_text(editor), dropped + QStringLiteral("kept"));
}

namespace {

// A tab's edits on a plain string: each state the text went through, the one shown, the one saved,
// and how many characters the big edit that led to each removed and put in (0 for a small one).
struct EditModel
{
    struct State
    {
        QString text;
        qint64 big = 0;
    };
    QList<State> states;
    qsizetype shown = 0;
    qsizetype saved = 0;
    QString clipboard;
    int anchor = 0;
    int position = 0;

    const QString &text() const { return states.at(shown).text; }
    void edit(const QString &with, bool big)
    {
        const int from = std::min(anchor, position);
        const int removed = std::abs(anchor - position);
        QString next = text();
        next.replace(from, removed, with);
        states.resize(shown + 1);
        states.append({ next, big ? removed + with.size() : 0 });
        ++shown;
        anchor = position = from + int(with.size());
    }
    qint64 held() const
    {
        qint64 characters = 0;
        for (const State &state : states) {
            characters += state.big;
        }
        return characters;
    }
};

} // namespace

void TestEditing::big_edits_against_a_string_data()
{
    QTest::addColumn<QString>("steps");
    // Steps, split at '|': "select A B" (the anchor and the cursor; "end" for the text's end),
    // "paste N" (N lines another program put on the clipboard, or "long", one line of 150,000
    // characters; without N, the clipboard as it is), "delete", "cut", "type T", "undo", "redo",
    // "save", and "X stopped" (a paste, an undo or a redo stopped after its first step).
    QTest::newRow("paste at the start, undo, redo, undo") << "select 0 0|paste 3000|undo|redo|undo";
    QTest::newRow("delete, type over, undo both, redo both")
        << "select 0 20000|delete|select 100 30000|type Z|undo|undo|redo|redo";
    QTest::newRow("five pastes at the end, three undone, typed: nothing to redo")
        << "select end end|paste 2000|paste 2000|paste 2000|paste 2000|paste 2000|undo|undo|undo|"
           "select 5 5|type q|redo|undo|undo|undo";
    QTest::newRow("cut, pasted elsewhere, undone to the saved state")
        << "save|select 1000 40000|cut|select 0 0|paste|undo|undo|redo|redo";
    QTest::newRow("saved after a big edit: undo is a change, redo the saved text again")
        << "select 500 500|paste 1500|save|undo|save|redo|undo";
    QTest::newRow("typed, pasted over a selection, undone into the typing, typed again")
        << "select 10 10|type abc|select 200 25000|paste 1200|undo|undo|select 3 3|type x|redo|undo";
    QTest::newRow("stopped: a paste, an undo and a redo leave the text as it was")
        << "select 0 0|paste stopped|paste 20000|undo stopped|undo|redo stopped|redo|undo";
    QTest::newRow("delete everything, undo, delete again")
        << "select 0 end|delete|undo|select 0 end|cut|undo";
    QTest::newRow("a long line pasted at the end, cut with the lines before it, undone, redone")
        << "select end end|paste long|undo|redo|select 1000 end|cut|undo|redo|undo|select end end|type x";
}

void TestEditing::big_edits_against_a_string()
{
    QFETCH(QString, steps);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("edited.txt"));
    AppState state;
    DocumentTab tab(state);
    tab.show();
    PlainEditor &editor = *tab.plain_editor();
    // Many slices to every edit, and every edit of a thousand characters a big one.
    editor.big_edit_size = 1000;
    EditModel model;
    QString start;
    for (int line = 0; line < 4000; ++line) {
        start += QStringLiteral("line %1 of the document\n").arg(line);
    }
    model.states.append({ start, 0 });
    editor.setPlainText(start);
    editor.document()->setModified(false);
    const qsizetype documents = tab.findChildren<QTextDocument *>().size();
    const auto lines = [](const QString &count) {
        QString text;
        for (int line = 0; line < count.toInt(); ++line) {
            text += QStringLiteral("pasted \u00e9 %1\n").arg(line);
        }
        return text;
    };
    const auto stop_after_first_step = [&tab] {
        QVERIFY(tab.is_busy());
        tab.findChild<QTimer *>(QStringLiteral("job steps"))->stop();
        // Taken back at once, or as a job of its own when it did much.
        tab.cancel_job();
    };
    for (const QString &step : steps.split(u'|')) {
        const QStringList words = step.split(u' ');
        const QString &command = words.first();
        const bool stopped = words.value(1) == QStringLiteral("stopped");
        if (command == QStringLiteral("select")) {
            // The end is the text's, and the document's, which counts the edges between segments too.
            const auto at = [](const QString &word, int end) {
                return word == QStringLiteral("end") ? end : word.toInt();
            };
            const int end = editor.document()->characterCount() - 1;
            model.anchor = at(words.at(1), int(model.text().size()));
            model.position = at(words.at(2), int(model.text().size()));
            QTextCursor cursor(editor.document());
            cursor.setPosition(at(words.at(1), end));
            cursor.setPosition(at(words.at(2), end), QTextCursor::KeepAnchor);
            editor.setTextCursor(cursor);
        } else if (command == QStringLiteral("paste") && stopped) {
            QGuiApplication::clipboard()->setText(lines(QStringLiteral("5000")));
            tab.paste();
            stop_after_first_step();
        } else if (command == QStringLiteral("paste")) {
            if (words.value(1) == QStringLiteral("long")) {
                // One line of many segments, over many slices.
                model.clipboard = QStringLiteral("a long line of words \u00e9").repeated(6000);
                QGuiApplication::clipboard()->setText(model.clipboard);
            } else if (words.size() > 1) {
                model.clipboard = lines(words.at(1));
                QGuiApplication::clipboard()->setText(model.clipboard);
            }
            model.edit(model.clipboard, true);
            tab.paste();
        } else if (command == QStringLiteral("delete") || command == QStringLiteral("cut")) {
            const bool cut = command == QStringLiteral("cut");
            if (cut) {
                model.clipboard = model.text().mid(
                    std::min(model.anchor, model.position), std::abs(model.anchor - model.position));
            }
            model.edit(QString(), true);
            cut ? tab.cut() : QTest::keyClick(&editor, Qt::Key_Delete);
        } else if (command == QStringLiteral("type")) {
            model.edit(words.at(1), model.anchor != model.position);
            QTest::keyClicks(&editor, words.at(1));
        } else if (command == QStringLiteral("undo") || command == QStringLiteral("redo")) {
            const bool undo = command == QStringLiteral("undo");
            undo ? tab.undo() : tab.redo();
            if (stopped) {
                stop_after_first_step();
            } else if (undo ? model.shown > 0 : model.shown + 1 < model.states.size()) {
                model.shown += undo ? -1 : 1;
            }
        } else if (command == QStringLiteral("save")) {
            QVERIFY(tab.save_to(path).ok);
            QCOMPARE(read_bytes(path), with_platform_breaks(model.text().toUtf8()));
            model.saved = model.shown;
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
        QVERIFY(wait_until([&tab] { return !tab.is_busy(); }));
        const QByteArray at = step.toUtf8();
        QVERIFY2(tab.text() == model.text(), at.constData());
        QVERIFY2(tab.is_dirty() == (model.shown != model.saved), at.constData());
        QVERIFY2(tab.can_undo() == (model.shown > 0), at.constData());
        QVERIFY2(tab.can_redo() == (model.shown + 1 < model.states.size()), at.constData());
        // The history keeps what the big edits removed and put in, and no document of its own.
        // (The document counts an edge between two segments of a line as a character: one in thousands.)
        const qint64 held = tab.history_characters();
        QVERIFY2(held >= model.held() && held <= model.held() + model.held() / 1000, at.constData());
        QVERIFY2(tab.findChildren<QTextDocument *>().size() == documents, at.constData());
    }
    QVERIFY(tab.save_to(path).ok);
    QCOMPARE(read_bytes(path), with_platform_breaks(model.text().toUtf8()));
}

void TestEditing::documents_go_apart()
{
    // Every document of a tab that closes is deleted on a thread of its own; whatever still holds on to
    // one (the primary selection) finds it gone.
    AppState state;
    auto tab = tab_of_big_edits(state, QStringLiteral("kept"));
    PlainEditor &editor = *tab->plain_editor();
    const QPointer<QTextDocument> first = editor.document();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted\n").repeated(20000));
    tab->paste();
    QTRY_VERIFY(!tab->is_busy());
    // The edit was made in the document shown.
    QCOMPARE(editor.document(), first.data());
    take_step(editor, QStringLiteral("SelectStartOfDocument"));
    const SelectionData offered(&editor);
    tab.reset();
    finish_disposals();
    QVERIFY(first.isNull());
    QCOMPARE(offered.text(), QString());
}

void TestEditing::texts_go_apart()
{
    // A big text goes a part at a time, one turn of the event loop each; one that another still holds
    // is only let go, and keeps its text.
    const auto releasing = [] {
        return QCoreApplication::instance()
            ->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)
            .size();
    };
    const qsizetype idle = releasing();
    const QString big(20'000'000, u'x');
    QString held = big;
    dispose_of(held);
    QCOMPARE(releasing(), idle);
    QCOMPARE(big.size(), 20'000'000);
    dispose_of(std::move(held));
    QCOMPARE(releasing(), idle);
    QCOMPARE(big.count(u'x'), 20'000'000);

    // The big text a Copy put on the clipboard goes once the clipboard has another: after a Copy of the
    // program's own, and after the editor's Copy of a small selection.
    set_clipboard_text(big);
    set_clipboard_text(QStringLiteral("second"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
    QCOMPARE(releasing(), idle); // `big` still holds it
    set_clipboard_text(QString(20'000'000, u'y'));
    PlainEditor editor;
    editor.setPlainText(QStringLiteral("small"));
    editor.selectAll();
    editor.copy_selection();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("small"));
    QCOMPARE(releasing(), idle + 1);
    QTRY_COMPARE(releasing(), idle);
}

void TestEditing::selection_data_data()
{
    QTest::addColumn<bool>("taken"); // put on the clipboard, as Copy does
    QTest::newRow("offered as the primary selection") << false;
    QTest::newRow("taken for the clipboard") << true;
}

void TestEditing::selection_data()
{
    QFETCH(bool, taken);
    PlainEditor editor;
    editor.setPlainText(QStringLiteral("alpha\u00a0beta\ngamma\u2028delta\nepsilon"));
    editor.selectAll();
    SelectionData data(&editor);
    if (taken) {
        data.take_text();
    }
    const QString all = QStringLiteral("alpha\u00a0beta\ngamma\u2028delta\nepsilon");
    QCOMPARE(data.text(), all);
    QCOMPARE(data.data(QStringLiteral("text/plain")), all.toUtf8());
    QVERIFY(!data.hasHtml());
    // The cursor moves, as a middle click moves it before it pastes the primary selection: what was
    // selected is still what is offered.
    editor.moveCursor(QTextCursor::Start);
    QCOMPARE(data.text(), all);
    // The text and the selection change: the primary selection gives the selection as it is now; the
    // clipboard keeps what was copied.
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    editor.insertPlainText(QStringLiteral("ALPHA"));
    cursor = editor.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    QCOMPARE(data.text(), taken ? all : QStringLiteral("ALP"));
    editor.moveCursor(QTextCursor::End);
    QCOMPARE(data.text(), taken ? all : QString());
}

void TestEditing::every_character_comes_back_data()
{
    // The characters the toolkit's document takes for its own marks (its paragraph separator U+2029,
    // its frame marks U+FDD0 and U+FDD1, and U+2028, which breaks a row where it shows) are characters
    // of the text like any other, however they come in and go out.
    QTest::addColumn<QByteArray>("file"); // the document on disk
    QTest::addColumn<QString>("text"); // as the editor gives it: lines joined by LF
    QTest::addColumn<int>("segment"); // the segment size; 0: the usual one
    const struct
    {
        const char *name;
        char16_t c;
    } kept[] = { { "U+2029", 0x2029 }, { "U+FDD0", 0xFDD0 }, { "U+FDD1", 0xFDD1 }, { "U+2028", 0x2028 } };
    for (const auto &k : kept) {
        const QString c(QChar(k.c));
        const QByteArray u8 = c.toUtf8();
        QTest::addRow("%s alone", k.name) << u8 << c << 0;
        QTest::addRow("%s at a line's end", k.name)
            << QByteArray("ab" + u8 + "\ncd") << QStringLiteral("ab") + c + QStringLiteral("\ncd") << 0;
        QTest::addRow("%s after CR LF", k.name)
            << QByteArray("ab\r\n" + u8 + "\r\n") << QStringLiteral("ab\n") + c + QStringLiteral("\n") << 0;
        // Segments of 8: the character last in a segment, and first in the next.
        QTest::addRow("%s at a segment's end", k.name)
            << QByteArray("abcdefg" + u8 + "hijklmnopq")
            << QStringLiteral("abcdefg") + c + QStringLiteral("hijklmnopq") << 8;
        QTest::addRow("%s at a segment's start", k.name)
            << QByteArray("abcdefgh" + u8 + "ijklmnopq")
            << QStringLiteral("abcdefgh") + c + QStringLiteral("ijklmnopq") << 8;
    }
    // All of them together, beside the characters that stand for them in the document and their
    // neighbours, a pair of surrogates, and the private-use characters.
    const QString mixed =
        QStringLiteral("\u2029\u2029x\u2028\uFDD0\uFDD1\U0001F600\u2029\U0010FFFD\uE000\uF8FF"
                       "\uFDCF\uFDD2\uFFFD\n\u2029\n");
    QTest::newRow("all together") << mixed.toUtf8() << mixed << 0;
    QTest::newRow("all together, in segments") << mixed.toUtf8() << mixed << 3;
}

void TestEditing::every_character_comes_back()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(int, segment);
    const int usual_segment = segment_size();
    const auto segments_back = qScopeGuard([usual_segment] { set_segment_size(usual_segment); });
    if (segment > 0) {
        set_segment_size(segment);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("in.txt"));
    QVERIFY(write_bytes(source, file));
    const QByteArray saved = with_line_separator(text, platform_line_separator()).toUtf8();
    const auto lines_seen = [](const QPlainTextEdit &editor) {
        QTextCursor end = editor.textCursor();
        end.movePosition(QTextCursor::End);
        return line_position(end).line + 1;
    };
    const int lines = int(text.count(u'\n')) + 1;

    AppState state;
    DocumentTab opened(state);
    QVERIFY(load_and_wait(opened, source).ok);
    QCOMPARE(opened.text(), text);
    // A person sees, and the status bar counts, the lines the file has.
    QCOMPARE(lines_seen(*opened.editor), lines);
    // After an edit (a character typed and taken back), a save.
    opened.editor->moveCursor(QTextCursor::Start);
    QTest::keyClick(opened.editor, Qt::Key_Z);
    QTest::keyClick(opened.editor, Qt::Key_Backspace);
    QVERIFY(opened.is_dirty());
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    QVERIFY(opened.save_to(target).ok);
    QCOMPARE(read_bytes(target), saved);

    // A copy of all of it, and of all but its first character.
    opened.editor->selectAll();
    opened.copy();
    QVERIFY(wait_until([&opened] { return !opened.is_busy(); }));
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    if (text.size() > 1) {
        QTextCursor tail = opened.editor->textCursor();
        tail.setPosition(1);
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        opened.editor->setTextCursor(tail);
        opened.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(1));
    }

    for (const bool big : { false, true }) {
        const QByteArray where = big ? "as a big edit" : "at once";
        // Pasted from another program (twice, the second over a selection of the first), undone and
        // redone; then saved.
        DocumentTab pasted(state);
        pasted.plain_editor()->big_edit_size = big ? 1 : 1 << 17;
        QGuiApplication::clipboard()->setText(text);
        pasted.paste();
        QVERIFY(wait_until([&pasted] { return !pasted.is_busy(); }));
        QVERIFY2(pasted.text() == text, where.constData());
        QCOMPARE(lines_seen(*pasted.editor), lines);
        pasted.editor->selectAll();
        pasted.paste();
        QVERIFY(wait_until([&pasted] { return !pasted.is_busy(); }));
        QVERIFY2(pasted.text() == text, where.constData());
        pasted.undo();
        QVERIFY(wait_until([&pasted] { return !pasted.is_busy(); }));
        QVERIFY2(pasted.text() == text, where.constData());
        pasted.undo();
        QVERIFY(wait_until([&pasted] { return !pasted.is_busy(); }));
        QVERIFY2(pasted.text().isEmpty(), where.constData());
        pasted.redo();
        QVERIFY(wait_until([&pasted] { return !pasted.is_busy(); }));
        QVERIFY2(pasted.text() == text, where.constData());
        QVERIFY(pasted.save_to(target).ok);
        QCOMPARE(read_bytes(target), saved);
    }

    // Dropped from another program, then dragged within the editor: its first character moved to the
    // end.
    DocumentTab dropped(state);
    dropped.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dropped));
    QMimeData data;
    data.setText(text);
    QWidget *viewport = dropped.editor->viewport();
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QCoreApplication::sendEvent(viewport, &drop);
    QCOMPARE(dropped.text(), text);
    QTextCursor first(dropped.editor->document());
    first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    dropped.editor->setTextCursor(first);
    const SelectionData dragged(dropped.plain_editor());
    dropped.plain_editor()->move_selection_to(
        dropped.editor->document()->characterCount() - 1, dragged.text());
    QCOMPARE(dropped.text(), text.mid(1) + text.left(1));
    dropped.undo();
    QCOMPARE(dropped.text(), text);
}

void TestEditing::lone_surrogate_is_no_stand_in()
{
    // Half a pair of surrogates cannot be saved; pasted, it becomes U+FFFD, not whatever character the
    // document might keep in its place.
    AppState state;
    DocumentTab tab(state);
    for (const char16_t half : { char16_t(0xDFFC), char16_t(0xDFFD), char16_t(0xDFFF), char16_t(0xD83D) }) {
        tab.editor->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("a") + QChar(half) + QStringLiteral("b"));
        tab.paste();
        QCOMPARE(tab.text(), QStringLiteral("a\uFFFDb"));
    }
    // A key that types it (as an input method could).
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(char16_t(0xDFFD))));
    QCoreApplication::sendEvent(tab.editor, &key);
    QCOMPARE(tab.text(), QStringLiteral("a\uFFFDb\uFFFD"));
}

void TestEditing::clipboard_text_data()
{
    QTest::addColumn<QString>("text");
    const QString mixed = QStringLiteral("caf\u00e9\u00a0\u6587\U0001F600\u2029\uFDD0\n");
    QTest::newRow("small") << mixed;
    QTest::newRow("big") << mixed.repeated((1 << 20) / mixed.size() + 1) + QChar(u'\0');
}

void TestEditing::clipboard_text()
{
    // What another program that pastes a Copy gets: plain text, its UTF-8 exactly.
    QFETCH(QString, text);
    set_clipboard_text(text);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList { QStringLiteral("text/plain") });
    QVERIFY(data->data(QStringLiteral("text/plain")) == text.toUtf8());
    QVERIFY(data->text() == text);
    QVERIFY(data->data(QStringLiteral("text/html")).isEmpty());
    // Asked again, the same bytes.
    QVERIFY(data->data(QStringLiteral("text/plain")) == text.toUtf8());
    // Replaced before its UTF-8 was asked for: it goes without it.
    set_clipboard_text(text);
    set_clipboard_text(QStringLiteral("next"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("next"));
}

void TestEditing::primary_selection_made_beforehand()
{
    // A large selection offered as the primary selection has its UTF-8 made from the event loop before
    // anyone asks: the same bytes as made when asked for, and never those of a document that changed;
    // while a copy of the same text is on the clipboard, the copy's bytes instead.
    const QString line = QStringLiteral("caf\u00e9 \u6587\U0001F600 \u2029\uFDD0 words\n");
    const QString text = line.repeated((1 << 20) / line.size() + 2);
    PlainEditor editor;
    QTextCursor start(editor.document());
    insert_plain_text(start, text);
    editor.selectAll();
    const auto made = [](const SelectionData &data) {
        const auto *prepared = data.findChild<PreparedText *>();
        return prepared && prepared->ready();
    };
    {
        SelectionData data(&editor);
        QTRY_VERIFY_WITH_TIMEOUT(made(data), 30000);
        QVERIFY(data.data(QStringLiteral("text/plain")) == text.toUtf8());
        QVERIFY(data.text() == text);
        // A copy of other text changes nothing; one of the same text gives its bytes, until it goes.
        auto *copy = new ClipboardText(QStringLiteral("as copied"));
        const int from = editor.textCursor().selectionStart();
        const int to = editor.textCursor().selectionEnd();
        data.copied(copy, editor.document(), from + 1, to);
        QVERIFY(made(data));
        data.copied(copy, editor.document(), from, to);
        QVERIFY(!data.findChild<PreparedText *>());
        QCOMPARE(data.data(QStringLiteral("text/plain")), QByteArray("as copied"));
        delete copy;
        QTRY_VERIFY_WITH_TIMEOUT(made(data), 30000);
        QVERIFY(data.data(QStringLiteral("text/plain")) == text.toUtf8());
        // The document changes: the selection as it is now.
        QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(&editor, QStringLiteral("new"));
        QTest::keyClick(&editor, Qt::Key_Home, Qt::ShiftModifier);
        QVERIFY(!made(data));
        QCOMPARE(data.data(QStringLiteral("text/plain")), QByteArray("new"));
    }
    // Changed while it is being made: it stops.
    editor.selectAll();
    const SelectionData data(&editor);
    QTRY_VERIFY_WITH_TIMEOUT(data.findChild<PreparedText *>(), 30000);
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QTest::qWait(200);
    QVERIFY(!made(data));
    QVERIFY(data.data(QStringLiteral("text/plain")).isEmpty());
}

void TestEditing::outgoing_pieces_data()
{
    QTest::addColumn<bool>("from_utf8"); // made from the text's UTF-8, made beforehand
    QTest::addColumn<bool>("latin1");
    QTest::newRow("text as UTF-8") << false << false;
    QTest::newRow("text as Latin-1") << false << true;
    QTest::newRow("UTF-8 as UTF-8") << true << false;
    QTest::newRow("UTF-8 as Latin-1") << true << true;
}

void TestEditing::outgoing_pieces()
{
    // However small the pieces, and wherever they fall in a character of one to four bytes, together
    // they are the bytes the whole text gives, as the toolkit makes them.
    QFETCH(bool, from_utf8);
    QFETCH(bool, latin1);
    const QString text = QStringLiteral("a\u00e9\u6587\U0001F600\u2029\uFDD0\n").repeated(23)
        + QChar(char16_t(0xD83D)) + QStringLiteral("end\U0001F600");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray whole = !latin1 ? utf8
        : from_utf8                  ? QString::fromUtf8(utf8).toLatin1()
                                     : text.toLatin1();
    const auto encoding = latin1 ? OutgoingText::Encoding::Latin1 : OutgoingText::Encoding::Utf8;
    for (const qsizetype piece_bytes : { 4, 5, 6, 7, 11, 64, 100000 }) {
        OutgoingText outgoing = from_utf8 ? OutgoingText(utf8, encoding) : OutgoingText(text, encoding);
        QVERIFY(outgoing.least_size() <= whole.size());
        QByteArray joined;
        while (!outgoing.at_end()) {
            const QByteArray piece = outgoing.next(piece_bytes);
            QVERIFY2(
                !piece.isEmpty() && piece.size() <= piece_bytes, qPrintable(QString::number(piece_bytes)));
            joined += piece;
        }
        QVERIFY(outgoing.next(piece_bytes).isEmpty());
        QCOMPARE(joined, whole);
    }
}

void TestEditing::other_program_takes_big_text_data()
{
    QTest::addColumn<QString>("selection"); // as xclip names it
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("big");
    // The primary selection: "" as offered, "prepared" once its UTF-8 is made beforehand, "copied"
    // once a Copy of it is on the clipboard.
    QTest::addColumn<QString>("primary_from");
    QTest::newRow("clipboard, small")
        << QStringLiteral("clipboard") << QStringLiteral("UTF8_STRING") << false << QString();
    for (const char *target : { "UTF8_STRING", "text/plain", "STRING" }) {
        QTest::addRow("clipboard, %s", target)
            << QStringLiteral("clipboard") << QString::fromLatin1(target) << true << QString();
    }
    QTest::newRow("primary") << QStringLiteral("primary") << QStringLiteral("UTF8_STRING") << true
                             << QString();
    for (const char *target : { "UTF8_STRING", "STRING" }) {
        for (const char *from : { "prepared", "copied" }) {
            QTest::addRow("primary, %s, %s", from, target)
                << QStringLiteral("primary") << QString::fromLatin1(target) << true
                << QString::fromLatin1(from);
        }
    }
}

void TestEditing::other_program_takes_big_text()
{
    // Other programs (xclip, two at once) take the clipboard and the primary selection through the X
    // server, a big text in pieces: exactly the bytes of the text, and nothing on the console.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        QSKIP("needs an X server: run through scripts/xvfb_run.sh with QT_QPA_PLATFORM=xcb");
    }
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(),
        "xclip is missing (scripts/install_deps.sh --test)");
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QFETCH(QString, selection);
    QFETCH(QString, target);
    QFETCH(bool, big);
    QFETCH(QString, primary_from);
    const QString line = QStringLiteral("caf\u00e9 \u6587\U0001F600 \u2029\uFDD0\u2028 words\n");
    const QString text = big ? line.repeated((2 << 20) / line.size() + 1) : line;
    PlainEditor editor;
    if (selection == QStringLiteral("clipboard")) {
        set_clipboard_text(text);
    } else {
        QTextCursor start(editor.document());
        insert_plain_text(start, text);
        editor.selectAll();
        auto *data = new SelectionData(&editor);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Selection);
        if (primary_from == QStringLiteral("copied")) {
            SelectionData::copied_to_clipboard(set_clipboard_text(text), editor.document(),
                editor.textCursor().selectionStart(), editor.textCursor().selectionEnd());
            QVERIFY(!data->findChild<PreparedText *>());
        } else if (primary_from == QStringLiteral("prepared")) {
            QTRY_VERIFY_WITH_TIMEOUT(
                data->findChild<PreparedText *>() && data->findChild<PreparedText *>()->ready(), 30000);
        }
    }
    const QByteArray expected = target == QStringLiteral("STRING") ? text.toLatin1() : text.toUtf8();
    QProcess first;
    QProcess second;
    for (QProcess *taker : { &first, &second }) {
        taker->start(QStringLiteral("xclip"),
            { QStringLiteral("-o"), QStringLiteral("-selection"), selection, QStringLiteral("-t"), target });
    }
    // This process answers them from its event loop.
    QTRY_VERIFY_WITH_TIMEOUT(
        first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning, 60000);
    for (QProcess *taker : { &first, &second }) {
        QCOMPARE(taker->exitCode(), 0);
        const QByteArray got = taker->readAllStandardOutput();
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }
}

void TestEditing::clipboard_keeps_what_was_selected_data()
{
    QTest::addColumn<QStringList>("steps"); // taken on "beta" while the clipboard tells of no change
    QTest::addColumn<QString>("expected"); // after a paste at the end
    QTest::newRow("copy, then typed over") << QStringList { QStringLiteral("Copy"),
        QStringLiteral("type BETA") } << QStringLiteral("alpha BETA gammabeta");
    QTest::newRow("cut") << QStringList { QStringLiteral("Cut") } << QStringLiteral("alpha  gammabeta");
}

void TestEditing::clipboard_keeps_what_was_selected()
{
    // The system tells of the clipboard's change when it likes: on X11 within the command, on Windows
    // at a later turn of the event loop, after a Cut removed its text. Whenever it does, the clipboard
    // holds the text selected at the command.
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    PlainEditor editor;
    editor.setPlainText(QStringLiteral("alpha beta gamma"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    {
        const QSignalBlocker untold(QGuiApplication::clipboard());
        for (const QString &step : steps) {
            take_step(editor, step);
        }
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
    editor.moveCursor(QTextCursor::End);
    take_step(editor, QStringLiteral("Paste"));
    QCOMPARE(raw_text(editor), expected);
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
