#include "app/icon_file.h"
#include "app/mainwindow.h"
#include "app/resource_path.h"
#include "app/start_page.h"
#include "documents/document_tab.h"
#include "support/home.h"
#include "support/modal.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestWindow : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void construction_state();
    void start_title_with_and_without_image();
    void new_file_tabs();
    void home_keeps_tabs();
    void open_folder_card_data();
    void open_folder_card();
    void settings_reach_new_tabs();
    void resource_base_data();
    void resource_base();
    void icon_file_data();
    void icon_file();
    void icon_file_read_again_when_changed();

private:
    // HOME points here for the whole run, so the folder must live as long as the test object.
    QTemporaryDir home;
};

void TestWindow::initTestCase()
{
    QVERIFY(home.isValid());
    use_test_home(home.path());
    QCOMPARE(SETTINGS_FILE(), home.filePath(QStringLiteral(".quillo_settings.json")));
}

// Without this, the file that settings_reach_new_tabs writes would shape windows built after it. A
// missing file only makes remove() return false, which is ignored.
void TestWindow::init() { QFile::remove(SETTINGS_FILE()); }

void TestWindow::construction_state()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillo"));
    QCOMPARE(window.size(), QSize(1200, 720));
    QCOMPARE(window.centralWidget(), window.stack);
    QCOMPARE(window.stack->count(), 2);
    // Page 0 is the start page and page 1 the tabs; other tests rely on these numbers when they
    // compare currentIndex().
    QCOMPARE(window.stack->widget(0), window.start_page);
    QCOMPARE(window.stack->widget(1), window.tabs);
    QCOMPARE(window.stack->currentIndex(), 0);
    QVERIFY(window.tabs->documentMode());
    QVERIFY(window.tabs->isMovable());
    QVERIFY(window.tabs->tabsClosable());
    QCOMPARE(window.tabs->count(), 0);
    QCOMPARE(window.current_tab(), nullptr);
    QCOMPARE(window.state, AppState::defaults());
    for (QLabel *label : { window.lbl_file, window.lbl_pos, window.lbl_dirty }) {
        QVERIFY(label->text().isEmpty());
    }
    QVERIFY(!window.styleSheet().isEmpty());
    // Nothing is written at start-up.
    QVERIFY(!QFile::exists(SETTINGS_FILE()));

    // The window is not shown in this test, so the sizes below must already be set by the
    // constructors and not by a layout on screen.
    StartPage *page = window.start_page;
    QCOMPARE(page->rail->objectName(), QStringLiteral("Rail"));
    QCOMPARE(page->rail->width(), 260);
    for (QToolButton *card : { page->btn_new, page->btn_folder }) {
        QCOMPARE(card->objectName(), QStringLiteral("StartCard"));
        QCOMPARE(card->size(), QSize(250, 175));
        QCOMPARE(card->iconSize(), QSize(64, 64));
        QCOMPARE(card->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    QCOMPARE(page->btn_new->text(), QStringLiteral("New File"));
    QCOMPARE(page->btn_folder->text(), QStringLiteral("Open Folder"));
}

void TestWindow::start_title_with_and_without_image()
{
    // The test runs in the build folder, where there is no assets folder.
    {
        StartPage page;
        QCOMPARE(page.title->objectName(), QStringLiteral("StartTitle"));
        QCOMPARE(page.title->text(), QStringLiteral("Quillo"));
        QVERIFY(page.title->pixmap().isNull());
    }
    // The current directory belongs to the whole process. It is put back right after the
    // constructor, before a failing check can return and leave it changed for the other tests.
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral(QUILLO_SOURCE_DIR)));
    StartPage page(QStringLiteral("Ignored"));
    QDir::setCurrent(old_dir);
    QCOMPARE(page.title->objectName(), QStringLiteral("StartImage"));
    // The image must fit a box of 720 by 260 and touch at least one limit: 720 by 200 passes, 700
    // by 200 does not.
    const QSize shown = page.title->pixmap().size();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.width() <= 720 && shown.height() <= 260);
    QVERIFY(shown.width() == 720 || shown.height() == 260);
}

void TestWindow::new_file_tabs()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.start_page->btn_new, Qt::LeftButton);
    // The first click has already switched to the tabs page, so the card is hidden by now; QTest
    // hands the event to the widget itself, and a new tab must still come.
    QTest::mouseClick(window.start_page->btn_new, Qt::LeftButton);
    window.act_new->trigger();
    QCOMPARE(window.stack->currentIndex(), 1);
    QCOMPARE(window.tabs->count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(window.tabs->tabText(i), QStringLiteral("Untitled"));
    }
    DocumentTab *tab = window.current_tab();
    QCOMPARE(window.tabs->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), tab->editor);
    QTest::keyClicks(tab->editor, QStringLiteral("hi"));
    // The mark belongs to one tab: typing in the third changes its title and leaves the second's
    // alone.
    QCOMPARE(window.tabs->tabText(2), QStringLiteral("Untitled \u2022"));
    QCOMPARE(window.tabs->tabText(1), QStringLiteral("Untitled"));
}

