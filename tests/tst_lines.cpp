// Long lines: kept in the document as segments, read, saved, copied and counted as the lines they
// are. Segments are 16 characters here, so that the fixtures stay small.
#include "app/mainwindow.h"
#include "documents/document_tab.h"
#include "documents/editor/plain_editor.h"
#include "documents/editor/selection_data.h"
#include "documents/text/line_segments.h"
#include "documents/text/text_codec.h"
#include "settings/app_state.h"
#include "support/files.h"
#include "support/home.h"
#include "support/modal.h"
#include "support/ui.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr int SEGMENT = 16;

// What a load and a save make of `data` when lines are never cut: the rules of reading and writing.
QByteArray saved_by_the_rules(const QByteArray &data)
{
    return with_line_separator(unify_line_breaks(decode_utf8_lossy(data)), platform_line_separator())
        .toUtf8();
}

// No block is longer than a segment (or a segment and the second half of a surrogate pair); the
// document has segments when a line is longer.
void check_segments(const QTextDocument &document, const QString &text)
{
    const QStringList lines = text.split(u'\n');
    const bool long_line =
        std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.size() > SEGMENT; });
    QCOMPARE(has_segments(&document), long_line);
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        QVERIFY2(block.length() - 1 <= SEGMENT + 1, qPrintable(block.text()));
        // No edge between the halves of a pair of surrogates.
        QVERIFY2(block.text().isEmpty() || !block.text().front().isLowSurrogate(), qPrintable(block.text()));
    }
}

} // namespace

class TestLines : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void split_keeps_the_mark_where_it_belongs();
    void round_trip_data();
    void round_trip();
    void copy_and_position();
    void edits_at_edges_data();
    void edits_at_edges();
    void words_across_edges();
    void unwrapped_long_line_shows_wrapped();
    void status_bar_counts_lines();
    void drop_cut_into_segments();

private:
    QTemporaryDir dir;
    AppState state;
};

void TestLines::initTestCase()
{
    QVERIFY(dir.isValid());
    set_segment_size(SEGMENT);
    // The window's settings file and the chooser's state stay in the test's folder.
    use_test_home(dir.path());
}

void TestLines::split_keeps_the_mark_where_it_belongs()
{
    // The toolkit's own split copies the block format to the new block; a split given a line's format
    // leaves the continuation before it and starts a line after it. Undo puts a removed continuation
    // back with its mark; joining two blocks keeps the first one's format.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("first"));
    cursor.insertBlock(continuation_format());
    cursor.insertText(QStringLiteral("second"));
    const QTextBlock second = document.lastBlock();
    QVERIFY(is_continuation(second));

    cursor.setPosition(second.position() + 3);
    cursor.insertBlock();
    QVERIFY(is_continuation(document.lastBlock())); // why the editor never lets the toolkit split
    document.undo();
    QCOMPARE(document.blockCount(), 2);

    cursor.setPosition(second.position() + 3);
    cursor.insertBlock(line_format());
    QVERIFY(is_continuation(document.findBlockByNumber(1)));
    QVERIFY(!is_continuation(document.findBlockByNumber(2)));
    document.undo();

    // A selection across the edge removed, then put back.
    cursor.setPosition(2);
    cursor.setPosition(second.position() + 2, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(document.blockCount(), 1);
    QVERIFY(!is_continuation(document.firstBlock()));
    document.undo();
    QCOMPARE(document.blockCount(), 2);
    QVERIFY(is_continuation(document.lastBlock()));
    document.redo();
    document.undo();
    QVERIFY(is_continuation(document.lastBlock()));
}

void TestLines::round_trip_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray line = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QTest::newRow("one long line") << line;
    QTest::newRow("long lines, lf") << line + "\n" + line + "\n";
    QTest::newRow("long lines, crlf") << line + "\r\n" + line + "\r\nshort\r\n";
    QTest::newRow("lone cr") << line + "\r" + line;
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + line;
    QTest::newRow("words") << QByteArray("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda\n");
    QTest::newRow("short lines untouched") << QByteArray("one\ntwo\n\nthree\r\n");
    // Characters of two, three and four bytes (a surrogate pair in the document), each falling on a cut
    // point at one offset or another.
    for (int shift = 0; shift < 4; ++shift) {
        const QByteArray pad(shift, 'p');
        QTest::addRow("multi-byte %d", shift) << pad
                + QByteArray("0123456789abcd\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80xyz\xF0\x9F\x98\x80")
                      .repeated(4);
        // A line longer than what goes in at once, in parts that must not end inside a pair.
        QTest::addRow("pairs across the parts %d", shift)
            << pad + QByteArray("\xF0\x9F\x98\x80").repeated(600);
        QTest::addRow("malformed %d", shift)
            << pad + QByteArray("0123456789abcde\xE9\xE2\x82\x41\xF0\x9F\x98").repeated(3) + "\xC3";
    }
}

