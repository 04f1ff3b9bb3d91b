#include "app/mainwindow.h"
#include "app/start_page.h"
#include "chrome/elide.h"
#include "chrome/job_progress.h"
#include "documents/document_tab.h"
#include "support/files.h"
#include "support/home.h"
#include "support/modal.h"
#include "support/ui.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Code points above U+FFFF become surrogate pairs, so the string can be longer than the list: 70
// emoji give a QString whose size() is 140.
QString from_points(const QList<char32_t> &points)
{
    return QString::fromUcs4(points.constData(), points.size());
}

// `count` distinct code points starting at `first`, or, with `mixed`, ASCII letters alternating
// with characters above U+FFFF.
QList<char32_t> code_points(qsizetype count, char32_t first, bool mixed = false)
{
    QList<char32_t> points;
    for (qsizetype i = 0; i < count; ++i) {
        const auto step = static_cast<char32_t>(i);
        // With `mixed`, even steps give a letter and odd steps `first + i`: 'a', first + 1, 'c',
        // first + 3 and so on. The letters start again after 26 steps, but neighbours still
        // differ, so a cut that is off by one changes the result.
        points.append(mixed && i % 2 == 0 ? char32_t(U'a' + step % 26) : first + step);
    }
    return points;
}

// Entries of a menu as the user reads them: "---" for a separator, a submenu with its entries.
QStringList entries(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            out << QStringLiteral("---");
        } else if (action->menu()) {
            // The function calls itself for the submenu, so a whole nested menu becomes one string
            // of the outer list, such as "Open Recent > [(No recent files) (disabled)]".
            out << action->text() + QStringLiteral(" > [")
                    + entries(action->menu()).join(QStringLiteral(", ")) + u']';
        } else {
            // Only plain entries get the "(disabled)" mark; a submenu is listed the same way
            // whether it is enabled or not.
            out << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        }
    }
    return out;
}

