// Opening documents through the window: progress, held input, cancel, closing meanwhile, and files
// that cannot be opened.
#include "app/mainwindow.h"
#include "documents/document_tab.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/ui.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Every tab the window makes from now on reads its document one byte at a time, so that opening the
// test document lasts long enough to act while it runs.
void make_opens_slow(MainWindow &window)
{
    QObject::connect(window.tabs, &QTabWidget::currentChanged, &window, [&window] {
        if (DocumentTab *tab = window.current_tab()) {
            tab->piece_size = 1;
        }
    });
}

QProgressBar *progress_bar(MainWindow &window)
{
    QProgressBar *bar = window.statusBar()->findChild<QProgressBar *>();
    return bar && bar->isVisible() ? bar : nullptr;
}

// Runs `act` once, as soon as the window shows an open in progress.
void once_opening(MainWindow &window, const std::function<void()> &act)
{
    auto *timer = new QTimer(&window);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &window, act] {
        if (progress_bar(window)) {
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start();
}

[[nodiscard]] bool open_with_chooser(MainWindow &window, const QString &path)
{
    auto seen = modal::choose_file(path);
    window.act_open->trigger();
    return seen->seen;
}

// A first tab with unsaved text, which must come through whatever happens to the next open.
DocumentTab *unsaved_tab(MainWindow &window)
{
    window.act_new->trigger();
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("unsaved"));
    return window.current_tab();
}

} // namespace

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestOpen : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void progress_while_opening();
    void input_waits_for_the_open();
    void cancel_data();
    void cancel();
    void close_while_opening();
    void refused_files_data();
    void refused_files();

private:
    QTemporaryDir home;
    QString big; // a document that takes a while to open a byte at a time
    QByteArray big_bytes;
};

void TestOpen::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    big = home.filePath(QStringLiteral("big.txt"));
    for (int i = 0; i < 25000; ++i) {
        big_bytes += "line " + QByteArray::number(i) + " of a big caf\xC3\xA9 log\n";
    }
    QVERIFY(write_bytes(big, big_bytes));
}

void TestOpen::progress_while_opening()
{
    MainWindow window;
    window.show();
    make_opens_slow(window);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start(10);

    bool seen = false;
    int ticks_at_start = 0;
    once_opening(window, [&] {
        seen = true;
        ticks_at_start = ticks;
        QProgressBar *bar = progress_bar(window);
        QVERIFY(bar->value() >= 0 && bar->value() <= 100);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Opening big.txt\u2026"));
        // The message covers the path, as temporary messages do; the labels keep what they showed
        // for the new tab.
        QVERIFY(window.lbl_file->isHidden());
        QCOMPARE(window.lbl_file->text(), QStringLiteral("Untitled"));
        QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 1, Col 1"));
        QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    });
    QVERIFY(open_with_chooser(window, big));
    QVERIFY(seen);
    // Timers kept running while the document came in.
    QVERIFY(ticks > ticks_at_start);

    DocumentTab *tab = window.current_tab();
    QCOMPARE(tab->text().toUtf8(), big_bytes);
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("big.txt"));
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 1, Col 1"));
    QVERIFY(!tab->editor->document()->isUndoAvailable());
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
    QVERIFY(!progress_bar(window));
    QVERIFY(window.lbl_file->isVisible());
    QTRY_VERIFY(!window.statusBar()->findChild<QProgressBar *>());
}

void TestOpen::input_waits_for_the_open()
{
    MainWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    unsaved_tab(window);
    make_opens_slow(window);

    const auto click_file_menu = [&window] {
        QMenuBar *bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().constFirst()).center());
    };
    once_opening(window, [&] {
        // The file chooser had the focus; the window has it back while the document comes in.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClicks(window.current_tab()->editor, QStringLiteral("typed"));
        QTest::mouseClick(close_button(window.tabs, 0), Qt::LeftButton);
        QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::New).value(0));
        click_file_menu();
        QVERIFY(!QApplication::activePopupWidget());
    });
    QVERIFY(open_with_chooser(window, big));
    QCOMPARE(window.current_tab()->text().toUtf8(), big_bytes);
    QVERIFY(!window.current_tab()->is_dirty());
    QCOMPARE(window.tabs->count(), 2);
    QVERIFY(!QApplication::activePopupWidget());

    // The same input once the open is over does reach the window.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::New).value(0));
    QCOMPARE(window.tabs->count(), 3);
    click_file_menu();
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

void TestOpen::cancel_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("escape") << true;
    QTest::newRow("cancel button") << false;
}