void TestLines::round_trip()
{
    QFETCH(QByteArray, data);
    const QString path = dir.filePath(QStringLiteral("round trip.txt"));
    QVERIFY(write_bytes(path, data));
    for (const qint64 piece : { qint64(3), qint64(64) * 1024 }) {
        DocumentTab tab(state);
        tab.piece_size = piece;
        QVERIFY(load_and_wait(tab, path).ok);
        check_segments(*tab.editor->document(), unify_line_breaks(decode_utf8_lossy(data)));
        QVERIFY(!tab.is_dirty());
        const QString copy = dir.filePath(QStringLiteral("copy.txt"));
        QVERIFY(tab.save_to(copy).ok);
        QCOMPARE(read_bytes(copy), saved_by_the_rules(data));
        // The save in steps, a few characters at a time.
        tab.save_in_steps_from = 0;
        std::optional<IoResult> result;
        connect(&tab, &DocumentTab::save_finished, &tab, [&result](const IoResult &r) { result = r; });
        tab.start_save(copy);
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->ok);
        QCOMPARE(read_bytes(copy), saved_by_the_rules(data));
    }
}

void TestLines::copy_and_position()
{
    // One line of 40 characters (three segments), then a short one.
    const QString line = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    const QString path = dir.filePath(QStringLiteral("copy.txt"));
    QVERIFY(write_bytes(path, (line + QStringLiteral("\nend")).toUtf8()));
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, path).ok);
    QTextDocument *document = tab.editor->document();
    QCOMPARE(document->blockCount(), 4);

    // Every position of the document, as the reader counts it.
    QTextCursor cursor(document);
    const QString text = line + QStringLiteral("\nend");
    for (int position = 0; position < document->characterCount(); ++position) {
        cursor.setPosition(position);
        const int reader_position = int(joined_text(document, 0, position).size());
        const int line_number = int(text.first(reader_position).count(u'\n'));
        const int column = reader_position - int(text.first(reader_position).lastIndexOf(u'\n') + 1);
        const LinePosition at = line_position(cursor);
        QCOMPARE(at.line, line_number);
        QCOMPARE(at.column, column);
    }

    // Copy of a selection across both edges and the line break.
    cursor.setPosition(3);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    tab.editor->setTextCursor(cursor);
    tab.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(3));
    // The primary selection, as offered.
    SelectionData offered(tab.editor);
    QCOMPARE(offered.text(), text.mid(3));
}

namespace {

// The edits of a row applied to a plain string: what the document must read as, and where the
// cursor must be in it.
struct Model
{
    QString text;
    int position = 0;
    int anchor = 0;
    QStringList undone; // texts Redo brings back, latest last
    QStringList history; // texts Undo brings back, latest last

    void replace_selection(const QString &with)
    {
        history.append(text);
        undone.clear();
        const int from = std::min(position, anchor);
        text.replace(from, std::abs(position - anchor), with);
        position = anchor = from + int(with.size());
    }
};

// The position in `document` of each position of the reader's text: before an edge (`before_edge`)
// or after it.
int document_position(const QTextDocument &document, int reader_position, bool before_edge)
{
    int found = -1;
    for (int position = 0; position < document.characterCount(); ++position) {
        if (joined_text(&document, 0, position).size() == reader_position) {
            found = position;
            if (before_edge) {
                break;
            }
        }
    }
    return found;
}

int reader_position(const QTextDocument &document, int position)
{
    return int(joined_text(&document, 0, position).size());
}

} // namespace