// The match is on the exact text, including any '&' in it, and gives null if no top-level menu has
// that title.
QMenu *menu_titled(MainWindow &window, const QString &title)
{
    for (QAction *action : window.menuBar()->actions()) {
        if (action->menu() && action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// The entry with `text` anywhere in the menu bar.
QAction *menu_entry(MainWindow &window, const QString &text)
{
    // Searches the entries directly under each top-level menu, not those inside submenus such as
    // "Open Recent". The first match in menu order wins, and null means there is none. Each
    // top-level action must carry a menu, as it is used without a test.
    for (QAction *top : window.menuBar()->actions()) {
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

// The order is path, position, saved state, and the expected lists in the tests follow it.
// Comparing all three at once also shows when a label that should have stayed the same has
// changed.
QStringList status_texts(const MainWindow &window)
{
    return { window.lbl_file->text(), window.lbl_pos->text(), window.lbl_dirty->text() };
}

// A file path of exactly `length` characters inside `dir`.
QString path_of_length(const QTemporaryDir &dir, qsizetype length)
{
    // Takes off 1 for the slash and 4 for ".txt". With a directory path of 20 characters and a
    // length of 70 the name gets 45 letters: 20 + 1 + 45 + 4 = 70. If the directory leaves no room
    // for even one letter the result is empty, which the caller has to check.
    const qsizetype name_length = length - dir.path().size() - 1 - 4;
    return name_length > 0 ? dir.filePath(QString(name_length, u'n') + QStringLiteral(".txt")) : QString();
}

// The colour at `pos` of `widget`, in a grab of its whole window.
QColor colour_at(const QImage &shot, const QWidget *widget, QPoint pos)
{
    // `shot` must be a grab of the window that holds `widget`, with one image pixel per widget
    // coordinate; on a scaled grab the mapped point would land elsewhere.
    return shot.pixelColor(widget->mapTo(widget->window(), pos));
}

// Blending and rounding can shift a channel slightly, so each may be off by up to 3: 0x21 passes
// for 0x1e, 0x22 does not. Alpha is not compared.
bool near(const QColor &actual, const QColor &expected)
{
    constexpr int tolerance = 3;
    return qAbs(actual.red() - expected.red()) <= tolerance
        && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// A translucent colour painted over an opaque one.
QColor over(const QColor &top, const QColor &below)
{
    // White at 5% over 0x1e (30) gives 255 * 0.05 + 30 * 0.95 = 41.25, so 41 in each channel. The
    // result is opaque, ready to be compared with a pixel of a grab.
    const float alpha = top.alphaF();
    const auto mix = [alpha](int a, int b) {
        return qRound(static_cast<float>(a) * alpha + static_cast<float>(b) * (1 - alpha));
    };
    return QColor(
        mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

// A macro rather than a function, because QVERIFY2 reports the line it stands on and returns from
// the function around it when the check fails. In a lambda it would leave only the lambda, so
// modal handlers store a colour and the test checks it afterwards. `what` must be a string
// literal, and the colour arguments may be evaluated more than once.
#define VERIFY_COLOUR(actual, expected, what)                                                                \
    QVERIFY2(near((actual), (expected)),                                                                     \
        qPrintable(QStringLiteral("%1: %2, expected about %3")                                               \
                       .arg(QStringLiteral(what), (actual).name(), (expected).name())))

} // namespace

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestChrome : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before everything else and runs no test function if it fails.
    void initTestCase();
    // Runs before each test function, and again before each row of a data table.
    void init();
    void elide_middle_data();
    void elide_middle();
    void status_bar_placement();
    void status_bar_follows_editing();
    void status_bar_pages_and_tabs_data();
    void status_bar_pages_and_tabs();
    void menu_bar_data();
    void menu_bar();
    void shortcuts_data();
    void shortcuts();
    void editing_actions_data();
    void editing_actions();
    void about_box_data();
    void about_box();
    void outside_text_stays_text();
    void theme_colours();
    void dialog_colours();
    void progress_colours();

private:
    // Stands in for the user's home during the whole run and is deleted together with the test
    // object, settings file included.
    QTemporaryDir home;
};

void TestChrome::initTestCase()
{
    QVERIFY(home.isValid());
    use_test_home(home.path());
    QCOMPARE(SETTINGS_FILE(), home.filePath(QStringLiteral(".quillo_settings.json")));
}

// Recent files saved by one test would otherwise show up in the next, and menu_bar() expects the
// "(No recent files)" placeholder. The result is ignored because there may be no file to remove.
void TestChrome::init() { QFile::remove(SETTINGS_FILE()); }

void TestChrome::elide_middle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("max_len");
    QTest::addColumn<QString>("expected");

    // Builds the expected text from code points, not from QString units, so it cannot split a
    // surrogate pair itself. Head, dots and tail add up to the limit: 33 + 3 + 34 = 70 and 30 + 3
    // + 31 = 64. The characters left after the dots are an odd number, 67 or 61, and the extra one
    // goes to the tail.
    const auto elided = [](const QList<char32_t> &points, qsizetype head, qsizetype tail) {
        return from_points(points.first(head)) + QStringLiteral("...") + from_points(points.last(tail));
    };
    const auto row = [](const char *name, const QString &path, int max_len, const QString &expected) {
        QTest::newRow(name) << path << max_len << expected;
    };

    row("empty", QString(), 70, QString());
    row("70: shorter", QStringLiteral("/tmp/notes.txt"), 70, QStringLiteral("/tmp/notes.txt"));
    // Distinct characters everywhere, so that a cut in the wrong place shows.
    const QList<char32_t> ascii_70 = code_points(70, U'0');
    // 71 characters from '0' (0x30) end at 'v' (0x76), so the row stays within printable ASCII.
    const QList<char32_t> ascii_71 = code_points(71, U'0');
    const QList<char32_t> ascii_64 = code_points(64, U'0');
    const QList<char32_t> ascii_65 = code_points(65, U'0');
    row("70: exactly 70", from_points(ascii_70), 70, from_points(ascii_70));
    row("70: one over", from_points(ascii_71), 70, elided(ascii_71, 33, 34));
    row("64: exactly 64", from_points(ascii_64), 64, from_points(ascii_64));
    row("64: one over", from_points(ascii_65), 64, elided(ascii_65, 30, 31));

    // Characters above U+FFFF count as one each and are never cut in half.
    const QList<char32_t> emoji_70 = code_points(70, U'\U0001F600');
    const QList<char32_t> emoji_71 = code_points(71, U'\U0001F600');
    const QList<char32_t> emoji_65 = code_points(65, U'\U0001F600');
    const QList<char32_t> mixed_71 = code_points(71, U'\U0001F300', true);
    const QList<char32_t> mixed_200 = code_points(200, U'\U00020000', true);
    // These 70 emoji take 140 UTF-16 units, so a limit measured with QString::size() would shorten
    // a path that has to stay whole.
    row("70: emoji, exactly 70", from_points(emoji_70), 70, from_points(emoji_70));
    row("70: emoji, one over", from_points(emoji_71), 70, elided(emoji_71, 33, 34));
    row("64: emoji, one over", from_points(emoji_65), 64, elided(emoji_65, 30, 31));
    row("70: ascii and emoji, one over", from_points(mixed_71), 70, elided(mixed_71, 33, 34));
    row("64: ascii and CJK extension B, long", from_points(mixed_200), 64, elided(mixed_200, 30, 31));
}

void TestChrome::elide_middle()
{
    QFETCH(QString, path);
    QFETCH(int, max_len);
    QFETCH(QString, expected);
    // The leading `::` is needed: inside the class the plain name means this test slot, which
    // hides the free function under test.
    const QString result = ::elide_middle(path, max_len);
    QCOMPARE(result, expected);
    // Exactly the limit's count of code points, none of them cut in half.
    QVERIFY(result.isValidUtf16());
    // A path within the limit keeps its own length, hence the minimum: 14 for "/tmp/notes.txt" and
    // 70 for the 71-character rows.
    QCOMPARE(result.toUcs4().size(), qMin(path.toUcs4().size(), qsizetype(max_len)));
}

void TestChrome::status_bar_placement()
{
    MainWindow window;
    window.show();
    // Positions and widths are only worth comparing once the window is on screen and its layouts
    // have run.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.act_new->trigger();
    QStatusBar *bar = window.statusBar();
    QCOMPARE(window.lbl_file->minimumWidth(), 420);

    // One row: the path with all the spare width, then the position, then the saved state.
    QBoxLayout *row = nullptr;
    // The status bar has no accessor for its inner layouts, so the row is found as the box layout
    // that directly contains the path label.
    for (QBoxLayout *layout : bar->findChildren<QBoxLayout *>()) {
        if (layout->indexOf(window.lbl_file) >= 0) {
            row = layout;
        }
    }
    QVERIFY(row);
    const int file_index = row->indexOf(window.lbl_file);
    // A stretch of 1 lets the path label take up the width the other labels leave; the check
    // against half the bar's width below confirms the effect.
    QCOMPARE(row->stretch(file_index), 1);
    QVERIFY(file_index < row->indexOf(window.lbl_pos));
    QVERIFY(row->indexOf(window.lbl_pos) < row->indexOf(window.lbl_dirty));
    // The labels sit in one row and so share a parent, which makes their coordinates comparable.
    // The strict comparison also rules out overlap.
    QVERIFY(window.lbl_file->geometry().right() < window.lbl_pos->x());
    QVERIFY(window.lbl_pos->geometry().right() < window.lbl_dirty->x());
    QVERIFY(window.lbl_file->width() > bar->width() / 2);

    // Position and state are permanent: a temporary message covers only the path.
    bar->showMessage(QStringLiteral("note"));
    // isHidden() tells that the label itself was hidden, whereas a negated isVisible() would also
    // hold if just its window were not shown.
    QVERIFY(window.lbl_file->isHidden());
    QVERIFY(window.lbl_pos->isVisible() && window.lbl_dirty->isVisible());
    bar->clearMessage();
    QVERIFY(window.lbl_file->isVisible());
}

void TestChrome::status_bar_follows_editing()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Without a tab there is nothing to describe, so all three labels are blank, not "Untitled".
    QCOMPARE(status_texts(window), QStringList({ QString(), QString(), QString() }));

    // A new tab from the keyboard, through the platform's "New" shortcut.
    window.activateWindow();
    // Shortcuts are matched only in the active window, so the key sequence below could go
    // unnoticed without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // value(0) gives an empty sequence if the platform has no binding for "New"; the tab count
    // below then fails, where at(0) would be out of range.
    QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::New).value(0));
    QCOMPARE(window.tabs->count(), 1);
    QCOMPARE(status_texts(window),
        QStringList({ QStringLiteral("Untitled"), QStringLiteral("Ln 1, Col 1"), QStringLiteral("Saved") }));

    QPlainTextEdit *editor = window.current_tab()->editor;
    editor->insertPlainText(QStringLiteral("first line\nsecond line\nthird line"));
    // Block numbers start at 0, so block 2 is the third line, and the cursor is placed at its
    // start. Four typed letters then move it to the fifth column: "Ln 3, Col 5".
    editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(2)));
    QTest::keyClicks(editor, QStringLiteral("abcd"));
    QCOMPARE(status_texts(window),
        QStringList(
            { QStringLiteral("Untitled"), QStringLiteral("Ln 3, Col 5"), QStringLiteral("Modified") }));

    // Moving the cursor alone does not refresh the position.
    QTest::keyClick(editor, Qt::Key_Up);
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 3, Col 5"));
    // The start of the document is clicked at the place where the editor draws a cursor there.
    // cursorRect() is in viewport coordinates, which is why the click goes to the viewport.
    QTest::mouseClick(
        editor->viewport(), Qt::LeftButton, {}, editor->cursorRect(QTextCursor(editor->document())).center());
    QCOMPARE(editor->textCursor().position(), 0);
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 3, Col 5"));
    QTest::keyClicks(editor, QStringLiteral("x"));
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 1, Col 2"));

    // A paragraph wrapped over several screen lines is one line.
    QVERIFY(editor->lineWrapMode() == QPlainTextEdit::WidgetWidth);
    // The click above left the cursor in the first line, and the new paragraph has to follow the
    // third.
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(u'\n' + QStringLiteral("wrapping ").repeated(40));
    // Wrapping is worked out during layout, which may need the event loop, so the line count is
    // polled.
    QTRY_VERIFY(editor->document()->lastBlock().layout()->lineCount() > 2);
    // "wrapping " has 9 characters, and 40 of them make 360, so the cursor stands in column 361.
    // The paragraph is the fourth one, however many screen lines it takes.
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 4, Col 361"));
}

