#include "documents/editor/font_warmup.h"
#include "documents/editor/plain_editor.h"
#include "documents/editor/plain_layout.h"
#include "support/fonts.h"

#include <QAbstractEventDispatcher>
#include <QFontDatabase>
#include <QImage>
#include <QKeySequence>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <array>
#include <functional>
#include <memory>

namespace {

// The same steps are taken in the program's editor and in the toolkit's own, each step one of:
//   "key K" or "key K*N"  a key (QKeySequence text: "Ctrl+End", "Shift+Down"), N times
//   "type T" or "type T*N" text typed one key at a time, N times
//   "paste TEXT"          inserted at once ("\n" breaks lines), as a paste does
//   "undo"                the Undo command
//   "width DX"            the editor DX pixels wider (narrower when negative)
//   "font SIZE"           the editor's font at SIZE points
//   "wrap"                 the other wrap mode (lines wrapped at the widget's width, or not)
//   "centre on|off"        the last line scrolled up to the middle, or not
void take_step(QPlainTextEdit &editor, const QString &step)
{
    const qsizetype space = step.indexOf(u' ');
    const QString verb = step.left(space);
    const QString argument = space < 0 ? QString() : step.mid(space + 1);
    const QStringList repeated = argument.split(u'*');
    const int times = repeated.value(1, QStringLiteral("1")).toInt();
    if (verb == QStringLiteral("key")) {
        const QKeyCombination key = QKeySequence::fromString(repeated[0])[0];
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&editor, key.key(), key.keyboardModifiers());
        }
    } else if (verb == QStringLiteral("type")) {
        QTest::keyClicks(&editor, repeated[0].repeated(times));
    } else if (verb == QStringLiteral("paste")) {
        editor.insertPlainText(QString(argument).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    } else if (verb == QStringLiteral("undo")) {
        editor.undo();
    } else if (verb == QStringLiteral("width")) {
        editor.resize(editor.width() + argument.toInt(), editor.height());
    } else if (verb == QStringLiteral("font")) {
        editor.setFont(QFont(QStringLiteral("DejaVu Sans"), argument.toInt()));
    } else if (verb == QStringLiteral("wrap")) {
        editor.setLineWrapMode(editor.lineWrapMode() == QPlainTextEdit::NoWrap ? QPlainTextEdit::WidgetWidth
                                                                               : QPlainTextEdit::NoWrap);
    } else if (verb == QStringLiteral("centre")) {
        editor.setCenterOnScroll(argument == QStringLiteral("on"));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }
}

// Delivers everything pending (a resize, the layout's signals, repaints) and paints the editor, so
// that the blocks it shows are laid out.
void settle(QPlainTextEdit &editor)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher->processEvents(QEventLoop::AllEvents)) { }
    editor.viewport()->repaint();
    while (dispatcher->processEvents(QEventLoop::AllEvents)) { }
}

// What a user sees of the editor: the cursor, where it is drawn, and both scroll bars.
QString view_of(const QPlainTextEdit &editor, bool with_bars = true)
{
    const auto bar = [](const QScrollBar *bar) {
        return QStringLiteral("%1..%2 at %3 page %4")
            .arg(bar->minimum())
            .arg(bar->maximum())
            .arg(bar->value())
            .arg(bar->pageStep());
    };
    const QRect cursor = editor.cursorRect();
    QString where = QStringLiteral("cursor %1 at %2,%3 %4x%5")
                        .arg(editor.textCursor().position())
                        .arg(cursor.x())
                        .arg(cursor.y())
                        .arg(cursor.width())
                        .arg(cursor.height());
    if (!with_bars) {
        return where;
    }
    return QStringLiteral("%1; vertical %2; horizontal %3")
        .arg(where, bar(editor.verticalScrollBar()), bar(editor.horizontalScrollBar()));
}

