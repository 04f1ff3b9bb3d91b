// Opening documents through the window: the window stays usable while a document comes in, progress
// per tab, cancel, closing meanwhile, files that change while they are read, and files that cannot be
// opened.
#include "app/mainwindow.h"
#include "documents/document_tab.h"
#include "documents/editor/plain_editor.h"
#include "documents/jobs/document_loader.h"
#include "support/files.h"
#include "support/fonts.h"
#include "support/home.h"
#include "support/modal.h"
#include "support/system.h"
#include "support/ui.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Every tab the window makes from now on reads its document one byte at a time, so that opening the
// test document lasts long enough to act while it runs.
void make_opens_slow(MainWindow &window)
{
    QObject::connect(window.tabs, &QTabWidget::currentChanged, &window, [&window] {
        if (DocumentTab *tab = window.current_tab(); tab && !tab->is_loading()) {
            tab->piece_size = 1;
        }
    });
}

QProgressBar *progress_bar(MainWindow &window)
{
    auto *bar = window.statusBar()->findChild<QProgressBar *>();
    return bar && bar->isVisible() ? bar : nullptr;
}

QToolButton *cancel_button(MainWindow &window)
{
    auto *button = window.statusBar()->findChild<QToolButton *>();
    return button && button->isVisible() ? button : nullptr;
}

// The timer that steps `tab`'s open. Stopped, the open holds where it is while the window goes on as
// usual; started again, the open goes on. The tests hold an open to act on it at a known point,
// whatever the speed of the machine.
QTimer *steps_of(const DocumentTab *tab) { return tab->findChild<QTimer *>(QStringLiteral("job steps")); }

// Lets `tab`'s open go on until `reached()`, then holds it there; false if the open ended first.
template <typename Predicate> [[nodiscard]] bool open_until(DocumentTab *tab, Predicate reached)
{
    steps_of(tab)->start();
    static_cast<void>(wait_until([&] { return !tab->is_loading() || reached(); }));
    if (!tab->is_loading()) {
        return false;
    }
    steps_of(tab)->stop();
    return reached();
}

// Holds the open of the current tab once the status bar shows its progress (0.3 s into it).
[[nodiscard]] bool hold_at_progress(MainWindow &window)
{
    DocumentTab *tab = window.current_tab();
    steps_of(tab)->stop();
    QTest::qWait(350);
    return open_until(tab, [&window] { return progress_bar(window) != nullptr; });
}

// Starts opening `path` with "Open…" and its chooser; the open goes on after this returns.
[[nodiscard]] bool start_open(MainWindow &window, const QString &path)
{
    auto seen = modal::choose_file(path);
    window.act_open->trigger();
    return seen->seen;
}

// The window, shown and active, so that input through the window system reaches it.
[[nodiscard]] bool activate(MainWindow &window)
{
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// A click as a person makes it: through the window system to the window, at `widget`'s centre (or
// at `at` in it), found by the window itself, not sent to the widget.
void click(MainWindow &window, QWidget *widget, QPoint at = {})
{
    const QPoint local = at.isNull() ? widget->rect().center() : at;
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, local));
}

// Keys through the window system, to the widget that has the focus.
void type(MainWindow &window, const QString &text)
{
    for (const QChar c : text) {
        QTest::keyClick(window.windowHandle(), c.toLatin1());
    }
}

void press(MainWindow &window, QKeySequence::StandardKey key)
{
    QTest::keySequence(window.windowHandle(), QKeySequence::keyBindings(key).value(0));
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
    void window_usable_while_opening();
    void two_opens_each_their_own();
    void cancel_data();
    void cancel();
    void quit_while_opening();
    void changed_while_read_data();
    void changed_while_read();
    void long_line();
    void first_text_waits_for_its_fonts();
    void pseudo_file();
    void refused_files_data();
    void refused_files();
    void memory_shared_by_opens();
    void quit_while_opening_cancelled();
    void paste_cancelled_by_click();

private:
    QTemporaryDir home;
    QString big; // a document that takes a while to open a byte at a time
    QByteArray big_bytes;
};