void TestChrome::status_bar_pages_and_tabs_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("path of 70 characters, shown whole") << 70;
    QTest::newRow("path of 71 characters, elided") << 71;
}

void TestChrome::status_bar_pages_and_tabs()
{
    QFETCH(int, length);
    QTemporaryDir dir;
    const QString path = path_of_length(dir, length);
    // An empty path means the temporary directory's own path is too long for the wanted length.
    QVERIFY(!path.isEmpty());
    QVERIFY(write_bytes(path, "one\ntwo\n"));
    // At 71 characters the first 33 and last 34 stay, and the 4 between them give way to three
    // dots, which makes 70 again.
    const QString shown = length <= 70 ? path : path.left(33) + QStringLiteral("...") + path.right(34);

    // The window is not shown in this test; the label texts are kept up to date all the same.
    MainWindow window;
    window.act_new->trigger();
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("ab"));
    const QStringList first = { QStringLiteral("Untitled"), QStringLiteral("Ln 1, Col 3"),
        QStringLiteral("Modified") };
    QCOMPARE(status_texts(window), first);

    // A second tab receives the file, so the first keeps its unsaved text and the two tabs differ
    // in all three labels.
    window.act_new->trigger();
    QVERIFY(load_and_wait(*window.current_tab(), path).ok);
    const QStringList second = { shown, QStringLiteral("Ln 1, Col 1"), QStringLiteral("Saved") };
    QCOMPARE(status_texts(window), second);

    // Switching back and forth shows that the labels follow the current tab, not the last one
    // edited or loaded.
    window.tabs->setCurrentIndex(0);
    QCOMPARE(status_texts(window), first);
    window.tabs->setCurrentIndex(1);
    QCOMPARE(status_texts(window), second);

    // "Home" blanks the labels and keeps the tabs; the editor page shows them again.
    menu_entry(window, QStringLiteral("Home"))->trigger();
    // Page 0 of the stack is the start page.
    QCOMPARE(window.stack->currentIndex(), 0);
    QCOMPARE(window.tabs->count(), 2);
    QCOMPARE(status_texts(window), QStringList({ QString(), QString(), QString() }));
    window.show_editor();
    QCOMPARE(status_texts(window), second);
}