// Sixty lines from two words to a wrapped paragraph, some with accents, CJK and emoji.
QString sample_text()
{
    QStringList lines;
    for (int i = 0; i < 60; ++i) {
        QString line = QStringLiteral("line %1").arg(i);
        for (int word = 0, words = (i * 7) % 23; word < words; ++word) {
            line += word % 9 == 4 ? QStringLiteral(" caf\u00e9 \u6587\u5b57 \U0001F600")
                                  : QStringLiteral(" word%1").arg(word);
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

void set_up(QPlainTextEdit &editor, bool wrap, const QString &text)
{
    editor.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    editor.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    editor.resize(360, 240);
    editor.setPlainText(text);
    editor.show();
}

// Lines of the block that were laid out, whatever the width.
int lines_held(const QTextBlock &block) { return block.layout()->lineCount(); }

} // namespace

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestLayout : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void same_as_the_toolkits_layout_data();
    void same_as_the_toolkits_layout();
    void text_put_in_waits_to_be_shown();
    void the_widget_never_lays_out_the_document();
    void lines_laid_out_elsewhere_are_laid_out_again();
    void size_signals_while_the_widget_adjusts_its_scroll_bars_data();
    void size_signals_while_the_widget_adjusts_its_scroll_bars();
    void lines_held_are_few_and_at_the_current_width();
    void fonts_sampled_data();
    void fonts_sampled();
    void new_text_shows_once_its_fonts_are_in();
};

void TestLayout::initTestCase() { add_test_fonts(); }

void TestLayout::same_as_the_toolkits_layout_data()
{
    // After each step the two editors are compared as they are ("shown": the cursor and both scroll
    // bars, with the blocks shown and the last page laid out), or by the cursor alone (after a change
    // of font: the toolkit's layout leaves the scroll bars as they were until something else moves
    // them).
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("compared");

    const struct
    {
        const char *name;
        QStringList steps;
        const char *compared = "shown";
    } sessions[] = {
        { "return and typing in a line",
            { "key Down*3", "key Right*4", "key Return", "type new text", "key Return" } },
        { "typing undone", { "key Down*5", "key End", "type hello there", "undo", "key Down" } },
        { "a line made the widest then shortened",
            { "key Down*2", "key End", "type x*90", "key Backspace*70", "key Up" } },
        { "the widest line removed",
            { "key Down*2", "key End", "type x*90", "key Home", "key Shift+Down", "key Delete", "undo",
                "key Down*4" } },
        { "return at the end of the widest line",
            { "key Down*2", "key End", "type x*90", "key Return", "key Return", "undo" } },
        { "lines pasted and undone",
            { "key Down*8", "paste one\\ntwo\\nthree and more words", "undo", "key Down" } },
        { "resized narrower and wider",
            { "width -90", "key Down*20", "width 150", "key Ctrl+End", "width -40", "key Ctrl+Home" } },
        { "narrowed with the cursor at the end", { "key Ctrl+End", "width -40", "width -60", "width 100" } },
        { "moving into lines not laid out since a resize",
            { "key Ctrl+End", "key Ctrl+Home", "width -120", "key Down*30", "key End", "key Up*3" } },
        { "pages down and up",
            { "key PgDown*3", "key PgUp", "key Ctrl+End", "key PgUp*2", "key Ctrl+Home" } },
        { "wrap mode changed",
            { "key Down*6", "key End", "wrap", "key Ctrl+End", "wrap", "key Up*9", "wrap" } },
        { "lines put in while centred",
            { "centre on", "key Ctrl+End", "paste \\n\\nmore\\nlines\\nput\\nin\\nat\\nthe\\nend",
                "centre off", "key Up*4" } },
        { "font changed", { "key Down*10", "font 14", "key Down*12", "font 9", "key Ctrl+End" }, "cursor" },
    };
    for (const bool wrap : { true, false }) {
        for (const auto &session : sessions) {
            QTest::addRow("%s, %s", wrap ? "wrapped" : "not wrapped", session.name)
                << wrap << session.steps << QString::fromLatin1(session.compared);
        }
    }
}

void TestLayout::same_as_the_toolkits_layout()
{
    QFETCH(bool, wrap);
    QFETCH(QStringList, steps);
    QFETCH(QString, compared);
    const bool with_bars = compared != QStringLiteral("cursor");
    PlainEditor ours;
    QPlainTextEdit stock;
    for (QPlainTextEdit *editor : std::array<QPlainTextEdit *, 2> { &ours, &stock }) {
        set_up(*editor, wrap, sample_text());
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        settle(*editor);
    }
    QCOMPARE(view_of(ours), view_of(stock));
    for (const QString &step : steps) {
        for (QPlainTextEdit *editor : std::array<QPlainTextEdit *, 2> { &ours, &stock }) {
            take_step(*editor, step);
            settle(*editor);
        }
        const QString seen = view_of(ours, with_bars);
        const QString expected = view_of(stock, with_bars);
        QVERIFY2(seen == expected,
            qPrintable(QStringLiteral("after \"%1\":\n  ours  %2\n  stock %3").arg(step, seen, expected)));
    }
    QCOMPARE(ours.document()->toRawText(), stock.document()->toRawText());
    QVERIFY(ours.document()->isUndoAvailable() == stock.document()->isUndoAvailable());
}

void TestLayout::text_put_in_waits_to_be_shown()
{
    // An open puts the text in piece by piece at the end. The widget lays out at once only the blocks
    // the layout tells it to repaint one by one; the others wait to be shown (a line of megabytes
    // takes seconds to lay out). The same blocks as with the toolkit's layout are laid out.
    const QStringList pieces = { QStringLiteral("first line\nsecond "), QStringLiteral("line\n"),
        QStringLiteral("third line\nfourth"), QStringLiteral(" line\nfifth line\n"), QStringLiteral("sixth"),
        QStringLiteral(" long").repeated(400) + QStringLiteral("\nlast") };
    // Blocks laid out, then lines, after each piece.
    std::array<QList<int>, 2> laid_out;
    PlainEditor ours;
    QPlainTextEdit stock;
    const std::array<QPlainTextEdit *, 2> editors { &ours, &stock };
    for (size_t i = 0; i < editors.size(); ++i) {
        QTextCursor end(editors[i]->document());
        for (const QString &piece : pieces) {
            end.insertText(piece);
            int count = 0;
            for (QTextBlock block = editors[i]->document()->firstBlock(); block.isValid();
                 block = block.next()) {
                count += lines_held(block) > 0 ? 1 : 0;
            }
            laid_out[i].append(count);
            // Before the editor is first shown, lines are not wrapped at any width.
            editors[i]->cursorRect();
            laid_out[i].append(editors[i]->document()->lineCount());
        }
    }
    QCOMPARE(laid_out[0], laid_out[1]);
}

void TestLayout::the_widget_never_lays_out_the_document()
{
    // The widget lays out every block again at the width of its viewport when its resize event
    // tells of a change of width, when it takes a document and when its wrap mode changes, except,
    // in the last two, for a document a wider widget took first. The editor passes it resize events
    // without a change of width and has a hidden widget of the greatest width take the document
    // first: the width the widget gives the base class, which shows in the base class's frame as
    // its own layout code never runs, stays where that hidden widget put it.
    PlainEditor editor;
    set_up(editor, true, sample_text());
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    settle(editor);
    PlainLayout *layout = editor.text_layout();
    QCOMPARE(editor.document()->documentLayout(), layout);
    const auto widget_width = [layout] {
        return layout->QPlainTextDocumentLayout::frameBoundingRect(nullptr).width();
    };
    QCOMPARE(widget_width(), qreal(QWIDGETSIZE_MAX));
    const std::function<void()> changes[] = {
        [&editor] { editor.resize(editor.width() - 100, editor.height()); },
        [&editor] { editor.resize(editor.width() + 60, editor.height()); },
        [&editor] { editor.setLineWrapMode(QPlainTextEdit::NoWrap); },
        [&editor] { editor.setLineWrapMode(QPlainTextEdit::WidgetWidth); },
        [&editor] { editor.setDocument(editor.document()); },
    };
    for (const auto &change : changes) {
        change();
        settle(editor);
        QCOMPARE(widget_width(), qreal(QWIDGETSIZE_MAX));
        QCOMPARE(layout->text_width(), qreal(editor.viewport()->width()));
    }
}

void TestLayout::lines_laid_out_elsewhere_are_laid_out_again()
{
    // The base class's ensureBlockLayout(), which is not virtual, lays out a block at a width of its
    // own: asked for next, the block is as this layout lays it out.
    PlainEditor editor;
    set_up(editor, true, sample_text());
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    settle(editor);
    PlainLayout *layout = editor.text_layout();
    QTextBlock block = editor.document()->findBlockByNumber(13); // 22 words
    const QRectF rect = layout->blockBoundingRect(block);
    const int lines = block.lineCount();
    QVERIFY(lines > 1);
    block.clearLayout();
    layout->ensureBlockLayout(block);
    QCOMPARE(layout->blockBoundingRect(block), rect);
    QCOMPARE(block.lineCount(), lines);
}

void TestLayout::size_signals_while_the_widget_adjusts_its_scroll_bars_data()
{
    // The widget holds back its own layout's signal while it adjusts its scroll bars by a flag this
    // layout cannot read. The editor holds back this layout's on being resized or shown; when the
    // widget adjusts its scroll bars from a call that is not virtual, the layout signals once and the
    // widget adjusts them again within, to the same view (see same_as_the_toolkits_layout).
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("signals_here");
    QTest::newRow("shown") << QStringLiteral("show") << 0;
    QTest::newRow("centring turned off") << QStringLiteral("centre off") << 1;
    QTest::newRow("wrap mode changed") << QStringLiteral("wrap") << 1;
}

void TestLayout::size_signals_while_the_widget_adjusts_its_scroll_bars()
{
    // Each call has the widget adjust its scroll bars with the last page not laid out (with centring
    // on, the widget does not lay it out when lines are put in at the end); the signals of a size
    // change are counted for the whole call.
    QFETCH(QString, call);
    QFETCH(int, signals_here);
    PlainEditor ours;
    QPlainTextEdit stock;
    std::array<int, 2> signalled {};
    const std::array<QPlainTextEdit *, 2> editors { &ours, &stock };
    for (size_t i = 0; i < editors.size(); ++i) {
        QPlainTextEdit &editor = *editors[i];
        set_up(editor, true, sample_text());
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setCenterOnScroll(call == QStringLiteral("centre off"));
        settle(editor);
        QTextCursor end(editor.document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("\n") + sample_text());
        settle(editor);
        if (call == QStringLiteral("show")) {
            editor.hide();
            editor.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        }
        const QMetaObject::Connection counting = connect(editor.document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, [&signalled, i] { ++signalled[i]; });
        if (call == QStringLiteral("show")) {
            editor.show();
        } else if (call == QStringLiteral("centre off")) {
            editor.setCenterOnScroll(false);
        } else {
            take_step(editor, call);
        }
        disconnect(counting);
    }
    QCOMPARE(signalled[1], 0);
    QCOMPARE(signalled[0], signals_here);
}

void TestLayout::lines_held_are_few_and_at_the_current_width()
{
    // Scrolled through a document of many more lines than the layout keeps laid out, then made
    // narrower: only a bounded number of blocks hold lines, and all of those at the new width; every
    // other block counts one line, as with the toolkit's layout, even those released long before.
    constexpr int LINES = 3000;
    QStringList lines;
    for (int i = 0; i < LINES; ++i) {
        lines.append(
            QStringLiteral("line %1 with enough words in it to wrap at least once in a narrow window")
                .arg(i));
    }
    PlainEditor editor;
    set_up(editor, true, lines.join(u'\n'));
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QScrollBar *bar = editor.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        settle(editor);
    }
    const auto count_holding = [&editor] {
        int count = 0;
        for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next()) {
            count += lines_held(block) > 0 ? 1 : 0;
        }
        return count;
    };
    const int held_before = count_holding();
    QVERIFY2(held_before <= int(PlainLayout::LAID_OUT_KEPT) + 100, qPrintable(QString::number(held_before)));
    editor.resize(editor.width() - 70, editor.height());
    settle(editor);

    const qreal line_width = editor.viewport()->width() - 2 * editor.document()->documentMargin();
    int holding = 0;
    for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next()) {
        if (lines_held(block) > 0) {
            ++holding;
            QCOMPARE(block.layout()->lineAt(0).width(), line_width);
        } else {
            QCOMPARE(block.lineCount(), 1);
        }
    }
    QVERIFY2(holding > 0 && holding <= int(PlainLayout::LAID_OUT_KEPT), qPrintable(QString::number(holding)));
}