void TestWindow::home_keeps_tabs()
{
    MainWindow window;
    for (int i = 0; i < 3; ++i) {
        window.on_start_new_file();
    }
    // Going home only changes the page. The three tabs stay open, and the next click appends a
    // fourth at index 3 instead of reusing one.
    window.show_start();
    QCOMPARE(window.stack->currentIndex(), 0);
    QCOMPARE(window.tabs->count(), 3);
    QTest::mouseClick(window.start_page->btn_new, Qt::LeftButton);
    QCOMPARE(window.stack->currentIndex(), 1);
    QCOMPARE(window.tabs->count(), 4);
    QCOMPARE(window.tabs->currentIndex(), 3);
}

void TestWindow::open_folder_card_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("cancelled") << false;
    QTest::newRow("accepted") << true;
}

void TestWindow::open_folder_card()
{
    QFETCH(bool, accept);
    QTemporaryDir folder;
    MainWindow window;
    window.show();
    auto seen = modal::choose_file(accept ? folder.path() : QString());
    QTest::mouseClick(window.start_page->btn_folder, Qt::LeftButton);
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Open Folder"));
    QCOMPARE(seen->directory, home_folder());
    if (!accept) {
        QCOMPARE(window.stack->currentIndex(), 0);
        QCOMPARE(window.tabs->count(), 0);
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
        return;
    }
    QCOMPARE(window.stack->currentIndex(), 1);
    QCOMPARE(window.tabs->count(), 1);
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("Untitled"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Opened folder: ") + folder.path());
    // The message lasts four seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().isEmpty(), 6000);
}

void TestWindow::settings_reach_new_tabs()
{
    QFile file(SETTINGS_FILE());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"word_wrap": false, "font_family": "DejaVu Sans Mono", "font_size": 17})");
    // Flushes the buffered text; the window takes its settings at construction, so they must be on
    // disk by then.
    file.close();
    MainWindow window;
    window.on_start_new_file();
    const QPlainTextEdit *editor = window.current_tab()->editor;
    QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(editor->font().family(), QStringLiteral("DejaVu Sans Mono"));
    // In the window the theme's 13px takes precedence over the size; a bare tab shows what the
    // tab itself set.
    const DocumentTab bare(window.state);
    QCOMPARE(bare.editor->font().pointSize(), 17);
}

void TestWindow::resource_base_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed tree") << true;
    QTest::newRow("not installed") << false;
}

void TestWindow::resource_base()
{
    QFETCH(bool, installed);
    QTemporaryDir prefix;
    QTemporaryDir work;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    if (installed) {
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/quillo/assets")));
    }
    // PREFIX/bin leads to PREFIX/share/quillo when an assets folder exists there; otherwise the
    // working folder is the base.
    const QString base = resource_base_dir(prefix.filePath(QStringLiteral("bin")), work.path());
    QCOMPARE(base, installed ? prefix.filePath(QStringLiteral("share/quillo")) : work.path());

    // A relative working directory is made absolute.
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    // The dot has to be resolved while `work` is the current directory. The comparison waits until
    // the old one is back, since a failed QCOMPARE returns at once.
    const QString relative = resource_base_dir(QString(), QStringLiteral("."));
    QDir::setCurrent(old_dir);
    QCOMPARE(relative, work.path());
}

void TestWindow::icon_file_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the program's icon, 7 sizes") << QStringLiteral(QUILLO_SOURCE_DIR "/assets/quillo.ico");
    QTest::newRow("a png") << QStringLiteral(QUILLO_SOURCE_DIR "/assets/quillo-boot.png");
    QTest::newRow("missing file") << QStringLiteral(QUILLO_SOURCE_DIR "/assets/no-such-icon.ico");
    QTest::newRow("not an image") << QStringLiteral(QUILLO_SOURCE_DIR "/README.md");
    QTest::newRow("a folder") << QStringLiteral(QUILLO_SOURCE_DIR "/assets");
}

// The icon shows what the toolkit's own QIcon(path) shows, and a second load is the very same
// images, which is what lets the main window skip setting the application's icon again.
void TestWindow::icon_file()
{
    QFETCH(QString, path);
    const QIcon first = icon_from_file(path);
    const QList<QSize> sizes = QIcon(path).availableSizes();
    QCOMPARE(first.availableSizes(), sizes);
    for (const QSize &size : sizes) {
        QCOMPARE(first.pixmap(size).toImage(), QIcon(path).pixmap(size).toImage());
    }
    // An icon without images does not count as the same as a second load of its own path, so the
    // unreadable rows expect false here.
    QCOMPARE(same_images(icon_from_file(path), first), !sizes.isEmpty());
    // The toolkit's own icon shows equal pixels but holds images of its own, so same_images has to
    // compare identity and not looks.
    QVERIFY(!same_images(QIcon(path), first));
}

void TestWindow::icon_file_read_again_when_changed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.ico"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/assets/quillo.ico"), path));
    const QIcon before = icon_from_file(path);
    QCOMPARE(before.availableSizes().size(), 7);

    // The same name, another picture: a png with one size.
    QVERIFY(QFile::remove(path));
    // QFile::copy does not overwrite, which is why the old file is removed first.
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/assets/quillo-boot.png"), path));
    const QIcon after = icon_from_file(path);
    // Icons remembered by path alone would still give the seven old sizes here.
    QCOMPARE(after.availableSizes(), QIcon(path).availableSizes());
    QVERIFY(!same_images(before, after));
}

// Widgets need a QApplication, so the guiless main of the settings tests would not do here.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