void TestLines::edits_at_edges_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("short_lines");
    QTest::addColumn<bool>("big"); // every paste, cut and typing over a selection is a big edit
    // The first line is cut after its 16th, 32nd and 48th character; the third after spaces.
    const auto row = [](const char *name, const QString &steps, bool short_lines = false) {
        QTest::newRow(name) << steps.split(u'|') << short_lines << false;
        QTest::addRow("%s, big", name) << steps.split(u'|') << short_lines << true;
    };
    // A document of short lines that a paste or typing gives its first segments.
    row("first segments pasted",
        "at 3|paste 0123456789012345678901234567890123456789\nxyz\n0123456789012345678|end 50|type a", true);
    row("first segments typed", "at 3|type 0123456789012345678901234567890123456789|Undo|Redo|at 40|Return",
        true);
    row("backspace after an edge", "at 16|Backspace|Backspace");
    row("backspace before an edge", "end 16|Backspace");
    row("delete after an edge", "at 32|Delete|Delete");
    row("delete before an edge", "end 32|Delete");
    row("return after an edge, undone", "at 16|Return|Undo|Redo");
    row("return before an edge, undone", "end 16|Return|Undo|Redo|Undo");
    row("return in a continuation", "at 40|Return|type x");
    row("backspace joins the next line", "at 52|Backspace|Undo");
    row("delete joins the next line", "at 51|Delete|Return");
    row("typing grows a segment", "at 20|type The quick brown fox jumps over the lazy dog|Undo|Redo");
    row("typing at an edge", "end 48|type abc|at 48|type def");
    row("paste with long lines", "at 20|paste x\n0123456789012345678901234567890123456789\ny|Undo|Redo");
    row("paste with long lines at an edge", "end 32|paste \n0123456789 0123456789 0123456789 |Undo");
    row("cut across edges", "select 10 40|Cut|Undo|Redo|Undo");
    row("cut across a line break", "select 45 60|Cut|Undo");
    row("typing over a selection across an edge", "select 14 18|type Z|Undo");
    // Selections from a block's start, which the toolkit's removal takes whole.
    row("cut from a segment's start into the next line", "select 16 60|Cut|Undo|Redo");
    row("typing over a selection from a line's start into a segment", "select 52 80|type Q|Undo|Redo");
    row("backspace over a selection from a line's start", "select 80 52|Backspace|Return");
    row("delete to the end of the line from its first segment", "at 5|DeleteEndOfLine|Undo|Redo");
    row("delete to the end of the line from a segment's end",
        "end 32|DeleteEndOfLine|type x|DeleteEndOfLine");
    row("selection from a segment's start dragged into the next line", "select 16 40|move 60|Undo|Redo");
    row("selection from a line's start dragged back over edges", "select 52 60|move 20|Undo|Redo");
    row("input method over a selection from a segment's start", "select 32 58|ime \u00e9t\u00e9|Undo|Redo");
    // Return at a segment's start leaves an empty segment before the new line.
    row("backspace after return at an edge", "at 16|Return|Backspace|Return|Backspace");
    row("delete after return at an edge", "at 32|Return|end 32|Delete|end 32|Return|end 32|Delete");
    row("in the words line", "at 72|Backspace|Return|Backspace|Delete|type word |Undo");
}