void TestChrome::menu_bar_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("File") << QStringLiteral("File")
                          << QStringList({ QStringLiteral("New File"), QStringLiteral("Open\u2026"),
                                 QStringLiteral("Open Recent > [(No recent files) (disabled)]"),
                                 QStringLiteral("---"), QStringLiteral("Save"),
                                 QStringLiteral("Save As\u2026"), QStringLiteral("---"),
                                 QStringLiteral("Quit") });
    QTest::newRow("Edit") << QStringLiteral("Edit")
                          << QStringList({ QStringLiteral("Undo"), QStringLiteral("Redo"),
                                 QStringLiteral("---"), QStringLiteral("Cut"), QStringLiteral("Copy"),
                                 QStringLiteral("Paste") });
    QTest::newRow("View") << QStringLiteral("View") << QStringList({ QStringLiteral("Home") });
    // The menu has to exist even though it has no entries: the test first checks that it is found,
    // then that its list is empty.
    QTest::newRow("Window") << QStringLiteral("Window") << QStringList();
    QTest::newRow("About") << QStringLiteral("About") << QStringList({ QStringLiteral("About Quillo") });
}

void TestChrome::menu_bar()
{
    QFETCH(QString, title);
    QFETCH(QStringList, expected);
    MainWindow window;
    QStringList titles;
    for (const QAction *action : window.menuBar()->actions()) {
        titles << action->text();
    }
    QCOMPARE(titles,
        QStringList({ QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
            QStringLiteral("Window"), QStringLiteral("About") }));
    QMenu *menu = menu_titled(window, title);
    QVERIFY(menu);
    QCOMPARE(entries(menu), expected);

    const QList<QAction *> file = menu_titled(window, QStringLiteral("File"))->actions();
    QCOMPARE(file.at(2)->menu(), window.menu_recent);
    const QList<QAction *> members = { window.act_new, window.act_open, window.act_save, window.act_save_as,
        window.act_quit, window.act_about };
    // The members must be the same objects as the entries in the menus, so that triggering a
    // member in the other tests does what choosing the entry does.
    for (QAction *member : members) {
        QCOMPARE(menu_entry(window, member->text()), member);
    }
}