void TestOpen::initTestCase()
{
    QVERIFY(home.isValid());
    use_test_home(home.path());
    add_test_fonts();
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
    QVERIFY(start_open(window, big));
    DocumentTab *tab = window.current_tab();
    QVERIFY(tab->is_loading());
    // Named after its file from the start, before any text; text from the first piece on, which is
    // read once the command that opened the file has ended.
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("big.txt"));
    QVERIFY(tab->text().isEmpty());
    QVERIFY(open_until(tab, [tab] { return !tab->text().isEmpty(); }));
    QVERIFY(hold_at_progress(window));
    const int first = progress_bar(window)->value();
    QVERIFY(first >= 0 && first <= 100);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Opening big.txt\u2026"));
    // The message covers the path; the labels show the tab.
    QVERIFY(window.lbl_file->isHidden());
    QCOMPARE(window.lbl_file->text(), big);
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    QVERIFY(open_until(tab, [&window, first] { return progress_bar(window)->value() > first; }));

    steps_of(tab)->start();
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(tab->text().toUtf8(), big_bytes);
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("big.txt"));
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    QCOMPARE(window.lbl_pos->text(), QStringLiteral("Ln 1, Col 1"));
    QVERIFY(!tab->editor->isReadOnly());
    QVERIFY(!tab->editor->document()->isUndoAvailable());
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
    QVERIFY(!progress_bar(window));
    QVERIFY(window.lbl_file->isVisible());
    QCOMPARE(
        window.state.recent_files.value(0), QDir::toNativeSeparators(QFileInfo(big).canonicalFilePath()));
}

void TestOpen::window_usable_while_opening()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(write_bytes(notes, "notes"));
    MainWindow window;
    window.show();
    QVERIFY(start_open(window, notes));
    QVERIFY(wait_for_opens(window.tabs));
    DocumentTab *other = window.current_tab();
    make_opens_slow(window);
    QVERIFY(start_open(window, big));
    DocumentTab *loading = window.current_tab();
    QVERIFY(hold_at_progress(window));
    // More than a page of it, to scroll.
    QVERIFY(open_until(loading, [loading] { return loading->load_done() > 20000; }));
    QVERIFY(activate(window));

    // The document that is opening can be scrolled, but not changed or saved; the status bar says so.
    const auto still_opening = [&window] {
        return window.statusBar()->currentMessage().startsWith(
            QStringLiteral("\u201cbig.txt\u201d is still opening"));
    };
    loading->editor->setFocus();
    QScrollBar *scroll = loading->editor->verticalScrollBar();
    const int top = scroll->value();
    QTest::keyClick(window.windowHandle(), Qt::Key_PageDown);
    QVERIFY(scroll->value() > top);
    const QString shown = loading->text().left(100);
    type(window, QStringLiteral("x"));
    QVERIFY(still_opening());
    window.statusBar()->clearMessage();
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Opening big.txt\u2026"));
    for (const auto key : { QKeySequence::Paste, QKeySequence::Save }) {
        press(window, key);
        QVERIFY(still_opening());
        window.statusBar()->clearMessage();
    }
    QVERIFY(loading->text().startsWith(shown));
    QVERIFY(!loading->is_dirty());

    // Another tab: selected with a click, typed in, saved with its shortcut.
    QTabBar *bar = window.tabs->tabBar();
    click(window, bar, bar->tabRect(0).center());
    QCOMPARE(window.current_tab(), other);
    QVERIFY(!progress_bar(window));
    QCOMPARE(window.lbl_file->text(), notes);
    other->editor->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    type(window, QStringLiteral(" more"));
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("notes.txt \u2022"));
    press(window, QKeySequence::Save);
    QCOMPARE(read_bytes(notes), QByteArray("notes more"));
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("notes.txt"));

    // A new tab with its shortcut, closed with its close button; the menus open.
    press(window, QKeySequence::New);
    QCOMPARE(window.tabs->count(), 3);
    click(window, close_button(window.tabs, 2));
    QCOMPARE(window.tabs->count(), 2);
    QMenuBar *menus = window.menuBar();
    click(window, menus, menus->actionGeometry(menus->actions().constFirst()).center());
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);

    QVERIFY(loading->is_loading());
    click(window, bar, bar->tabRect(1).center());
    QVERIFY(progress_bar(window));
    steps_of(loading)->start();
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(loading->text().toUtf8(), big_bytes);
    QVERIFY(!loading->editor->isReadOnly());
}