void TestLines::edits_at_edges()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, short_lines);
    QFETCH(bool, big);
    const QString first = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO");
    const QString words = QStringLiteral("aa bb cc dd ee ff gg hh ii jj kk ll mm");
    Model model;
    model.text =
        short_lines ? QStringLiteral("one\ntwo\nthree") : first + QStringLiteral("\nshort\n") + words;
    const QString path = dir.filePath(QStringLiteral("edits.txt"));
    QVERIFY(write_bytes(path, model.text.toUtf8()));
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, path).ok);
    QPlainTextEdit *editor = tab.editor;
    QTextDocument *document = editor->document();
    QVERIFY(document->blockCount() > 3 || short_lines);
    if (big) {
        tab.plain_editor()->big_edit_size = 2;
    }

    for (const QString &step : steps) {
        const QStringList words_of_step = step.split(u' ');
        const QString &command = words_of_step.first();
        const QString argument = step.section(u' ', 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        QTextCursor cursor = editor->textCursor();
        if (command == QStringLiteral("at") || command == QStringLiteral("end")) {
            model.position = model.anchor = argument.toInt();
            cursor.setPosition(
                document_position(*document, model.position, command == QStringLiteral("end")));
            editor->setTextCursor(cursor);
        } else if (command == QStringLiteral("select")) {
            model.anchor = words_of_step.at(1).toInt();
            model.position = words_of_step.at(2).toInt();
            cursor.setPosition(document_position(*document, model.anchor, false));
            cursor.setPosition(document_position(*document, model.position, false), QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
        } else if (command == QStringLiteral("Backspace") || command == QStringLiteral("Delete")) {
            const bool back = command == QStringLiteral("Backspace");
            if (model.position == model.anchor) {
                model.anchor += back ? -1 : 1;
            }
            model.replace_selection({});
            QTest::keyClick(editor, back ? Qt::Key_Backspace : Qt::Key_Delete);
        } else if (command == QStringLiteral("Return")) {
            model.replace_selection(QStringLiteral("\n"));
            QTest::keyClick(editor, Qt::Key_Return);
        } else if (command == QStringLiteral("type")) {
            model.replace_selection(argument);
            QTest::keyClicks(editor, argument);
        } else if (command == QStringLiteral("paste")) {
            model.replace_selection(argument);
            QGuiApplication::clipboard()->setText(argument);
            tab.paste();
        } else if (command == QStringLiteral("DeleteEndOfLine")) {
            const qsizetype line_break = model.text.indexOf(u'\n', model.position);
            const int line_end = int(line_break < 0 ? model.text.size() : line_break);
            if (model.position < line_end) {
                model.anchor = line_end;
                model.replace_selection({});
            }
            // Not every platform has a key for it (the offscreen one has none).
            tab.plain_editor()->delete_to_end_of_line();
        } else if (command == QStringLiteral("move")) {
            // A drag of the selection within the editor, dropped at the reader's position `argument`.
            const int from = std::min(model.position, model.anchor);
            const int length = std::abs(model.position - model.anchor);
            const QString moved = model.text.mid(from, length);
            const int to = argument.toInt();
            const int at = to >= from + length ? to - length : std::min(to, from);
            model.history.append(model.text);
            model.undone.clear();
            model.text.remove(from, length).insert(at, moved);
            model.position = model.anchor = at + length;
            tab.plain_editor()->move_selection_to(document_position(*document, to, false), moved);
        } else if (command == QStringLiteral("ime")) {
            model.replace_selection(argument);
            QInputMethodEvent commit;
            commit.setCommitString(argument);
            QCoreApplication::sendEvent(editor, &commit);
        } else if (command == QStringLiteral("Cut")) {
            const QString selected = model.text.mid(
                std::min(model.position, model.anchor), std::abs(model.position - model.anchor));
            model.replace_selection({});
            tab.cut();
            QCOMPARE(QGuiApplication::clipboard()->text(), selected);
        } else if (command == QStringLiteral("Undo") || command == QStringLiteral("Redo")) {
            const bool undo = command == QStringLiteral("Undo");
            QStringList &from = undo ? model.history : model.undone;
            QStringList &to = undo ? model.undone : model.history;
            QVERIFY(!from.isEmpty());
            to.append(model.text);
            model.text = from.takeLast();
            undo ? tab.undo() : tab.redo();
            // Where Undo and Redo leave the cursor is the toolkit's business.
            model.position = model.anchor = reader_position(*document, editor->textCursor().position());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
        // A big edit runs in steps. Once the event loop ran, a segment that grew is cut again; nothing
        // the reader sees changes.
        QVERIFY(wait_until([&tab] { return !tab.is_busy(); }));
        QTest::qWait(0);
        const QByteArray at = step.toUtf8();
        QCOMPARE(tab.text(), model.text);
        const QTextCursor now = editor->textCursor();
        QVERIFY2(reader_position(*document, now.position()) == model.position, at.constData());
        QVERIFY2(reader_position(*document, now.anchor()) == model.anchor, at.constData());
        const QString before = model.text.first(model.position);
        const LinePosition shown = line_position(now);
        QVERIFY2(shown.line == before.count(u'\n'), at.constData());
        QVERIFY2(shown.column == model.position - (before.lastIndexOf(u'\n') + 1), at.constData());
    }
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        QVERIFY2(block.length() - 1 <= split_length(), qPrintable(block.text()));
    }
    // The line and column of every position at the end.
    QTextCursor anywhere(document);
    for (int position = 0; position < document->characterCount(); ++position) {
        anywhere.setPosition(position);
        const QString before = model.text.first(reader_position(*document, position));
        const LinePosition shown = line_position(anywhere);
        QCOMPARE(shown.line, int(before.count(u'\n')));
        QCOMPARE(shown.column, int(before.size() - (before.lastIndexOf(u'\n') + 1)));
    }
    const QString saved = dir.filePath(QStringLiteral("edits saved.txt"));
    QVERIFY(tab.save_to(saved).ok);
    QCOMPARE(read_bytes(saved), with_line_separator(model.text, platform_line_separator()).toUtf8());
}

void TestLines::words_across_edges()
{
    // Words that edges cut (no space near the cuts), against the toolkit's editor holding the same
    // line whole: the arrow keys, Ctrl+Right, Ctrl+Left and a double click stop and select alike.
    const QString line =
        QStringLiteral("one supercalifragilisticexpialidocious two threefourfivesixseveneightnine x");
    const QString path = dir.filePath(QStringLiteral("words.txt"));
    QVERIFY(write_bytes(path, line.toUtf8()));
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, path).ok);
    QPlainTextEdit *ours = tab.editor;
    QPlainTextEdit stock;
    stock.setPlainText(line);
    QVERIFY(ours->document()->blockCount() > 3);
    // Ctrl+Left and Ctrl+Right; Left and Right, with Shift too: an edge is no character.
    for (const Qt::KeyboardModifiers modifiers : { Qt::ControlModifier, Qt::NoModifier, Qt::ShiftModifier }) {
        for (const bool forward : { true, false }) {
            for (QPlainTextEdit *editor : { ours, &stock }) {
                editor->moveCursor(forward ? QTextCursor::Start : QTextCursor::End);
            }
            for (int press = 0; press < (modifiers == Qt::ControlModifier ? 8 : 40); ++press) {
                for (QPlainTextEdit *editor : { ours, &stock }) {
                    QTest::keyClick(editor, forward ? Qt::Key_Right : Qt::Key_Left, modifiers);
                }
                QCOMPARE(reader_position(*ours->document(), ours->textCursor().position()),
                    stock.textCursor().position());
                QCOMPARE(joined_text(ours->textCursor()), stock.textCursor().selectedText());
            }
        }
    }
    tab.show();
    stock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    for (const int at : { 10, 30, 55 }) {
        for (QPlainTextEdit *editor : { ours, &stock }) {
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(editor == ours ? document_position(*ours->document(), at, false) : at);
            QTest::mouseDClick(
                editor->viewport(), Qt::LeftButton, {}, editor->cursorRect(cursor).center() + QPoint(1, 0));
        }
        QCOMPARE(joined_text(ours->textCursor()), stock.textCursor().selectedText());
    }
}