void TestChrome::shortcuts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    // A negative number cannot be mistaken for a QKeySequence::StandardKey, whose values start at
    // 0.
    constexpr int none = -1;
    QTest::newRow("New File") << QStringLiteral("New File") << int(QKeySequence::New);
    QTest::newRow("Open") << QStringLiteral("Open\u2026") << int(QKeySequence::Open);
    QTest::newRow("Save") << QStringLiteral("Save") << int(QKeySequence::Save);
    QTest::newRow("Save As") << QStringLiteral("Save As\u2026") << int(QKeySequence::SaveAs);
    QTest::newRow("Quit") << QStringLiteral("Quit") << int(QKeySequence::Quit);
    QTest::newRow("Undo") << QStringLiteral("Undo") << int(QKeySequence::Undo);
    QTest::newRow("Redo") << QStringLiteral("Redo") << int(QKeySequence::Redo);
    QTest::newRow("Cut") << QStringLiteral("Cut") << int(QKeySequence::Cut);
    QTest::newRow("Copy") << QStringLiteral("Copy") << int(QKeySequence::Copy);
    QTest::newRow("Paste") << QStringLiteral("Paste") << int(QKeySequence::Paste);
    QTest::newRow("Home") << QStringLiteral("Home") << none;
    QTest::newRow("About Quillo") << QStringLiteral("About Quillo") << none;
}

void TestChrome::shortcuts()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    MainWindow window;
    const QAction *action = menu_entry(window, text);
    QVERIFY(action);
    // The whole list is compared, since a platform can bind several sequences to one command, or
    // none. Asking Qt for the bindings keeps the test free of any platform's own keys.
    const QList<QKeySequence> expected = key < 0
        ? QList<QKeySequence>()
        : QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(key));
    QCOMPARE(action->shortcuts(), expected);
}

void TestChrome::editing_actions_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("select_all");
    QTest::addColumn<QString>("text_after");
    QTest::addColumn<QString>("clipboard_after");
    // The editor holds "hello", the clipboard "clip".
    QTest::newRow("undo") << QStringList({ QStringLiteral("Undo") }) << false << QString()
                          << QStringLiteral("clip");
    // The actions run in order: "Undo" empties the editor and "Redo" brings "hello" back, with the
    // clipboard untouched.
    QTest::newRow("redo") << QStringList({ QStringLiteral("Undo"), QStringLiteral("Redo") }) << false
                          << QStringLiteral("hello") << QStringLiteral("clip");
    // Cut and copy act on a selection, so these two rows select the text first; the clipboard then
    // changes from "clip" to "hello".
    QTest::newRow("cut") << QStringList({ QStringLiteral("Cut") }) << true << QString()
                         << QStringLiteral("hello");
    QTest::newRow("copy") << QStringList({ QStringLiteral("Copy") }) << true << QStringLiteral("hello")
                          << QStringLiteral("hello");
    // After "hello" is inserted the cursor stands at its end, so the clipboard text is added
    // there.
    QTest::newRow("paste") << QStringList({ QStringLiteral("Paste") }) << false << QStringLiteral("helloclip")
                           << QStringLiteral("clip");
}

void TestChrome::editing_actions()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, select_all);
    QFETCH(QString, text_after);
    QFETCH(QString, clipboard_after);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Set again for each row, since the cut and copy rows leave "hello" behind.
    clipboard->setText(QStringLiteral("clip"));

    MainWindow window;
    // Without a tab nothing happens.
    for (const QString &text : actions) {
        menu_entry(window, text)->trigger();
    }
    // The commands must not open a tab, leave the start page or touch the clipboard.
    QCOMPARE(window.tabs->count(), 0);
    QCOMPARE(window.stack->currentIndex(), 0);
    QCOMPARE(clipboard->text(), QStringLiteral("clip"));

    // With a tab, the commands reach its editor also while the start page hides it.
    window.act_new->trigger();
    QPlainTextEdit *editor = window.current_tab()->editor;
    editor->insertPlainText(QStringLiteral("hello"));
    if (select_all) {
        editor->selectAll();
    }
    window.show_start();
    QVERIFY(!editor->isVisible());
    for (const QString &text : actions) {
        menu_entry(window, text)->trigger();
    }
    // The commands must not bring the editor page forward either.
    QCOMPARE(window.stack->currentIndex(), 0);
    QCOMPARE(editor->toPlainText(), text_after);
    QCOMPARE(clipboard->text(), clipboard_after);
}