void TestOpen::two_opens_each_their_own()
{
    const QString second = home.filePath(QStringLiteral("second.txt"));
    QVERIFY(write_bytes(second, big_bytes.left(big_bytes.size() / 2)));
    MainWindow window;
    window.show();
    make_opens_slow(window);
    QVERIFY(start_open(window, big));
    auto *first = qobject_cast<DocumentTab *>(window.tabs->widget(0));
    QVERIFY(hold_at_progress(window));
    QVERIFY(start_open(window, second));
    QCOMPARE(window.tabs->count(), 2);
    auto *other = qobject_cast<DocumentTab *>(window.tabs->widget(1));
    QVERIFY(hold_at_progress(window));
    QVERIFY(first->is_loading() && other->is_loading());
    // Opening a document that is opening goes to its tab.
    QVERIFY(start_open(window, big));
    QCOMPARE(window.tabs->count(), 2);
    QCOMPARE(window.current_tab(), first);
    // Each tab shows its own progress, and "Cancel" ends the one shown only.
    const auto share = [](const DocumentTab *tab) { return int(tab->load_done() * 100 / tab->load_total()); };
    QVERIFY(open_until(other, [&] { return share(other) > share(first); }));
    QList<int> shown;
    for (DocumentTab *tab : { first, other }) {
        window.tabs->setCurrentWidget(tab);
        shown << progress_bar(window)->value();
        QCOMPARE(shown.constLast(), share(tab));
        QCOMPARE(window.statusBar()->currentMessage(),
            QStringLiteral("Opening %1\u2026").arg(QFileInfo(tab->loading_path()).fileName()));
    }
    QVERIFY(shown[0] < shown[1]);
    click(window, cancel_button(window));
    QVERIFY(!other->is_loading());
    QVERIFY(other->text().isEmpty());
    QVERIFY(!progress_bar(window));
    QVERIFY(first->is_loading());
    window.tabs->setCurrentWidget(first);
    QVERIFY(progress_bar(window));
}

void TestOpen::cancel_data()
{
    QTest::addColumn<QString>("how");
    // Whether the open is cancelled before it read its first piece, on the turn of the event loop
    // after the command, or once its progress shows.
    QTest::addColumn<bool>("at_once");
    QTest::newRow("escape") << QStringLiteral("escape") << false;
    QTest::newRow("cancel button") << QStringLiteral("button") << false;
    QTest::newRow("closing the tab") << QStringLiteral("close") << false;
    QTest::newRow("escape before the first piece") << QStringLiteral("escape") << true;
    QTest::newRow("closing the tab before the first piece") << QStringLiteral("close") << true;
}

void TestOpen::cancel()
{
    QFETCH(QString, how);
    QFETCH(bool, at_once);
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
    QVERIFY(start_open(window, big));
    if (at_once) {
        steps_of(window.current_tab())->stop();
        QVERIFY(window.current_tab()->text().isEmpty());
    } else {
        QVERIFY(hold_at_progress(window));
    }
    QVERIFY(activate(window));
    const QPointer<DocumentTab> tab = window.current_tab();
    QVERIFY(tab->is_loading());
    if (how == QStringLiteral("escape")) {
        tab->editor->setFocus();
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    } else if (how == QStringLiteral("button")) {
        QCOMPARE(cancel_button(window)->text(), QStringLiteral("Cancel"));
        click(window, cancel_button(window));
    } else {
        click(window, close_button(window.tabs, 1));
    }
    // At once, and nothing is asked.
    QVERIFY(!tab || !tab->is_loading());
    QCOMPARE(boxes, 0);
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
    QVERIFY(!progress_bar(window));
    QVERIFY(!QFile::exists(SETTINGS_FILE()));
    QCOMPARE(first->text(), QStringLiteral("unsaved"));
    QVERIFY(first->is_dirty());
    if (how == QStringLiteral("close")) {
        QCOMPARE(window.tabs->count(), 1);
        QTRY_VERIFY(!tab);
        return;
    }
    // Like a failed open, without a message: the new tab stays, empty, and nothing is remembered.
    QCOMPARE(window.tabs->count(), 2);
    QVERIFY(!tab->path);
    QVERIFY(tab->text().isEmpty());
    QVERIFY(!tab->is_dirty());
    QCOMPARE(window.tabs->tabText(1), QStringLiteral("Untitled"));
    QCOMPARE(window.lbl_file->text(), QStringLiteral("Untitled"));
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    // The tab works as any new tab does.
    QTest::keyClicks(tab->editor, QStringLiteral("after"));
    QCOMPARE(tab->text(), QStringLiteral("after"));
}