void TestLines::unwrapped_long_line_shows_wrapped()
{
    // With lines not wrapped, a long line's segments still wrap at the width; a line under the segment
    // size scrolls sideways as before.
    const QString path = dir.filePath(QStringLiteral("unwrapped.txt"));
    QVERIFY(write_bytes(path, "0123456789abcdefghijklmnopqrstuvwxyz\nfifteen chars..\n"));
    AppState unwrapped;
    unwrapped.word_wrap = false;
    DocumentTab tab(unwrapped);
    tab.resize(100, 300);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QVERIFY(load_and_wait(tab, path).ok);
    QTextDocument *document = tab.editor->document();
    QCOMPARE(document->blockCount(), 5);
    QTRY_VERIFY(document->firstBlock().lineCount() > 1);
    const QTextBlock short_line = document->findBlockByNumber(3);
    QCOMPARE(short_line.text(), QStringLiteral("fifteen chars.."));
    document->documentLayout()->blockBoundingRect(short_line);
    QCOMPARE(short_line.lineCount(), 1);
    QVERIFY(tab.editor->horizontalScrollBar()->maximum() > 0);
}

void TestLines::status_bar_counts_lines()
{
    // A line of three segments, then a short one: typing in the third segment and in the next line.
    const QString path = dir.filePath(QStringLiteral("status.txt"));
    QVERIFY(write_bytes(path, "0123456789abcdefghijklmnopqrstuvwxyzABCD\nend"));
    MainWindow window;
    window.show();
    auto chooser = modal::choose_file(path);
    window.act_open->trigger();
    QVERIFY(chooser->seen);
    QVERIFY(wait_for_opens(window.tabs));
    QPlainTextEdit *editor = window.current_tab()->editor;
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 1, Col 1"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(document_position(*editor->document(), 35, false));
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("xy"));
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 1, Col 38"));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Z);
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 2, Col 5"));
}

void TestLines::drop_cut_into_segments()
{
    // Text dropped from elsewhere: its long line goes in as segments, its line breaks start lines.
    const QString line = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    const QString path = dir.filePath(QStringLiteral("drop.txt"));
    QVERIFY(write_bytes(path, line.toUtf8()));
    DocumentTab tab(state);
    tab.resize(400, 300);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QVERIFY(load_and_wait(tab, path).ok);
    const QString dropped = QStringLiteral("one\n") + line + QStringLiteral("\ntwo");
    QMimeData data;
    data.setText(dropped);
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tab.editor->viewport(), &enter);
    QCoreApplication::sendEvent(tab.editor->viewport(), &drop);
    QCOMPARE(tab.text(), dropped + line);
    // Three lines, the second in three segments, the third in three (its end joins the first
    // segment of the line it went in front of).
    QCOMPARE(tab.editor->document()->blockCount(), 7);
    const LinePosition at = line_position(tab.editor->textCursor());
    QCOMPARE(at.line, 2);
    QCOMPARE(at.column, 3);
}

QTEST_MAIN(TestLines)
#include "tst_lines.moc"