void TestChrome::about_box_data()
{
    QTest::addColumn<bool>("with_assets");
    QTest::newRow("started where assets/ is") << true;
    QTest::newRow("started elsewhere") << false;
}

void TestChrome::about_box()
{
    QFETCH(bool, with_assets);
    QTemporaryDir elsewhere;
    const QString old_dir = QDir::currentPath();
    // The two rows differ only in the current directory: the source directory, or an empty
    // temporary one where no picture can be found.
    QVERIFY(QDir::setCurrent(with_assets ? QStringLiteral(QUILLO_SOURCE_DIR) : elsewhere.path()));
    MainWindow window;
    window.show();

    // What the handler reads from the box is copied here, since the box may be gone once the
    // action returns. The parent is kept only to compare its address.
    struct
    {
        QWidget *parent = nullptr;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
        qsizetype button_count = 0;
        QPixmap picture;
        bool links_open = false;
    } box_seen;
    auto seen = modal::on_next<QMessageBox>([&box_seen](QMessageBox *box, modal::Seen &seen) {
        seen.text = box->text();
        box_seen.parent = box->parentWidget();
        box_seen.format = box->textFormat();
        box_seen.buttons = box->standardButtons();
        box_seen.button_count = box->buttons().size();
        box_seen.picture = box->iconPixmap();
        // QMessageBox does not give access to the label that shows its text, so it is found among
        // the children by having the same text.
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == box->text()) {
                box_seen.links_open = label->openExternalLinks()
                    && label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse);
            }
        }
        // Closes the box and so lets the trigger below return; without it the test would hang in
        // the box's event loop.
        box->button(QMessageBox::Ok)->click();
    });
    window.act_about->trigger();
    // Restored before the next check, because a failing check returns at once and would leave
    // later tests in the wrong directory.
    QDir::setCurrent(old_dir);
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("About Quillo"));
    QCOMPARE(box_seen.parent, &window);
    QCOMPARE(box_seen.format, Qt::RichText);
    QCOMPARE(box_seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // buttons() also counts buttons added by hand, which standardButtons() does not report as
    // standard ones.
    QCOMPARE(box_seen.button_count, 1);
    QVERIFY(box_seen.links_open);
    if (with_assets) {
        // Only the longer side has to be 64 pixels, so a picture that is not square passes too.
        QCOMPARE(qMax(box_seen.picture.width(), box_seen.picture.height()), 64);
    } else {
        QVERIFY(box_seen.picture.isNull());
    }

    // The pieces in order, each on a line of its own; the link goes to the configured address.
    const QStringList lines = seen->text.split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("<b>Quillo</b><br>"));
    QCOMPARE(lines.at(1), QStringLiteral("A notepad app built by Wrenfield<br>"));
    QCOMPARE(lines.at(2), QStringLiteral("Version 1.0.0<br><br>"));
    static const QRegularExpression link_line(QStringLiteral("^<a href=\"([^\"]+)\">GitHub</a>$"));
    const QRegularExpressionMatch link = link_line.match(lines.at(3));
    QVERIFY2(link.hasMatch(), qPrintable(lines.at(3)));
    // Strict mode rejects an address with bad characters, which the default mode would quietly
    // correct.
    const QUrl address(link.captured(1), QUrl::StrictMode);
    QVERIFY(address.isValid());
    QVERIFY(address.scheme() == QStringLiteral("https") || address.scheme() == QStringLiteral("http"));
    QVERIFY(!address.host().isEmpty());
    QTextDocument shown;
    shown.setHtml(seen->text);
    // The two <br> tags after the version give the empty line before "GitHub", and the link shows
    // only its word, not its address.
    QCOMPARE(shown.toPlainText(),
        QStringLiteral("Quillo\nA notepad app built by Wrenfield\nVersion 1.0.0\n\nGitHub"));
}