void TestOpen::quit_while_opening()
{
    // "Quit" while a document opens ends the open and closes the usual way: asked about the other
    // unsaved tab, never about the half-read document.
    QFile::remove(SETTINGS_FILE());
    MainWindow window;
    window.show();
    unsaved_tab(window);
    make_opens_slow(window);
    QVERIFY(start_open(window, big));
    QVERIFY(hold_at_progress(window));
    DocumentTab *opening = window.current_tab();
    auto question = modal::answer_box(QMessageBox::No);
    window.act_quit->trigger();
    QVERIFY(question->seen);
    QCOMPARE(question->text, QStringLiteral("Save changes to Untitled?"));
    QVERIFY(!window.isVisible());
    QVERIFY(!opening->is_loading());
    QVERIFY(opening->text().isEmpty());
    QVERIFY(!opening->path);
    QVERIFY(QFile::exists(SETTINGS_FILE()));
}

void TestOpen::changed_while_read_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("opens");
    QTest::newRow("truncated") << QStringLiteral("truncate") << false;
    QTest::newRow("rewritten, same size") << QStringLiteral("rewrite") << false;
#ifndef Q_OS_WIN
    // Windows refuses another program the rename over a file that a program holds open.
    QTest::newRow("replaced by a rename") << QStringLiteral("replace") << false;
#endif
    QTest::newRow("removed") << QStringLiteral("remove") << false;
    QTest::newRow("appended to") << QStringLiteral("append") << true;
}

void TestOpen::changed_while_read()
{
    QFETCH(QString, change);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("moving.log"));
    // Long enough to change while it is read a byte at a time.
    const QByteArray original = big_bytes.left(30000);
    QVERIFY(write_bytes(path, original));
    MainWindow window;
    window.show();
    make_opens_slow(window);
    // Every message box is noted and answered (a watch that ends with the test).
    QStringList boxes;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle() + u'|' + box->text();
            box->accept();
        }
    });
    watch.start(5);
    QVERIFY(start_open(window, path));
    DocumentTab *tab = window.current_tab();
    QVERIFY(open_until(tab, [tab] { return tab->load_done() > 100; }));

    QFile file(path);
    if (change == QStringLiteral("truncate")) {
        QVERIFY(file.resize(original.size() / 2));
    } else if (change == QStringLiteral("rewrite")) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(QByteArray(original.size(), 'x')) == original.size());
        file.close();
    } else if (change == QStringLiteral("replace")) {
        const QString other = dir.filePath(QStringLiteral("other"));
        QVERIFY(write_bytes(other, original));
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    } else if (change == QStringLiteral("remove")) {
        QVERIFY(file.remove());
        // A file that a program holds open keeps its name on Windows until it is closed (unless the file
        // system removes names at once, as NTFS does since Windows 10): the file read is still the one
        // named, whole.
        if (QFileInfo::exists(path)) {
            steps_of(tab)->start();
            QVERIFY(wait_for_opens(window.tabs));
            QCOMPARE(tab->text().toUtf8(), original);
            QVERIFY(boxes.isEmpty());
            return;
        }
    } else {
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("appended\n") > 0);
        file.close();
    }
    steps_of(tab)->start();
    QVERIFY(wait_for_opens(window.tabs));
    if (opens) {
        QCOMPARE(tab->text().toUtf8(), original + "appended\n");
        QCOMPARE(tab->path, std::optional<QString>(path));
        QVERIFY(boxes.isEmpty());
        return;
    }
    QTRY_COMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Open failed|")), qPrintable(boxes.first()));
    QVERIFY2(boxes.first().contains(QStringLiteral("It changed while it was being read")),
        qPrintable(boxes.first()));
    QVERIFY(tab->text().isEmpty());
    QVERIFY(!tab->path);
    QVERIFY(!tab->is_dirty());
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("Untitled"));
}