void TestOpen::cancel()
{
    QFETCH(bool, escape);
    QFile::remove(SETTINGS_FILE());
    MainWindow window;
    window.show();
    DocumentTab *first = unsaved_tab(window);
    make_opens_slow(window);
    // No message comes; should one come, it is counted and dismissed.
    int boxes = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->reject();
        }
    });
    watch.start(5);
    once_opening(window, [&] {
        if (escape) {
            QTest::keyClick(window.current_tab()->editor, Qt::Key_Escape);
        } else {
            QToolButton *button = window.statusBar()->findChild<QToolButton *>();
            QVERIFY(button && button->isVisible());
            QCOMPARE(button->text(), QStringLiteral("Cancel"));
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    QVERIFY(open_with_chooser(window, big));

    // Like a failed open, without a message: the new tab stays, empty, and nothing is remembered.
    QCOMPARE(boxes, 0);
    QCOMPARE(window.tabs->count(), 2);
    DocumentTab *tab = window.current_tab();
    QVERIFY(!tab->path);
    QVERIFY(tab->text().isEmpty());
    QVERIFY(!tab->is_dirty());
    QCOMPARE(window.tabs->tabText(1), QStringLiteral("Untitled"));
    QCOMPARE(window.lbl_file->text(), QStringLiteral("Untitled"));
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
    QVERIFY(!progress_bar(window));
    QVERIFY(!QFile::exists(SETTINGS_FILE()));
    QCOMPARE(first->text(), QStringLiteral("unsaved"));
    QVERIFY(first->is_dirty());

    // The tab works as any new tab does.
    QTest::keyClicks(tab->editor, QStringLiteral("after"));
    QCOMPARE(tab->text(), QStringLiteral("after"));
}

void TestOpen::close_while_opening()
{
    // Closing the window while a document opens ends the open, then closes the usual way: asked
    // about the other unsaved tab, never about the half-read document.
    auto window = std::make_unique<MainWindow>();
    window->show();
    unsaved_tab(*window);
    make_opens_slow(*window);
    auto question = modal::answer_box(QMessageBox::No);
    bool close_ignored = false;
    once_opening(*window, [&] {
        window->close();
        close_ignored = window->isVisible();
    });
    QVERIFY(open_with_chooser(*window, big));
    QVERIFY(close_ignored);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(question->seen);
    QCOMPARE(question->text, QStringLiteral("Save changes to Untitled?"));
    auto *opened = qobject_cast<DocumentTab *>(window->tabs->widget(1));
    QVERIFY(opened->text().isEmpty());
    QVERIFY(!opened->path);
    QVERIFY(QFile::exists(SETTINGS_FILE()));
}

void TestOpen::refused_files_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << QStringLiteral("fifo")
                                << QStringLiteral("It is not a regular file (a named pipe).");
    QTest::newRow("character device")
        << QStringLiteral("device") << QStringLiteral("It is not a regular file (a character device).");
    // Larger than memory and than the editor can hold: refused before a byte is read.
    QTest::newRow("64 GB sparse file") << QStringLiteral("sparse") << QStringLiteral("The file is 64.0 GB");
}

void TestOpen::refused_files()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("special"));
    std::atomic<bool> done { false };
    std::thread unblock;
    if (kind == QStringLiteral("fifo")) {
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // Should opening ever block on the pipe, this writer comes along after a while and lets it
        // go on, and the test fails instead of hanging.
        unblock = std::thread([&done, name = QFile::encodeName(path)] {
            for (int i = 0; i < 1000 && !done; ++i) {
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                usleep(10000);
            }
        });
    } else if (kind == QStringLiteral("device")) {
        path = QStringLiteral("/dev/zero");
    } else {
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        if (!sparse.resize(qint64(64) << 30)) {
            QSKIP("this file system cannot hold a sparse 64 GB file");
        }
    }

    MainWindow window;
    window.show();
    DocumentTab *first = unsaved_tab(window);
    auto box = modal::answer_box(QMessageBox::Ok);
    QVERIFY(open_with_chooser(window, path));
    done = true;
    if (unblock.joinable()) {
        unblock.join();
    }
    QVERIFY(box->seen);
    QCOMPARE(box->title, QStringLiteral("Open failed"));
    QVERIFY2(box->text.contains(reason), qPrintable(box->text));
    QCOMPARE(window.tabs->count(), 2);
    QVERIFY(window.current_tab()->text().isEmpty());
    QVERIFY(!window.current_tab()->path);
    QCOMPARE(first->text(), QStringLiteral("unsaved"));
    QVERIFY(first->is_dirty());
}

QTEST_MAIN(TestOpen)
#include "tst_open.moc"