void TestChrome::outside_text_stays_text()
{
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    // Windows takes no '<' or '>' in a name: entities, which rich text would show as markup.
    const QString bold = QStringLiteral("&lt;b&gt;R&amp;D&lt;b&gt;");
    const QString italic = QStringLiteral("&lt;i&gt;A&amp;B&lt;i&gt;");
#else
    const QString bold = QStringLiteral("<b>R&D<b>");
    const QString italic = QStringLiteral("<i>A&B<i>");
#endif
    // A recent entry as the menu shows it: elided to 64 characters, each '&' doubled.
    const auto shown = [](const QString &entry) {
        return ::elide_middle(entry, 64).replace(u'&', QStringLiteral("&&"));
    };
    const QString document = dir.filePath(bold + QStringLiteral(".txt"));
    QVERIFY(write_bytes(document, "notes\n"));
    const QString folder = dir.filePath(italic);
    QVERIFY(QDir().mkdir(folder));
    AppState state;
    state.recent_files = { folder };
    save_state(state);

    MainWindow window;
    window.show();
    QCOMPARE(entries(window.menu_recent).constFirst(), shown(folder));

    // A folder cannot be opened: the failure box shows the path as it is.
    Qt::TextFormat format = Qt::AutoText;
    auto seen = modal::on_next<QMessageBox>([&format](QMessageBox *box, modal::Seen &seen) {
        seen.text = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    window.menu_recent->actions().constFirst()->trigger();
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Open failed"));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY2(seen->text.contains(QDir::toNativeSeparators(folder)), qPrintable(seen->text));

    auto chosen = modal::choose_file(document);
    window.act_open->trigger();
    QVERIFY(chosen->seen);
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(window.current_tab()->path, document);
    QCOMPARE(window.tabs->tabText(window.tabs->currentIndex()),
        QString(bold + QStringLiteral(".txt")).replace(u'&', QStringLiteral("&&")));
    QCOMPARE(window.lbl_file->text(), document);
    for (const QLabel *label : { window.lbl_file, window.lbl_pos, window.lbl_dirty }) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    // The program's own entry is in the system's form.
    QCOMPARE(entries(window.menu_recent).constFirst(), shown(QDir::toNativeSeparators(document)));
}

void TestChrome::theme_colours()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor window_bg(0x1e, 0x1e, 0x1e);
    // Black at 15% darkens 0x1e (30) to about 25.5 in each channel, the background expected of
    // both the status bar and the menu bar.
    const QColor bar_bg = over(QColor::fromRgbF(0, 0, 0, 0.15f), window_bg);

    QImage shot = window.grab().toImage();
    // Equal sizes mean one image pixel per widget coordinate, which colour_at() relies on.
    QCOMPARE(shot.size(), window.size());
    StartPage *page = window.start_page;
    VERIFY_COLOUR(colour_at(shot, page, QPoint(page->width() - 20, 20)), window_bg, "window");
    VERIFY_COLOUR(colour_at(shot, page->rail, page->rail->rect().center()), QColor(0x12, 0x12, 0x12), "rail");
    VERIFY_COLOUR(colour_at(shot, page->btn_new, QPoint(20, 20)),
        over(QColor::fromRgbF(1, 1, 1, 0.06f), window_bg), "start card");
    QStatusBar *status = window.statusBar();
    VERIFY_COLOUR(colour_at(shot, status, status->rect().center()), bar_bg, "status bar");
    QMenuBar *menus = window.menuBar();
    VERIFY_COLOUR(
        colour_at(shot, menus, QPoint(menus->width() - 20, menus->height() / 2)), bar_bg, "menu bar");

    // Two tabs are needed, one selected and one not; the newer becomes the current one.
    window.act_new->trigger();
    window.act_new->trigger();
    // A grab is a still picture, so the editor page needs a new one. The lambda below takes `shot`
    // by reference and reads this one.
    shot = window.grab().toImage();
    QPlainTextEdit *editor = window.current_tab()->editor;
    VERIFY_COLOUR(colour_at(shot, editor, editor->rect().center()), QColor(0x17, 0x17, 0x17), "editor");
    // The editor's corners are rounded: the window shows through at the very corner.
    VERIFY_COLOUR(colour_at(shot, editor, QPoint(0, 0)), window_bg, "editor corner");
    VERIFY_COLOUR(colour_at(shot, status, status->rect().center()), bar_bg, "status bar");

    QTabBar *bar = window.tabs->tabBar();
    QCOMPARE(bar->currentIndex(), 1);
    const auto tab_colour = [&](int index) {
        const QRect rect = bar->tabRect(index);
        // Five pixels in from the left edge, at mid height: inside the tab, but close to its edge
        // and away from the middle where its title is.
        return colour_at(shot, bar, QPoint(rect.left() + 5, rect.center().y()));
    };
    const QColor unselected = tab_colour(0);
    const QColor selected = tab_colour(1);
    VERIFY_COLOUR(unselected, over(QColor::fromRgbF(1, 1, 1, 0.05f), window_bg), "tab");
    VERIFY_COLOUR(selected, over(QColor::fromRgbF(1, 1, 1, 0.07f), window_bg), "selected tab");
    // The expected values are about 41 and 46, close enough that a colour of 43 or 44 would pass
    // for either within the tolerance of 3. This comparison makes sure that the selected tab
    // really is the lighter one.
    QVERIFY(selected.lightness() > unselected.lightness());
    // No bright base line along the tab bar: beside the tabs the window shows, top to bottom.
    const int beside = bar->tabRect(bar->count() - 1).right() + 40;
    // Each row of pixels is checked, since a line one pixel high would slip past a single sample.
    for (int y = 0; y < bar->height(); ++y) {
        VERIFY_COLOUR(colour_at(shot, bar, QPoint(beside, y)), window_bg, "beside the tabs");
    }
}

void TestChrome::dialog_colours()
{
    // The toolkit's own windows, which the style sheet reaches only in part, are dark as well, so
    // that its faint text stays readable there.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QColor box_colour;
    auto box = modal::on_next<QMessageBox>([&box_colour](QMessageBox *shown, modal::Seen &) {
        // Grabbed while the box is still open; the point lies near its corner, clear of text and
        // buttons.
        box_colour = shown->grab().toImage().pixelColor(2, 2);
        shown->button(QMessageBox::Ok)->click();
    });
    window.act_about->trigger();
    QVERIFY(box->seen);
    VERIFY_COLOUR(box_colour, QColor(0x1e, 0x1e, 0x1e), "message box");
    QColor list_colour;
    // If no list is visible the colour stays invalid and reads as black, 23 away from 0x17 in each
    // channel, so the check at the end fails.
    auto dialog = modal::on_next<QFileDialog>([&list_colour](QFileDialog *shown, modal::Seen &) {
        // The list of files: the tallest list the dialog shows.
        const QAbstractItemView *files = nullptr;
        for (const QAbstractItemView *view : shown->findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && (!files || view->height() > files->height())) {
                files = view;
            }
        }
        if (files) {
            const QWidget *area = files->viewport();
            // The sample is taken near the bottom right corner of the viewport, where file names
            // are least likely to reach.
            list_colour =
                colour_at(shown->grab().toImage(), area, QPoint(area->width() - 4, area->height() - 4));
        }
        // Ends the dialog without a choice, so that no document is opened.
        shown->reject();
    });
    window.act_open->trigger();
    QVERIFY(dialog->seen);
    VERIFY_COLOUR(list_colour, QColor(0x17, 0x17, 0x17), "file list");
}