void TestOpen::long_line()
{
    // One line of several megabytes: the reading moves on piece by piece, with progress, and can be
    // cancelled in the middle of the line.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("line.txt"));
    constexpr qint64 size = qint64(8) * 1024 * 1024;
    QVERIFY(write_bytes(path, QByteArray(size, 'w')));
    AppState state;
    DocumentTab tab(state);
    tab.piece_size = 1;
    QList<qint64> seen;
    connect(&tab, &DocumentTab::load_progress, &tab, [&seen, &tab](qint64 done, qint64 total) {
        QCOMPARE(total, size);
        seen << done;
        if (seen.size() == 3) {
            tab.cancel_load();
        }
    });
    const IoResult result = load_and_wait(tab, path);
    QVERIFY(result.cancelled);
    QCOMPARE(seen.size(), 3);
    QVERIFY(seen[0] < seen[1] && seen[1] < seen[2] && seen[2] < size);
    QVERIFY(tab.text().isEmpty());
}

void TestOpen::first_text_waits_for_its_fonts()
{
    // Text that falls back to other fonts goes in once they are loaded: nothing lays it out before (the
    // cursor's focus, an input method's question), where a font would load in the middle of an event.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cjk.log"));
    QVERIFY(write_bytes(path, "\xE6\x97\xA5\xE5\xBF\x97 \xF0\x9F\x98\x80 started\n" + big_bytes));
    AppState state;
    DocumentTab tab(state);
    tab.resize(480, 320);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    const auto *editor = static_cast<PlainEditor *>(tab.editor);
    bool waited = false;
    bool text_before_fonts = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &tab, [&] {
        const bool empty = editor->document()->isEmpty();
        waited |= empty && editor->waiting_for_fonts();
        text_before_fonts |= !empty && editor->waiting_for_fonts();
    });
    watch.start();
    QVERIFY(load_and_wait(tab, path).ok);
    QVERIFY(waited);
    QVERIFY(!text_before_fonts);
    QCOMPARE(
        tab.text(), QString::fromUtf8("\xE6\x97\xA5\xE5\xBF\x97 \xF0\x9F\x98\x80 started\n" + big_bytes));
}

void TestOpen::pseudo_file()
{
    // A file that reports a size of 0, as the system's pseudo-files do, is read to its end.
    const QString path = QStringLiteral("/proc/filesystems");
    if (!QFileInfo::exists(path) || QFileInfo(path).size() != 0) {
        QSKIP("no pseudo-file of size 0 here");
    }
    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, path).ok);
    QVERIFY(!tab.text().isEmpty());
    QCOMPARE(tab.text().toUtf8(), read_bytes(path));
}