void TestLayout::fonts_sampled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("samples");
    QTest::newRow("ASCII") << QStringLiteral("plain 123 text, (with) punctuation!") << QStringList();
    QTest::newRow("accented Latin") << QStringLiteral("caf\u00e9 na\u00efve Gr\u00fc\u00dfe")
                                    << QStringList();
    QTest::newRow("one character of each script")
        << QStringLiteral("\u6587\u5b57 and \u6587 again, \u03a9\u03bc\u03ad\u03b3\u03b1")
        << QStringList { QStringLiteral("\u6587"), QStringLiteral("\u03a9") };
    QTest::newRow("a pair of surrogates")
        << QStringLiteral("x \U00020000 y") << QStringList { QStringLiteral("\U00020000") };
}

void TestLayout::fonts_sampled()
{
    QFETCH(QString, text);
    QFETCH(QStringList, samples);
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 11);
    if (!QFontDatabase::hasFamily(font.family())) {
        QSKIP("DejaVu Sans Mono is not installed: which characters need a font of their own depends on "
              "the font's characters");
    }
    FontWarmup::Seen seen;
    QCOMPARE(FontWarmup::samples(text, font, seen), samples);
    // What was sampled once is not again.
    QCOMPARE(FontWarmup::samples(text, font, seen), QStringList());
}

void TestLayout::new_text_shows_once_its_fonts_are_in()
{
    // The first page of an open waits for the fonts its text falls back to, loaded a turn of the event
    // loop at a time, and then shows: it never stays blank.
    const auto blank = [](QWidget *widget) {
        const QImage image = widget->grab().toImage();
        const QRgb corner = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != corner) {
                    return false;
                }
            }
        }
        return true;
    };
    PlainEditor editor;
    editor.resize(360, 240);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.hold(true);
    QTextCursor(editor.document()).insertText(QStringLiteral("log line \u6587\u5b57\nanother line"));
    editor.text_grew();
    QVERIFY(blank(editor.viewport()));
    QTRY_VERIFY(!blank(editor.viewport()));
    editor.release();
    QVERIFY(!blank(editor.viewport()));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