namespace {

// The contrast ratio of two colours as the web's accessibility guidelines reckon it: 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so luminance runs from 0 for black to 1 for white. Green counts
        // most and blue least.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White and
    // black give 1.05 / 0.05 = 21, equal colours give 1, and the added 0.05 keeps the divisor
    // above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

void TestChrome::progress_colours()
{
    // The progress of an open and its "Cancel" are dark, and the button's word reads clearly: its
    // brightest pixel against the button's own background.
    MainWindow window;
    window.show();
    window.act_new->trigger();
    QProgressBar *bar = window.job_progress->bar;
    QToolButton *cancel = window.job_progress->btn_cancel;
    bar->setValue(40);
    bar->show();
    cancel->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(cancel->width() > 0 && bar->width() > 0);
    const QImage shot = window.grab().toImage();
    const QColor button_bg = colour_at(shot, cancel, QPoint(4, cancel->height() / 2));
    const QColor trough = colour_at(shot, bar, QPoint(bar->width() - 4, bar->height() / 2));
    QVERIFY2(button_bg.lightness() < 80, qPrintable(button_bg.name()));
    QVERIFY2(trough.lightness() < 80, qPrintable(trough.name()));
    QColor text = button_bg;
    for (int y = 0; y < cancel->height(); ++y) {
        for (int x = 0; x < cancel->width(); ++x) {
            const QColor c = colour_at(shot, cancel, QPoint(x, y));
            if (c.lightness() > text.lightness()) {
                text = c;
            }
        }
    }
    QVERIFY2(contrast(text, button_bg) >= 4.5,
        qPrintable(QStringLiteral("%1 on %2: %3")
                       .arg(text.name(), button_bg.name())
                       .arg(contrast(text, button_bg))));
}

// The class with Q_OBJECT is defined in this source file, so its moc code is included after it;
// without that the slots could not be found or linked.
QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