void TestOpen::refused_files_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << QStringLiteral("fifo")
                                << QStringLiteral("It is not a regular file (a named pipe).");
    QTest::newRow("character device")
        << QStringLiteral("device") << QStringLiteral("It is not a regular file (a character device).");
    // Larger than memory and than the editor can hold: refused before a byte is read. 4 EB (as tmpfs
    // holds it) is refused by the same words, its size reckoned with nowhere.
    QTest::newRow("64 GB sparse file")
        << QStringLiteral("sparse 64G") << QStringLiteral("The file is 64.0 GB; the editor holds at most");
    QTest::newRow("4 EB sparse file")
        << QStringLiteral("sparse 4E") << QStringLiteral("The file is 4.0 EB; the editor holds at most");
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
#ifdef Q_OS_WIN
    // A pipe that waits for its client, and NUL.
    std::unique_ptr<NamedPipe> pipe;
    if (kind == QStringLiteral("fifo")) {
        pipe = std::make_unique<NamedPipe>(QFileInfo(dir.path()).fileName());
        QVERIFY(pipe->made());
        path = pipe->path;
    } else if (kind == QStringLiteral("device")) {
        path = QStringLiteral("\\\\.\\NUL");
    }
    if (pipe || kind == QStringLiteral("device")) {
        // No file chooser shows a pipe or a device: the tab is asked to open it, as the recent list or
        // a command line would.
        AppState state;
        DocumentTab tab(state);
        const IoResult result = load_and_wait(tab, path, 30000);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QVERIFY(tab.text().isEmpty() && !tab.path);
        return;
    }
    {
#else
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
#endif
        const qint64 size = kind.endsWith(u'E') ? qint64(4) << 60 : qint64(64) << 30;
#ifndef Q_OS_WIN
        // Only some file systems take a file of exabytes: tmpfs does.
        if (kind.endsWith(u'E') && QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
            path = QStringLiteral("/dev/shm/quillo-test-%1-sparse").arg(QCoreApplication::applicationPid());
        }
#endif
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        const bool made = sparse.resize(size);
        sparse.close();
        if (!made) {
            QFile::remove(path);
            QSKIP("no file system here holds such a sparse file");
        }
    }
    const auto remove_file = qScopeGuard([&path, &dir] {
        if (!path.startsWith(dir.path()) && path.startsWith(QStringLiteral("/dev/shm/"))) {
            QFile::remove(path);
        }
    });

    MainWindow window;
    window.show();
    DocumentTab *first = unsaved_tab(window);
    auto box = modal::answer_box(QMessageBox::Ok);
    QVERIFY(start_open(window, path));
    done = true;
    if (unblock.joinable()) {
        unblock.join();
    }
    // Refused at once: the box came before the command returned.
    QVERIFY(box->seen);
    QCOMPARE(box->title, QStringLiteral("Open failed"));
    QVERIFY2(box->text.contains(reason), qPrintable(box->text));
    QCOMPARE(window.tabs->count(), 2);
    QVERIFY(!window.current_tab()->is_loading());
    QVERIFY(window.current_tab()->text().isEmpty());
    QVERIFY(!window.current_tab()->path);
    QCOMPARE(first->text(), QStringLiteral("unsaved"));
    QVERIFY(first->is_dirty());
}

#ifndef Q_OS_WIN
namespace {

// A memory cgroup of its own under this process's, holding at most `limit` bytes: in the cgroup v1
// memory hierarchy, or in the v2 one. Empty when none can be made (not root, or no such hierarchy).
QString make_memory_group(qint64 limit)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    QFile groups(QStringLiteral("/proc/self/cgroup"));
    if (!mounts.open(QIODevice::ReadOnly) || !groups.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString v1;
    QString v2;
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash > 4 && dash + 3 < fields.size() && fields[3] == "/") {
            if (fields[dash + 1] == "cgroup" && fields[dash + 3].split(',').contains("memory")) {
                v1 = QString::fromUtf8(fields[4]);
            } else if (fields[dash + 1] == "cgroup2") {
                v2 = QString::fromUtf8(fields[4]);
            }
        }
    }
    for (const QByteArray &line : groups.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() != 3) {
            continue;
        }
        const bool is_v1 = !v1.isEmpty() && fields[1].split(',').contains("memory");
        const bool is_v2 = !v2.isEmpty() && fields[0] == "0" && fields[1].isEmpty();
        if (!is_v1 && !is_v2) {
            continue;
        }
        QString group = (is_v1 ? v1 : v2) + QString::fromUtf8(fields[2])
            + QStringLiteral("/quillo-test-%1").arg(QCoreApplication::applicationPid());
        if (!QDir().mkpath(group)) {
            continue;
        }
        if (write_bytes(
                group + (is_v1 ? QStringLiteral("/memory.limit_in_bytes") : QStringLiteral("/memory.max")),
                QByteArray::number(limit))) {
            return group;
        }
        QDir().rmdir(group);
    }
    return {};
}

} // namespace
#endif

void TestOpen::memory_shared_by_opens()
{
#ifdef Q_OS_WIN
    QSKIP("the memory limit this test sets is a cgroup's, which Windows lacks (its counterpart, a job "
          "object's limit, is no part of what the editor reckons with)");
#else
    if (!qEnvironmentVariableIsSet("QUILLO_TEST_MEMORY_GROUP")) {
        // Runs again in a child process inside a memory cgroup with a limit, which the editor must
        // read to know how much it may take.
        const qint64 limit = qint64(1) << 30;
        const QString group = make_memory_group(limit);
        if (group.isEmpty()) {
            QSKIP("no memory cgroup can be made here (it needs root and a cgroup hierarchy)");
        }
        const auto remove_group = qScopeGuard([&group] { QDir().rmdir(group); });
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLO_TEST_MEMORY_GROUP"), QString::number(limit));
        child.setProcessEnvironment(environment);
        // The shell enters the group, then becomes the test.
        child.start(QStringLiteral("sh"),
            { QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0/cgroup.procs\" && exec \"$@\""), group,
                QCoreApplication::applicationFilePath(), QStringLiteral("memory_shared_by_opens") });
        QVERIFY(child.waitForFinished(180000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        return;
    }

    // Inside the group: the limit is what the editor sees, less what this process takes already.
    const qint64 limit = qEnvironmentVariable("QUILLO_TEST_MEMORY_GROUP").toLongLong();
    const qint64 before = available_memory();
    QVERIFY2(before > 0 && before < limit, qPrintable(QString::number(before)));

    // Two documents of lines, each of which fits in what is free and both of which do not; and one long
    // line.
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.log"));
    const QString second = dir.filePath(QStringLiteral("second.log"));
    const QString one_line = dir.filePath(QStringLiteral("one-line.txt"));
    const auto write_fixture = [](const QString &path, const QByteArray &unit, qint64 bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (qint64 left = bytes; left > 0; left -= unit.size()) {
            QVERIFY(file.write(unit.first(qMin<qint64>(left, unit.size()))) > 0);
        }
        QVERIFY(file.flush() && ::fsync(file.handle()) == 0);
        // The cache of what was just written counts against the group: let it go.
        QCOMPARE(::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED), 0);
    };
    QByteArray lines;
    while (lines.size() < (1 << 20)) {
        lines += "a line of a log that two opens share the memory for\n";
    }
    // What is free moves a little as the files are written (the system's caches): sized again until
    // the sizes fit what is free then.
    qint64 size = 0;
    qint64 need = 0;
    qint64 available = available_memory();
    for (int attempt = 0; attempt < 4 && !(need > 0 && need <= available && 2 * need > available);
         ++attempt) {
        const double per_byte = double(document_memory(1 << 30, (1 << 30) / 80, 80)) / (1 << 30);
        size = qint64(double(available) * 0.6 / per_byte);
        need = document_memory(size, size / 80, 80);
        write_fixture(first, lines, size);
        write_fixture(second, lines, size);
        write_fixture(one_line, QByteArray(1 << 20, 'x'), available / 20);
        available = available_memory();
    }
    QVERIFY2(need <= available && 2 * need > available,
        qPrintable(QStringLiteral("%1 needed of %2").arg(need).arg(available)));

    MainWindow window;
    window.show();
    QVERIFY(start_open(window, first));
    DocumentTab *opening = window.current_tab();
    QVERIFY(opening->is_loading());
    steps_of(opening)->stop();
    // The second would fit alone, but not beside the first.
    auto box = modal::answer_box(QMessageBox::Ok);
    QVERIFY(start_open(window, second));
    QVERIFY(box->seen);
    QCOMPARE(box->title, QStringLiteral("Open failed"));
    QVERIFY2(box->text.contains(QStringLiteral("opening it would take about")), qPrintable(box->text));
    QVERIFY(!window.current_tab()->is_loading());
    // Once the first is cancelled, the second has the memory.
    opening->cancel_load();
    QVERIFY(start_open(window, second));
    QVERIFY(window.current_tab()->is_loading());
    window.current_tab()->cancel_load();

    // The long line goes in as segments, each laid out on its own: it takes what a document of lines
    // of that size takes, and opens.
    QVERIFY(start_open(window, one_line));
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(window.current_tab()->text().size(), QFileInfo(one_line).size());

    // Every job shares the one budget: of two big pastes that each fit in what is free and both of
    // which do not, the second is refused at once, and its tab stays as it was.
    window.act_new->trigger();
    DocumentTab *pasting = window.current_tab();
    window.act_new->trigger();
    DocumentTab *refused = window.current_tab();
    QTest::keyClicks(refused->editor, QStringLiteral("kept"));
    const double per_character = double(document_memory(1 << 30, (1 << 30) / 80, 80)) / (1 << 30);
    // The text pasted takes two bytes a character itself.
    available = available_memory();
    const auto characters =
        qsizetype(double(available) * (1 / (per_character + 2) + 1 / (2 * per_character + 2)) / 2);
    const QString line =
        QStringLiteral("a line of text that two pastes share the memory for, one after the other\n");
    QGuiApplication::clipboard()->setText(line.repeated(characters / line.size()));
    need = document_memory(characters, characters / 80, 80);
    available = available_memory();
    QVERIFY2(need <= available && 2 * need > available,
        qPrintable(QStringLiteral("%1 needed of %2").arg(need).arg(available)));
    pasting->paste();
    QVERIFY(pasting->is_busy());
    steps_of(pasting)->stop();
    QSignalSpy failed(refused, &DocumentTab::edit_failed);
    refused->paste();
    QCOMPARE(failed.size(), 1);
    const QString message = failed.constFirst().constFirst().toString();
    QVERIFY2(message.contains(QStringLiteral("would take about")), qPrintable(message));
    QVERIFY(!refused->is_busy());
    QCOMPARE(refused->text(), QStringLiteral("kept"));
    // Once the first is cancelled, the second has the memory.
    pasting->cancel_job();
    refused->paste();
    QVERIFY(refused->is_busy());
    refused->cancel_job();
    QGuiApplication::clipboard()->clear();
#endif
}

void TestOpen::quit_while_opening_cancelled()
{
    // Cancel at Quit's question keeps the window as it was: the document that was opening goes on
    // opening, and comes in whole.
    MainWindow window;
    window.show();
    DocumentTab *first = unsaved_tab(window);
    make_opens_slow(window);
    QVERIFY(start_open(window, big));
    QVERIFY(hold_at_progress(window));
    DocumentTab *opening = window.current_tab();
    auto question = modal::escape_box();
    window.act_quit->trigger();
    QVERIFY(question->seen);
    QCOMPARE(question->text, QStringLiteral("Save changes to Untitled?"));
    QVERIFY(window.isVisible());
    QCOMPARE(window.tabs->count(), 2);
    QVERIFY(opening->is_loading());

    steps_of(opening)->start();
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(opening->text().toUtf8(), big_bytes);
    QCOMPARE(window.tabs->tabText(1), QStringLiteral("big.txt"));
    QVERIFY(!opening->is_dirty());
    QCOMPARE(first->text(), QStringLiteral("unsaved"));
    QVERIFY(first->is_dirty());
}

void TestOpen::paste_cancelled_by_click()
{
    // A big paste runs as a job of its tab, with the progress and "Cancel" of an open; a click on
    // "Cancel" leaves the document as it was, and its undo history too.
    MainWindow window;
    window.show();
    QVERIFY(activate(window));
    DocumentTab *tab = unsaved_tab(window);
    tab->plain_editor()->big_edit_size = 1;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(big_bytes));
    window.tabs->currentWidget()->setFocus();
    press(window, QKeySequence::Paste);
    QVERIFY(tab->is_busy());
    QVERIFY(!tab->is_loading());
    // Held once the status bar shows its progress (0.3 s into it).
    steps_of(tab)->stop();
    QTest::qWait(350);
    steps_of(tab)->start();
    QVERIFY(wait_until([&] { return !tab->is_busy() || progress_bar(window) != nullptr; }));
    steps_of(tab)->stop();
    QVERIFY(tab->is_busy());
    QVERIFY(cancel_button(window));
    QVERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Editing Untitled")));
    click(window, cancel_button(window));
    QVERIFY(wait_until([&] { return !tab->is_busy(); }));
    QCOMPARE(tab->text(), QStringLiteral("unsaved"));
    QVERIFY(!tab->editor->isReadOnly());
    QVERIFY(!progress_bar(window));
    tab->undo();
    QCOMPARE(tab->text(), QString());
}

QTEST_MAIN(TestOpen)
#include "tst_open.moc"
