#include "app/mainwindow.h"
#include "chrome/job_progress.h"
#include "documents/document_tab.h"
#include "support/files.h"
#include "support/home.h"
#include "support/modal.h"
#include "support/system.h"
#include "support/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSessionManager>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

// Answers that are no button of the box: pressing Escape, and the box's own close button.
constexpr QMessageBox::StandardButton ESCAPE = QMessageBox::NoButton;
// The boxes checked here offer Yes, No, Cancel, Save or Ok, so Close is free to stand for the
// box's own close button. The value is tested before the click by button, so an answer list cannot
// ask for a click on a real Close button.
constexpr QMessageBox::StandardButton CLOSE_BOX = QMessageBox::Close;

// One message box as the user met it.
struct Box
{
    // The field order matters: arm_answers fills a Box by position from one braced list. Title and
    // text have the same type, as have the two single buttons, so swapping such a pair would still
    // compile and put the values in the wrong fields.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Stays NoButton when the box has no default button, or one that is not a standard button. The
    // same goes for the escape button below.
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QMessageBox::StandardButton escape_button = QMessageBox::NoButton;
    // True when the box's parent is the main window itself, not some widget inside it.
    bool parented = false;
    // Read while the box is still open, so it tells whether a tab was brought forward for the
    // question. It is -1 when the window has no tabs.
    int current_tab = -1;
};

// Answers the next message boxes in turn, whatever they are: each answer clicks its button, ESCAPE
// presses Escape, CLOSE_BOX closes the box. Each box is recorded, with the tab that was current
// while it showed.
void arm_answers(
    MainWindow *window, const std::shared_ptr<QList<Box>> &log, QList<QMessageBox::StandardButton> answers)
{
    // Ends the chain: after the last answer nothing more is armed. A test that expects no box
    // passes an empty list and gets back a log that stays empty.
    if (answers.isEmpty()) {
        return;
    }
    // Taken off the list before the handler below is made, so the handler copies this one answer
    // and the list of those still to come.
    const QMessageBox::StandardButton answer = answers.takeFirst();
    // The handler holds copies of the window pointer, the log and the remaining answers, so it
    // outlives this call. The window has to live until the last expected box has been answered.
    modal::on_next<QMessageBox>([=](QMessageBox *box, modal::Seen &) {
        // Recorded before the answer is given, since answering closes the box and the code behind
        // it may then change the current tab.
        log->append({ box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
            box->standardButton(box->defaultButton()), box->standardButton(box->escapeButton()),
            box->parentWidget() == window, window->tabs->currentIndex() });
        // The next answer is armed before this one is given, because the click can lead straight
        // to another box. With Yes and then Ok, for example, the Yes starts a save whose failure
        // box needs its handler in place.
        arm_answers(window, log, answers);
        if (answer == ESCAPE) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (answer == CLOSE_BOX) {
            box->close();
        } else {
            // The answer has to be a button the box really offers, as button() returns null for a
            // standard button it does not have. That is also why the ESCAPE marker, which is
            // NoButton, is dealt with first.
            box->button(answer)->click();
        }
    });
}

// Call it before the action that brings up the boxes. The returned log is shared with the handlers
// and grows as boxes are answered, so its size afterwards is the number of boxes that came.
std::shared_ptr<QList<Box>> answer_boxes(
    MainWindow &window, const QList<QMessageBox::StandardButton> &answers)
{
    auto log = std::make_shared<QList<Box>>();
    arm_answers(&window, log, answers);
    return log;
}

// Writes a fixture file, failing the test when that does not work.
void write_fixture(const QString &path, const QByteArray &bytes)
{
    // The macro leaves this helper, not the test that called it: after a failed write the test is
    // marked as failed but runs on.
    QVERIFY2(write_bytes(path, bytes), qPrintable(path));
}

// Everything under `root`: each entry's relative path, kind and bytes.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // Hidden and system entries are included so that a leftover temporary file with a leading dot
    // would show up in the comparison as well.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        // A folder ends in a slash and a file carries its bytes in hex: a file "a" holding "hi"
        // gives "a=6869". A file that turned into a folder of the same name therefore gives a
        // different entry.
        entries << (it.fileInfo().isDir() ? name + QStringLiteral("/")
                                          : name + u'=' + QString::fromLatin1(read_bytes(path).toHex()));
    }
    // The directory iterator promises no order, so two snapshots are comparable only once sorted.
    entries.sort();
    return entries;
}

// A recorded path in its JSON string form, from the path in its JSON form with '/'.
QByteArray json_entry(const QString &path)
{
#ifdef Q_OS_WIN
    return QString(path).replace(u'/', QStringLiteral("\\\\")).toUtf8();
#else
    return path.toUtf8();
#endif
}

// The settings file the program writes for `recent` (each entry in its JSON string form, with '/')
// and the other settings at their defaults.
QByteArray settings_text(const QStringList &recent)
{
    QByteArray text = "{\n  \"recent_files\": ";
    if (recent.isEmpty()) {
        text += "[]";
    } else {
        text += "[\n";
        for (qsizetype i = 0; i < recent.size(); ++i) {
            text += "    \"" + json_entry(recent[i]) + (i + 1 < recent.size() ? "\",\n" : "\"\n");
        }
        text += "  ]";
    }
    return text + ",\n  \"word_wrap\": true,\n  \"font_family\": \"Segoe UI\",\n  \"font_size\": 12\n}";
}

// The entries of a menu as shown; a separator reads "--".
QStringList menu_texts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return texts;
}

// The system's reason for `error` (errno; on Windows, GetLastError()) as the end of a message.
QString reason_of(int error)
{
    const QString reason = qt_error_string(error);
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

// A path as the recent list records it: in the system's form.
QString recorded(const QString &path) { return QDir::toNativeSeparators(path); }

// The recent menu's entries for `paths` (each in the system's form), then its last two.
QStringList with_clear(QStringList paths)
{
    for (QString &path : paths) {
        path = recorded(path);
    }
    return paths << QStringLiteral("--") << QStringLiteral("Clear recent");
}

// Chooses `path` in the real "Open File" chooser.
[[nodiscard]] bool open_with_chooser(MainWindow &window, const QString &path)
{
    // The chooser is armed before the action runs, and seen is read straight after trigger(), so
    // the chooser has to have come and gone by then. The load may still be running, hence the
    // wait. Success is returned rather than checked here, because a check macro would leave only
    // this helper and let the test run on.
    auto seen = modal::choose_file(path);
    window.act_open->trigger();
    return seen->seen && wait_for_opens(window.tabs);
}

// Another program changes the file `path`: "rewrite" writes "other program" over it, "rename" writes
// that to a new file which then takes the name, "same size and time" writes "new" over it and puts
// back its modification time (as `cp -p`, `touch -r` or `rsync -t` do), "remove" removes it. A shell
// does it; on Windows, which has none at hand, the test itself does it through the system.
void other_program(const QString &change, const QString &path)
{
#ifdef Q_OS_WIN
    const QByteArray theirs = "other program";
    if (change == QStringLiteral("remove")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QStringLiteral("rename")) {
        QVERIFY(write_bytes(path + QStringLiteral(".new"), theirs));
        std::filesystem::rename(
            std::filesystem::path((path + QStringLiteral(".new")).toStdWString()), path.toStdWString());
    } else if (change == QStringLiteral("rewrite")) {
        QVERIFY(write_bytes(path, theirs));
    } else if (change == QStringLiteral("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
        FILETIME written {};
        QVERIFY(GetFileTime(handle, nullptr, nullptr, &written));
        QVERIFY(file.write("new") == 3 && file.flush());
        QVERIFY(SetFileTime(handle, nullptr, nullptr, &written));
    }
#else
    const QHash<QString, QString> commands {
        { QStringLiteral("rewrite"), QStringLiteral("printf 'other program' > \"$1\"") },
        { QStringLiteral("rename"),
            QStringLiteral("printf 'other program' > \"$1.new\" && mv \"$1.new\" \"$1\"") },
        { QStringLiteral("same size and time"),
            QStringLiteral(
                "touch -r \"$1\" \"$1.time\" && printf 'new' > \"$1\" && touch -r \"$1.time\" \"$1\"") },
        { QStringLiteral("remove"), QStringLiteral("rm \"$1\"") },
        { QStringLiteral("folder"), QStringLiteral("rm \"$1\" && mkdir \"$1\"") },
    };
    QByteArray output;
    QVERIFY2(run(QStringLiteral("sh"),
                 { QStringLiteral("-c"), commands.value(change), QStringLiteral("sh"), path }, &output),
        output.constData());
#endif
}

// A document of 100,000 lines, which a save writes in many steps.
QByteArray document_saved_in_steps()
{
    QByteArray text;
    for (int i = 0; i < 100000; ++i) {
        text += "line " + QByteArray::number(i) + " of a document saved in steps\n";
    }
    return text;
}

// Opens `path` in `window` and types "new " at its start, in a tab that saves in steps; null when
// the open fails.
DocumentTab *typed_for_a_save_in_steps(MainWindow &window, const QString &path)
{
    if (!open_with_chooser(window, path)) {
        return nullptr;
    }
    DocumentTab *tab = window.current_tab();
    tab->save_in_steps_from = 1;
    QTest::keyClicks(tab->editor, QStringLiteral("new "));
    return tab;
}

// Clicks `entry` in the real menu, popped up on the screen.
void click_menu_entry(QMenu *menu, QAction *entry)
{
    // popup() returns at once, which leaves this function free to send the click. The menu must be
    // on the screen before actionGeometry gives a position worth clicking. The entry may be
    // removed by its own action, so it is not used after the click.
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

} // namespace

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestFiles : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void choosers();
    void round_trip_data();
    void round_trip();
    void open_existing_path();
    void recent_order_and_limit();
    void recent_same_document_data();
    void recent_same_document();
    void recent_long_entry();
    void recent_missing_file();
    void recent_clear();
    void recent_open_second_tab();
    void save_behind_start_page();
    void open_failed_data();
    void open_failed();
    void save_failed_data();
    void save_failed();
    void close_tab_question_data();
    void close_tab_question();
    void last_tab_closed();
    void quit_question_data();
    void quit_question();
    void quit_two_dirty_tabs();
    void changed_on_disk_data();
    void changed_on_disk();
    void changed_on_disk_by_a_second_tab();
    void save_in_steps_data();
    void save_in_steps();
    void close_while_a_job_runs_data();
    void close_while_a_job_runs();
    void focus_after_a_tab_closes();
    void save_meets_an_outside_change_data();
    void save_meets_an_outside_change();
    void session_end_without_leave_to_ask();
    void folder_sync_fails_after_the_rename();
    void lossy_open_is_told_data();
    void lossy_open_is_told();

private:
    QTemporaryDir home;
    // Held by pointer so that init can put a new folder in its place for each data row. The old
    // folder is removed from the disk with its contents when the pointer is replaced.
    std::unique_ptr<QTemporaryDir> work;
    QString dir; // the work folder, canonical

    // The path is the canonical work folder plus the name, so it can be compared directly with the
    // paths shown in tabs and in the recent list. The name may contain a subfolder; tests that
    // pass one create that folder first.
    QString doc(const QString &name, const QByteArray &bytes = "text\n")
    {
        QString path = dir + u'/' + name;
        write_fixture(path, bytes);
        return path;
    }
};

void TestFiles::initTestCase()
{
    QVERIFY(home.isValid());
    use_test_home(home.path());
    QCOMPARE(SETTINGS_FILE(), home.filePath(QStringLiteral(".quillo_settings.json")));
}

// The test framework calls this before each test function, and for data-driven ones before each
// row. Every run therefore starts with default settings, an empty recent list and an empty work
// folder.
void TestFiles::init()
{
    QFile::remove(SETTINGS_FILE());
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    // The system's temporary folder may itself be reached through a symbolic link. The recent list
    // keeps canonical paths, so without this step the expected paths could differ from the ones
    // shown.
    dir = QFileInfo(work->path()).canonicalFilePath();
}

void TestFiles::choosers()
{
    const QString path = doc(QStringLiteral("a.txt"));
    MainWindow window;
    window.show();

    auto open = modal::choose_file(path);
    window.act_open->trigger();
    QVERIFY(open->seen);
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(open->title, QStringLiteral("Open File"));
    QCOMPARE(open->directory, home_folder());
    QCOMPARE(open->filters,
        QStringList({ QStringLiteral("Text Files (*.txt *.md *.log *.json *.py)"),
            QStringLiteral("All Files (*.*)") }));
    QCOMPARE(open->selected_filter, open->filters.first());
    QCOMPARE(*window.current_tab()->path, path);

    // The save chooser proposes "Untitled.txt" in the home folder, also for a tab with a path,
    // through "Save As…" and through "Save" on a new tab.
    const QString proposal = QDir(home_folder()).filePath(QStringLiteral("Untitled.txt"));
    for (QAction *action : { window.act_save_as, window.act_save }) {
        if (action == window.act_save) {
            window.act_new->trigger();
            QTest::keyClicks(window.current_tab()->editor, QStringLiteral("draft"));
        }
        auto save = modal::choose_file(QString());
        action->trigger();
        QVERIFY(save->seen);
        QCOMPARE(save->title, QStringLiteral("Save As"));
        QCOMPARE(save->directory, home_folder());
        QCOMPARE(save->text, proposal);
        QCOMPARE(save->filters,
            QStringList({ QStringLiteral("Text Files (*.txt)"), QStringLiteral("Markdown (*.md)"),
                QStringLiteral("All Files (*.*)") }));
        QCOMPARE(save->selected_filter, save->filters.first());
    }
    // Cancelled: the new tab stays as it was, and nothing was written.
    QVERIFY(window.current_tab()->is_dirty());
    QVERIFY(!window.current_tab()->path);
    QCOMPARE(window.tabs->tabText(1), QStringLiteral("Untitled \u2022"));
    QVERIFY(!QFile::exists(proposal));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ path }));
}

void TestFiles::round_trip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("json"); // the name as the settings file escapes it
    QTest::newRow("plain") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt");
    QTest::newRow("spaces") << QStringLiteral("my notes.md") << QStringLiteral("my notes.md");
    QTest::newRow("accents") << QStringLiteral("caf\u00e9.txt") << QStringLiteral("caf\\u00e9.txt");
    QTest::newRow("cjk") << QStringLiteral("\u6587\u5b57.txt") << QStringLiteral("\\u6587\\u5b57.txt");
    QTest::newRow("emoji") << QStringLiteral("\U0001F600.txt") << QStringLiteral("\\ud83d\\ude00.txt");
#ifdef Q_OS_WIN
    // Windows takes no '<' or '>' in a name.
    QTest::newRow("entity and ampersand")
        << QStringLiteral("&lt;b&gt;R&D.txt") << QStringLiteral("&lt;b&gt;R&D.txt");
#else
    QTest::newRow("markup and ampersand") << QStringLiteral("<b>R&D.txt") << QStringLiteral("<b>R&D.txt");
#endif
}

void TestFiles::round_trip()
{
    QFETCH(QString, name);
    QFETCH(QString, json);
    const QString first = doc(name, "line one\nsecond \xc3\xa4\n");
    const QString copy = doc(QStringLiteral("copy ") + name, "old copy");
    MainWindow window;
    window.show();

    QVERIFY(open_with_chooser(window, first));
    QCOMPARE(window.stack->currentIndex(), 1);
    DocumentTab *tab = window.current_tab();
    QCOMPARE(window.tabs->tabText(0).replace(QStringLiteral("&&"), QStringLiteral("&")), name);
    QCOMPARE(tab->text(), QStringLiteral("line one\nsecond \u00e4\n"));
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ dir + u'/' + json }));

    QTest::keyClicks(tab->editor, QStringLiteral("new "));
    QVERIFY(window.tabs->tabText(0).endsWith(QStringLiteral(" \u2022")));
    window.act_save->trigger();
    QCOMPARE(read_bytes(first), with_platform_breaks("new line one\nsecond \xc3\xa4\n"));
    QVERIFY(!tab->is_dirty());
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));

    // "Save As…" onto an existing file: the chooser asks before replacing it.
    tab->editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(tab->editor, QStringLiteral("end"));
    auto chooser = modal::choose_file(copy);
    auto boxes = answer_boxes(window, { QMessageBox::Yes });
    window.act_save_as->trigger();
    QVERIFY(chooser->seen);
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(read_bytes(copy), with_platform_breaks("new line one\nsecond \xc3\xa4\nend"));
    QCOMPARE(read_bytes(first), with_platform_breaks("new line one\nsecond \xc3\xa4\n"));
    QCOMPARE(*tab->path, copy);
    QCOMPARE(window.tabs->tabText(0).replace(QStringLiteral("&&"), QStringLiteral("&")),
        QStringLiteral("copy ") + name);
    QCOMPARE(read_bytes(SETTINGS_FILE()),
        settings_text({ dir + QStringLiteral("/copy ") + json, dir + u'/' + json }));
    QCOMPARE(menu_texts(window.menu_recent).size(), 4);
}

void TestFiles::open_existing_path()
{
    const QString a = doc(QStringLiteral("a.txt"), "on disk");
    const QString c = doc(QStringLiteral("c.txt"));
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(dir, dir + QStringLiteral("/link")));
#endif
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, a));
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("edited "));
    QVERIFY(open_with_chooser(window, c));
    window.show_start();
    const QByteArray settings = read_bytes(SETTINGS_FILE());

    // The same string: the tab comes forward as it is, the recent list stays as it was.
    QVERIFY(open_with_chooser(window, a));
    QCOMPARE(window.stack->currentIndex(), 1);
    QCOMPARE(window.tabs->count(), 2);
    QCOMPARE(window.tabs->currentIndex(), 0);
    QCOMPARE(window.current_tab()->text(), QStringLiteral("edited on disk"));
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ c, a }));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings);

    // Another form of the same path opens a second tab, which shows its path as given; the recent list
    // knows one document. (On Windows the recent list's form of every path is another: '\' for the
    // chooser's '/'. QFile::link makes a shortcut there, no link the system follows.)
#ifdef Q_OS_WIN
    const QString linked = recorded(a);
    window.menu_recent->actions().at(1)->trigger();
    QVERIFY(wait_for_opens(window.tabs));
#else
    const QString linked = dir + QStringLiteral("/link/a.txt");
    QVERIFY(open_with_chooser(window, linked));
#endif
    QCOMPARE(window.tabs->count(), 3);
    QCOMPARE(window.tabs->currentIndex(), 2);
    QCOMPARE(*window.current_tab()->path, linked);
    QCOMPARE(window.lbl_file->text(), linked);
    QCOMPARE(window.tabs->tabText(2), QStringLiteral("a.txt"));
    QCOMPARE(window.current_tab()->text(), QStringLiteral("on disk"));
#ifdef Q_OS_WIN
    // Opened from the list, the entry stays where it was.
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ c, a }));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings);
#else
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ a, c }));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ a, c }));
#endif
}

void TestFiles::recent_order_and_limit()
{
    const QString a = doc(QStringLiteral("a.txt"));
    const QString b = doc(QStringLiteral("b.txt"));
    const QString c = doc(QStringLiteral("c.txt"));
    {
        MainWindow window;
        QCOMPARE(menu_texts(window.menu_recent), QStringList { QStringLiteral("(No recent files)") });
        QVERIFY(!window.menu_recent->actions().constFirst()->isEnabled());
        window.show();
        for (const QString &path : { a, b, c }) {
            QVERIFY(open_with_chooser(window, path));
        }
        QCOMPARE(menu_texts(window.menu_recent), with_clear({ c, b, a }));
        window.close_tab(0);
        QVERIFY(open_with_chooser(window, a));
        QCOMPARE(menu_texts(window.menu_recent), with_clear({ a, c, b }));
        QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ a, c, b }));
    }

    // A hand-written list is shown as it is, twelve entries and a duplicate included; the next
    // addition drops only the first copy of its path and cuts the list to ten.
    QStringList written;
    for (int i = 1; i <= 12; ++i) {
        written << (dir + QStringLiteral("/gone%1.txt").arg(i));
    }
    written[1] = b;
    written[4] = b;
    QByteArray hand = "{\"recent_files\": [";
    for (const QString &path : written) {
        hand += '"' + json_entry(path) + "\",";
    }
    hand.chop(1);
    write_fixture(SETTINGS_FILE(), hand + "]}");
    MainWindow window;
    QCOMPARE(menu_texts(window.menu_recent), with_clear(written));
    window.show();
    QVERIFY(open_with_chooser(window, b));
    QStringList expected = written;
    expected.removeAt(1);
    expected.prepend(b);
    expected = expected.mid(0, 10);
    QCOMPARE(expected.count(b), 2);
    QCOMPARE(menu_texts(window.menu_recent), with_clear(expected));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text(expected));

    // A new document pushes the oldest out.
    QVERIFY(open_with_chooser(window, c));
    expected.prepend(c);
    expected.removeLast();
    QCOMPARE(menu_texts(window.menu_recent), with_clear(expected));
}

void TestFiles::recent_same_document_data()
{
    // %1 is the work folder; relative forms are taken from %1/sub.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("document");
    QTest::newRow("relative with ..") << QStringLiteral("../sub/../a.txt") << QStringLiteral("a.txt");
    QTest::newRow("relative") << QStringLiteral("inner/b.txt") << QStringLiteral("sub/inner/b.txt");
    QTest::newRow("dot and double slash")
        << QStringLiteral("%1/./sub//inner/b.txt") << QStringLiteral("sub/inner/b.txt");
#ifndef Q_OS_WIN
    // QFile::link makes a shortcut on Windows, no link the system follows.
    QTest::newRow("symlink to the file") << QStringLiteral("%1/file-link") << QStringLiteral("a.txt");
    QTest::newRow("symlinked folder")
        << QStringLiteral("%1/dir-link/b.txt") << QStringLiteral("sub/inner/b.txt");
    // ".." after a symbolic link leads to the link target's parent, not back to the link's folder.
    QTest::newRow("symlinked folder, then ..")
        << QStringLiteral("%1/dir-link/../c.txt") << QStringLiteral("sub/c.txt");
#endif
}

void TestFiles::recent_same_document()
{
    QFETCH(QString, form);
    QFETCH(QString, document);
    QVERIFY(QDir(dir).mkpath(QStringLiteral("sub/inner")));
    doc(QStringLiteral("a.txt"));
    doc(QStringLiteral("c.txt"));
    doc(QStringLiteral("sub/inner/b.txt"));
    doc(QStringLiteral("sub/c.txt"));
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/file-link")));
    QVERIFY(QFile::link(dir + QStringLiteral("/sub/inner"), dir + QStringLiteral("/dir-link")));
#endif
    const QString canonical = dir + u'/' + document;
    const QString other = doc(QStringLiteral("other.txt"));

    MainWindow window;
    window._add_recent(canonical);
    window._add_recent(other);
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir + QStringLiteral("/sub")));
    window._add_recent(QString(form).replace(QStringLiteral("%1"), dir));
    QDir::setCurrent(old_dir);
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ canonical, other }));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ canonical, other }));
}

void TestFiles::recent_long_entry()
{
    // 30 code points, "...", the last 31; the emoji counts as one.
    const QString name = QStringLiteral("\U0001F600") + QString(80, u'x') + QStringLiteral("-end.txt");
    const QString path = doc(name, "long");
    const QList<uint> points = recorded(path).toUcs4();
    QVERIFY(points.size() > 64);
    const auto text_of = [](const QList<uint> &part) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size());
    };
    const QString shown = text_of(points.first(30)) + QStringLiteral("...") + text_of(points.last(31));

    MainWindow window;
    window.show();
    window._add_recent(path);
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ shown }));
    window.menu_recent->actions().constFirst()->trigger();
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(window.tabs->count(), 1);
    QCOMPARE(*window.current_tab()->path, recorded(path));
    QCOMPARE(window.current_tab()->text(), QStringLiteral("long"));
}

void TestFiles::recent_missing_file()
{
    const QString kept = doc(QStringLiteral("kept.txt"));
    const QString missing = dir + QStringLiteral("/missing.txt");
    write_fixture(SETTINGS_FILE(),
        "{\"recent_files\": [\"" + json_entry(missing) + "\", \"" + json_entry(kept) + "\", \""
            + json_entry(missing) + "\"], \"font_size\": 12}");
    MainWindow window;
    window.show();
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ missing, kept, missing }));

    auto boxes = answer_boxes(window, { QMessageBox::Ok });
    const QPointer<QAction> chosen = window.menu_recent->actions().at(2);
    click_menu_entry(window.menu_recent, chosen);
    // The entry rebuilt the menu from inside its own signal: it left the menu at once, and is
    // deleted only once the event loop runs.
    QVERIFY(chosen);
    QVERIFY(!window.menu_recent->actions().contains(chosen.data()));
    QTRY_VERIFY(chosen.isNull());
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(boxes->first().title, QStringLiteral("Missing file"));
    QCOMPARE(boxes->first().text, QStringLiteral("That file no longer exists."));
    QCOMPARE(boxes->first().icon, QMessageBox::Warning);
    QVERIFY(boxes->first().parented);
    QCOMPARE(window.tabs->count(), 0);
    QCOMPARE(window.stack->currentIndex(), 0);
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ kept }));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ kept }));
}

void TestFiles::recent_clear()
{
    MainWindow window;
    window.show();
    window._add_recent(doc(QStringLiteral("a.txt")));
    window._add_recent(doc(QStringLiteral("b.txt")));
    // The last entry is "Clear recent", as the list is not empty.
    click_menu_entry(window.menu_recent, window.menu_recent->actions().constLast());
    QCOMPARE(menu_texts(window.menu_recent), QStringList { QStringLiteral("(No recent files)") });
    QVERIFY(!window.menu_recent->actions().constFirst()->isEnabled());
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({}));
    QVERIFY(read_bytes(SETTINGS_FILE()).contains("\"recent_files\": [],\n"));
}

void TestFiles::recent_open_second_tab()
{
    const QString a = doc(QStringLiteral("a.txt"), "a");
    const QString b = doc(QStringLiteral("b.txt"));
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, a));
    QVERIFY(open_with_chooser(window, b));
    QFile::remove(SETTINGS_FILE());

    // Opening from the menu neither looks for an open tab nor moves the entry.
    window.menu_recent->actions().at(1)->trigger();
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(window.tabs->count(), 3);
    QCOMPARE(window.tabs->currentIndex(), 2);
    QCOMPARE(*window.current_tab()->path, recorded(a));
    QCOMPARE(window.current_tab()->text(), QStringLiteral("a"));
    QCOMPARE(window.tabs->tabText(2), QStringLiteral("a.txt"));
    QCOMPARE(menu_texts(window.menu_recent), with_clear({ b, a }));
    QVERIFY(!QFile::exists(SETTINGS_FILE()));
}

void TestFiles::save_behind_start_page()
{
    const QString path = doc(QStringLiteral("a.txt"), "a");
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, path));
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("b"));
    window.show_start();
    // Save acts on the current tab even while the start page hides it. The page must stay in front
    // and the file label must stay empty, although the tab title loses its marker.
    window.act_save->trigger();
    QCOMPARE(read_bytes(path), QByteArray("ba"));
    QCOMPARE(window.stack->currentIndex(), 0);
    QVERIFY(window.lbl_file->text().isEmpty());
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("a.txt"));
}

void TestFiles::open_failed_data()
{
    QTest::addColumn<bool>("from_recent");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    // The chooser only returns files that exist; these change right after the choice.
#ifdef Q_OS_WIN
    QTest::newRow("open, file gone") << false << false << reason_of(ERROR_FILE_NOT_FOUND);
#else
    QTest::newRow("open, file gone") << false << false << reason_of(ENOENT);
#endif
    QTest::newRow("open, a folder now") << false << true << QStringLiteral("It is a folder, not a file.");
    QTest::newRow("recent, a folder") << true << true << QStringLiteral("It is a folder, not a file.");
}

void TestFiles::open_failed()
{
    QFETCH(bool, from_recent);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    const QString path = doc(QStringLiteral("doc.txt"));
    const auto replace = [path, folder] {
        QFile::remove(path);
        if (folder) {
            QDir().mkdir(path);
        }
    };
    if (from_recent) {
        replace();
        write_fixture(SETTINGS_FILE(), "{\"recent_files\": [\"" + json_entry(path) + "\"]}");
    }
    const QByteArray settings = read_bytes(SETTINGS_FILE());
    MainWindow window;
    window.show();
    auto boxes = answer_boxes(window, { QMessageBox::Ok });
    if (from_recent) {
        window.menu_recent->actions().constFirst()->trigger();
    } else {
        auto chooser = modal::on_next<QFileDialog>([path, replace](QFileDialog *dialog, modal::Seen &) {
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog, replace);
            dialog->selectFile(path);
            QDialog *as_dialog = dialog; // accept() is protected in QFileDialog, public in QDialog
            as_dialog->accept();
        });
        window.act_open->trigger();
        QVERIFY(chooser->seen);
    }
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(boxes->first().title, QStringLiteral("Open failed"));
    QCOMPARE(boxes->first().icon, QMessageBox::Critical);
    QCOMPARE(boxes->first().buttons, QMessageBox::Ok);
    QVERIFY(boxes->first().parented);
    QVERIFY2(boxes->first().text.contains(QDir::toNativeSeparators(path)), qPrintable(boxes->first().text));
    QVERIFY2(boxes->first().text.endsWith(reason), qPrintable(boxes->first().text));
    // The new, empty tab stays open and current; the recent list is as it was.
    QCOMPARE(window.stack->currentIndex(), 1);
    QCOMPARE(window.tabs->count(), 1);
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("Untitled"));
    QVERIFY(!window.current_tab()->path);
    QCOMPARE(window.current_tab()->text(), QString());
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings);
}

void TestFiles::save_failed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
#ifdef Q_OS_WIN
    const QString no_folder = reason_of(ERROR_PATH_NOT_FOUND);
#else
    const QString no_folder = reason_of(ENOENT);
#endif
    QTest::newRow("save as, missing folder") << QStringLiteral("typed into a missing folder") << no_folder;
    QTest::newRow("save, folder removed") << QStringLiteral("folder removed") << no_folder;
    QTest::newRow("save, a folder in its place")
        << QStringLiteral("file replaced by a folder") << QStringLiteral("It is a folder, not a file.");
    QTest::newRow("from the close question") << QStringLiteral("file replaced by a folder, closing")
                                             << QStringLiteral("It is a folder, not a file.");
    QTest::newRow("from quitting") << QStringLiteral("file replaced by a folder, quitting")
                                   << QStringLiteral("It is a folder, not a file.");
}

void TestFiles::save_failed()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub")));
    const QString path = doc(QStringLiteral("sub/doc.txt"), "old");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open_with_chooser(window, path));
    DocumentTab *tab = window.current_tab();
    QTest::keyClicks(tab->editor, QStringLiteral("new "));
    QString target = path;
    if (fault.startsWith(QStringLiteral("folder removed"))) {
        QVERIFY(QDir(dir + QStringLiteral("/sub")).removeRecursively());
    } else if (fault.startsWith(QStringLiteral("file replaced by a folder"))) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else {
        target = home_folder() + QStringLiteral("/gone/new.txt");
    }
    const QStringList disk = snapshot(dir);
    const QByteArray settings = read_bytes(SETTINGS_FILE());

    std::shared_ptr<modal::Seen> chooser;
    std::shared_ptr<QList<Box>> boxes;
    if (target != path) {
        chooser = modal::choose_file(QStringLiteral("gone/new.txt"));
        boxes = answer_boxes(window, { QMessageBox::Ok });
        window.act_save_as->trigger();
        QVERIFY(chooser->seen);
    } else if (fault.endsWith(QStringLiteral("closing")) || fault.endsWith(QStringLiteral("quitting"))) {
        boxes = answer_boxes(window, { QMessageBox::Yes, QMessageBox::Ok });
        if (fault.endsWith(QStringLiteral("closing"))) {
            close_button(window.tabs, 0)->click();
        } else {
            window.act_quit->trigger();
        }
        QCOMPARE(boxes->takeFirst().title, QStringLiteral("Unsaved changes"));
    } else {
        boxes = answer_boxes(window, { QMessageBox::Ok });
        window.act_save->trigger();
    }
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(boxes->first().title, QStringLiteral("Save failed"));
    QCOMPARE(boxes->first().icon, QMessageBox::Critical);
    QCOMPARE(boxes->first().buttons, QMessageBox::Ok);
    QVERIFY(boxes->first().parented);
    QVERIFY2(boxes->first().text.contains(QDir::toNativeSeparators(target)), qPrintable(boxes->first().text));
    QVERIFY2(boxes->first().text.endsWith(reason), qPrintable(boxes->first().text));
    // The tab (and the window) stays with its text, path and marker; nothing on disk changed.
    QVERIFY(window.isVisible());
    QCOMPARE(window.tabs->count(), 1);
    QCOMPARE(*tab->path, path);
    QCOMPARE(tab->text(), QStringLiteral("new old"));
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("doc.txt \u2022"));
    QCOMPARE(snapshot(dir), disk);
    QVERIFY(!QFileInfo::exists(home_folder() + QStringLiteral("/gone")));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings);
}

void TestFiles::close_tab_question_data()
{
    QTest::addColumn<bool>("titled");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("chosen"); // for the save chooser; empty: cancelled, "-": not shown
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("on_disk"); // the document's file afterwards

    const QString none = QStringLiteral("-");
    QTest::newRow("clean") << true << false << ESCAPE << none << true << QByteArray("old");
    QTest::newRow("no") << true << true << QMessageBox::No << none << true << QByteArray("old");
    QTest::newRow("cancel") << true << true << QMessageBox::Cancel << none << false << QByteArray("old");
    QTest::newRow("escape") << true << true << ESCAPE << none << false << QByteArray("old");
    QTest::newRow("box closed") << true << true << CLOSE_BOX << none << false << QByteArray("old");
    QTest::newRow("yes") << true << true << QMessageBox::Yes << none << true << QByteArray("new old");
    // The last value is what read_bytes gives for a file that does not exist: after a cancelled
    // chooser nothing may have been written.
    QTest::newRow("untitled, yes, chooser cancelled")
        << false << true << QMessageBox::Yes << QString() << false << QByteArray("<unreadable>");
    QTest::newRow("untitled, yes, saved")
        << false << true << QMessageBox::Yes << QStringLiteral("new.txt") << true << QByteArray("new ");
}

void TestFiles::close_tab_question()
{
    QFETCH(bool, titled);
    QFETCH(bool, dirty);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, chosen);
    QFETCH(bool, closed);
    QFETCH(QByteArray, on_disk);
    // For an untitled tab this is where its text would be saved. When the chooser is cancelled it
    // is a name that must not come into being.
    const QString path = titled ? doc(QStringLiteral("doc.txt"), "old")
                                : dir + u'/' + (chosen.isEmpty() ? QStringLiteral("never.txt") : chosen);
    const QString other = doc(QStringLiteral("other.txt"));
    MainWindow window;
    window.show();
    if (titled) {
        QVERIFY(open_with_chooser(window, path));
    } else {
        window.act_new->trigger();
    }
    QPointer<DocumentTab> tab = window.current_tab();
    if (dirty) {
        QTest::keyClicks(tab->editor, QStringLiteral("new "));
    }
    // The tab in question sits in the background.
    QVERIFY(open_with_chooser(window, other));

    std::shared_ptr<modal::Seen> chooser;
    if (chosen != QStringLiteral("-")) {
        chooser = modal::choose_file(chosen.isEmpty() ? QString() : path);
    }
    // A clean tab brings no question, so nothing is armed for it and the answer in its row goes
    // unused.
    auto boxes = answer_boxes(window, dirty ? QList { answer } : QList<QMessageBox::StandardButton>());
    close_button(window.tabs, 0)->click();

    QCOMPARE(boxes->size(), dirty ? 1 : 0);
    if (dirty) {
        const Box &question = boxes->first();
        QCOMPARE(question.title, QStringLiteral("Unsaved changes"));
        QCOMPARE(question.text,
            QStringLiteral("Save changes to %1?")
                .arg(titled ? QStringLiteral("doc.txt") : QStringLiteral("Untitled")));
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QVERIFY(question.parented);
        // The other tab stays current while the question shows: closing a background tab does not
        // bring it forward, whereas quitting does, as quit_question checks.
        QCOMPARE(question.current_tab, 1);
    }
    QCOMPARE(chooser ? chooser->seen : false, chosen != QStringLiteral("-"));
    QCOMPARE(read_bytes(path), on_disk);
    QCOMPARE(window.tabs->count(), closed ? 1 : 2);
    QCOMPARE(*window.current_tab()->path, other);
    QCOMPARE(window.lbl_file->text(), other);
    if (closed) {
        // Removed at once, deleted once the event loop runs.
        QVERIFY(tab);
        QCOMPARE(window.tabs->indexOf(tab), -1);
        QTRY_VERIFY(tab.isNull());
    } else {
        QVERIFY(tab->is_dirty());
        QCOMPARE(window.tabs->widget(0), tab.data());
        QCOMPARE(window.tabs->tabText(0),
            (titled ? QStringLiteral("doc.txt") : QStringLiteral("Untitled")) + QStringLiteral(" \u2022"));
    }
}

void TestFiles::last_tab_closed()
{
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, doc(QStringLiteral("a.txt"))));
    window.act_new->trigger();
    QCOMPARE(window.lbl_file->text(), QStringLiteral("Untitled"));
    // Closing the newer tab brings the first one back with its path in the status bar. Closing
    // that one too leads to the start page, where the labels are empty.
    close_button(window.tabs, 1)->click();
    QCOMPARE(window.stack->currentIndex(), 1);
    QCOMPARE(window.lbl_file->text(), dir + QStringLiteral("/a.txt"));
    close_button(window.tabs, 0)->click();
    QCOMPARE(window.tabs->count(), 0);
    QCOMPARE(window.stack->currentIndex(), 0);
    for (const QLabel *label : { window.lbl_file, window.lbl_pos, window.lbl_dirty }) {
        QVERIFY(label->text().isEmpty());
    }
}

void TestFiles::quit_question_data()
{
    QTest::addColumn<bool>("titled");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("chosen"); // for the save chooser; empty: cancelled, "-": not shown
    QTest::addColumn<bool>("by_action"); // "Quit", or the window's own close
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("on_disk");

    const QString none = QStringLiteral("-");
    QTest::newRow("nothing dirty") << true << false << ESCAPE << none << true << true << QByteArray("old");
    QTest::newRow("no") << true << true << QMessageBox::No << none << true << true << QByteArray("old");
    QTest::newRow("no, window close")
        << true << true << QMessageBox::No << none << false << true << QByteArray("old");
    QTest::newRow("cancel") << true << true << QMessageBox::Cancel << none << true << false
                            << QByteArray("old");
    QTest::newRow("escape, window close")
        << true << true << ESCAPE << none << false << false << QByteArray("old");
    QTest::newRow("yes") << true << true << QMessageBox::Yes << none << true << true << QByteArray("new old");
    QTest::newRow("untitled, yes, chooser cancelled")
        << false << true << QMessageBox::Yes << QString() << true << false << QByteArray("<unreadable>");
    QTest::newRow("untitled, yes, saved") << false << true << QMessageBox::Yes << QStringLiteral("new.txt")
                                          << true << true << QByteArray("new ");
}

void TestFiles::quit_question()
{
    QFETCH(bool, titled);
    QFETCH(bool, dirty);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, chosen);
    QFETCH(bool, by_action);
    QFETCH(bool, closed);
    QFETCH(QByteArray, on_disk);
    const QString path = titled ? doc(QStringLiteral("doc.txt"), "old")
                                : dir + u'/' + (chosen.isEmpty() ? QStringLiteral("never.txt") : chosen);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // This clean tab takes index 0, so the tab that may be dirty is at index 1. Selecting index 0
    // before quitting then shows whether the question really switches tabs.
    window.act_new->trigger();
    if (titled) {
        QVERIFY(open_with_chooser(window, path));
    } else {
        window.act_new->trigger();
    }
    if (dirty) {
        QTest::keyClicks(window.current_tab()->editor, QStringLiteral("new "));
    }
    window.tabs->setCurrentIndex(0);
    QFile::remove(SETTINGS_FILE());

    std::shared_ptr<modal::Seen> chooser;
    if (chosen != QStringLiteral("-")) {
        chooser = modal::choose_file(chosen.isEmpty() ? QString() : path);
    }
    auto boxes = answer_boxes(window, dirty ? QList { answer } : QList<QMessageBox::StandardButton>());
    if (by_action) {
        window.act_quit->trigger();
    } else {
        window.close();
    }

    QCOMPARE(boxes->size(), dirty ? 1 : 0);
    if (dirty) {
        QCOMPARE(boxes->first().title, QStringLiteral("Unsaved changes"));
        QCOMPARE(boxes->first().text,
            QStringLiteral("Save changes to %1?")
                .arg(titled ? QStringLiteral("doc.txt") : QStringLiteral("Untitled")));
        QCOMPARE(boxes->first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QVERIFY(boxes->first().parented);
        // The dirty tab is made current to be asked about.
        QCOMPARE(boxes->first().current_tab, 1);
    }
    QCOMPARE(chooser ? chooser->seen : false, chosen != QStringLiteral("-"));
    QCOMPARE(window.isVisible(), !closed);
    QCOMPARE(read_bytes(path), on_disk);
    // Closing the window hides it but does not take its tabs away, so both are still there to be
    // counted, whatever the answer was.
    QCOMPARE(window.tabs->count(), 2);
    // The settings file is written when, and only when, the window closes.
    const QStringList recent = QFile::exists(path) ? QStringList { path } : QStringList();
    if (closed) {
        QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text(recent));
    } else {
        QVERIFY(!QFile::exists(SETTINGS_FILE()));
        QCOMPARE(window.tabs->tabText(1),
            (titled ? QStringLiteral("doc.txt") : QStringLiteral("Untitled")) + QStringLiteral(" \u2022"));
    }
}

void TestFiles::quit_two_dirty_tabs()
{
    const QString first = doc(QStringLiteral("first.txt"), "1");
    const QString second = doc(QStringLiteral("second.txt"), "2");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.act_new->trigger();
    for (const QString &path : { first, second }) {
        QVERIFY(open_with_chooser(window, path));
        QTest::keyClicks(window.current_tab()->editor, QStringLiteral("x"));
    }
    window.tabs->setCurrentIndex(0);
    window.show_start();
    QFile::remove(SETTINGS_FILE());

    // Tab 0 is clean and is passed over. Yes saves the first file and Cancel stops the quit at the
    // second. The finished save is not taken back: the first file holds "x1" and the second is
    // still "2".
    auto boxes = answer_boxes(window, { QMessageBox::Yes, QMessageBox::Cancel });
    window.act_quit->trigger();
    QCOMPARE(boxes->size(), 2);
    QCOMPARE(boxes->at(0).text, QStringLiteral("Save changes to first.txt?"));
    QCOMPARE(boxes->at(0).current_tab, 1);
    QCOMPARE(boxes->at(1).text, QStringLiteral("Save changes to second.txt?"));
    QCOMPARE(boxes->at(1).current_tab, 2);
    // The questions came over the start page, which stays.
    QCOMPARE(window.stack->currentIndex(), 0);
    QVERIFY(window.isVisible());
    QCOMPARE(read_bytes(first), QByteArray("x1"));
    QCOMPARE(read_bytes(second), QByteArray("2"));
    QCOMPARE(window.tabs->tabText(1), QStringLiteral("first.txt"));
    QCOMPARE(window.tabs->tabText(2), QStringLiteral("second.txt \u2022"));
    // The save made its own change of the recent list, and wrote that.
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ first, second }));
}

void TestFiles::changed_on_disk_data()
{
    QTest::addColumn<QString>(
        "change"); // what another program does to the file after the open (other_program)
    QTest::addColumn<QString>("command"); // "save", "quit" (the question's Yes saves), "save as" another file
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // to "File changed on disk", when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("on_disk"); // the file afterwards

    const QString rewrite = QStringLiteral("rewrite");
    const QString rename = QStringLiteral("rename");
    const QString remove = QStringLiteral("remove");
    const QByteArray ours = "new old";
    const QByteArray theirs = "other program";
    const QString save = QStringLiteral("save");
    const QString quit = QStringLiteral("quit");
    QTest::newRow("rewritten, save") << rewrite << save << QMessageBox::Save << true << ours;
    QTest::newRow("rewritten, cancel") << rewrite << save << QMessageBox::Cancel << true << theirs;
    QTest::newRow("replaced by a rename, save") << rename << save << QMessageBox::Save << true << ours;
    QTest::newRow("replaced by a rename, escape") << rename << save << ESCAPE << true << theirs;
    // The same length, and the modification time put back as `cp -p`, `touch -r` or `rsync -t` do:
    // only the change time tells.
    const QString same_size = QStringLiteral("same size and time");
    QTest::newRow("rewritten, same size and time, cancel")
        << same_size << save << QMessageBox::Cancel << true << QByteArray("new");
    QTest::newRow("removed") << remove << save << ESCAPE << false << ours;
    QTest::newRow("unchanged") << QString() << save << ESCAPE << false << ours;
    QTest::newRow("rewritten, quit, save") << rewrite << quit << QMessageBox::Save << true << ours;
    QTest::newRow("rewritten, quit, cancel") << rewrite << quit << QMessageBox::Cancel << true << theirs;
    QTest::newRow("rewritten, save as another file")
        << rewrite << QStringLiteral("save as") << ESCAPE << false << theirs;
}

void TestFiles::changed_on_disk()
{
    QFETCH(QString, change);
    QFETCH(QString, command);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, on_disk);
    const QString path = doc(QStringLiteral("doc.txt"), "old");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open_with_chooser(window, path));
    DocumentTab *tab = window.current_tab();
    QTest::keyClicks(tab->editor, QStringLiteral("new "));
    if (!change.isEmpty()) {
        other_program(change, path);
    }

    const bool quitting = command == QStringLiteral("quit");
    QList<QMessageBox::StandardButton> answers;
    // The answers go in the order of the boxes: first the question about unsaved changes, whose
    // Yes starts the save, then the one about the changed file.
    if (quitting) {
        answers << QMessageBox::Yes;
    }
    if (asked) {
        answers << answer;
    }
    auto boxes = answer_boxes(window, answers);
    const QString copy = dir + QStringLiteral("/copy.txt");
    if (quitting) {
        window.act_quit->trigger();
        QCOMPARE(boxes->takeFirst().title, QStringLiteral("Unsaved changes"));
    } else if (command == QStringLiteral("save as")) {
        auto chooser = modal::choose_file(copy);
        window.act_save_as->trigger();
        QVERIFY(chooser->seen);
        QCOMPARE(read_bytes(copy), QByteArray("new old"));
    } else {
        window.act_save->trigger();
    }
    QCOMPARE(boxes->size(), asked ? 1 : 0);
    if (asked) {
        const Box &question = boxes->first();
        QCOMPARE(question.title, QStringLiteral("File changed on disk"));
        QCOMPARE(question.text,
            QStringLiteral("\u201c%1\u201d was changed by another program since Quillo opened or last saved "
                           "it.\nSave over it?")
                .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Cancel);
        QCOMPARE(question.default_button, QMessageBox::Cancel);
        QCOMPARE(question.escape_button, QMessageBox::Cancel);
        QVERIFY(question.parented);
    }
    QCOMPARE(read_bytes(path), on_disk);
    // "Save As…" counts as saved although the original file keeps the other program's text,
    // because the tab's text went into the copy.
    const bool saved = on_disk == "new old" || command == QStringLiteral("save as");
    QCOMPARE(tab->is_dirty(), !saved);
    // Taken from the tab and not from the test's own path, since "Save As…" has moved the tab on
    // to copy.txt.
    const QString name = QFileInfo(*tab->path).fileName();
    QCOMPARE(window.tabs->tabText(0), saved ? name : name + QStringLiteral(" \u2022"));
    // A save that did not happen stops the quit, as a cancelled save chooser does.
    QCOMPARE(window.isVisible(), !(quitting && saved));

    // Once written, the file is the tab's own again: the next save asks nothing.
    if (saved && !quitting) {
        // The cursor still stands after "new ", as saving does not move it, so the file ends up
        // with "new again old".
        QTest::keyClicks(tab->editor, QStringLiteral("again "));
        window.act_save->trigger();
        QCOMPARE(read_bytes(*tab->path), QByteArray("new again old"));
        QVERIFY(!tab->is_dirty());
    }
}

void TestFiles::save_in_steps_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens while the save runs
    QTest::addColumn<bool>("saved"); // the file holds the new text afterwards
    QTest::newRow("left to finish") << QString() << true;
    QTest::newRow("Escape at once") << QStringLiteral("escape") << false;
    QTest::newRow("Quit: waited for") << QStringLiteral("quit") << true;
    QTest::newRow("the tab closed: waited for") << QStringLiteral("close") << true;
}

void TestFiles::save_in_steps()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, saved);
    const QByteArray old_text = document_saved_in_steps();
    const QString path = doc(QStringLiteral("big.txt"), old_text);
    MainWindow window;
    window.show();
    DocumentTab *tab = typed_for_a_save_in_steps(window, path);
    QVERIFY(tab);
    auto finished = std::make_shared<std::optional<IoResult>>();
    connect(
        tab, &DocumentTab::save_finished, this, [finished](const IoResult &result) { *finished = result; });
    window.act_save->trigger();
    QVERIFY(tab->is_saving());
    // Held after its first step.
    tab->findChild<QTimer *>(QStringLiteral("job steps"))->stop();
    // Read-only meanwhile, and the file still the old one.
    QTest::keyClicks(tab->editor, QStringLiteral("x"));
    QCOMPARE(tab->text().toUtf8(), "new " + old_text);
    QCOMPARE(read_bytes(path), old_text);
    if (meanwhile == QStringLiteral("escape")) {
        QTest::keyClick(tab->editor, Qt::Key_Escape);
    } else if (meanwhile == QStringLiteral("quit")) {
        window.act_quit->trigger();
    } else if (meanwhile == QStringLiteral("close")) {
        window.close_tab(0);
    } else {
        tab->findChild<QTimer *>(QStringLiteral("job steps"))->start();
    }
    QVERIFY(wait_until([&finished] { return finished->has_value(); }));
    QCOMPARE((*finished)->ok, saved);
    QCOMPARE(read_bytes(path), saved ? with_platform_breaks("new " + old_text) : old_text);
    // Never a temporary file left beside it.
    QCOMPARE(entries(QFileInfo(path).path()), QStringList { QStringLiteral("big.txt") });
    if (meanwhile == QStringLiteral("quit")) {
        QVERIFY(!window.isVisible());
    } else if (meanwhile != QStringLiteral("close")) {
        QVERIFY(!tab->is_busy());
        QCOMPARE(tab->is_dirty(), !saved);
        QVERIFY(!tab->editor->isReadOnly());
    }
}

void TestFiles::changed_on_disk_by_a_second_tab()
{
    const QString path = doc(QStringLiteral("doc.txt"), "old");
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, path));
    // "Open Recent" gives the document a second tab.
    window.menu_recent->actions().constFirst()->trigger();
    QVERIFY(wait_for_opens(window.tabs));
    QCOMPARE(window.tabs->count(), 2);
    auto *first = qobject_cast<DocumentTab *>(window.tabs->widget(0));
    auto *second = qobject_cast<DocumentTab *>(window.tabs->widget(1));
    QCOMPARE(*second->path, recorded(path));
    QTest::keyClicks(first->editor, QStringLiteral("first "));
    QTest::keyClicks(second->editor, QStringLiteral("second "));

    window.tabs->setCurrentIndex(0);
    window.act_save->trigger();
    QCOMPARE(read_bytes(path), QByteArray("first old"));

    // The second tab's file is no longer the one it read: its save asks, and Cancel keeps the first's text.
    window.tabs->setCurrentIndex(1);
    auto boxes = answer_boxes(window, { QMessageBox::Cancel });
    window.act_save->trigger();
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(boxes->first().title, QStringLiteral("File changed on disk"));
    QCOMPARE(read_bytes(path), QByteArray("first old"));
    QVERIFY(second->is_dirty());

    // Closing that tab with Yes asks the same; Save writes its text over the first's.
    boxes = answer_boxes(window, { QMessageBox::Yes, QMessageBox::Save });
    close_button(window.tabs, 1)->click();
    QCOMPARE(boxes->size(), 2);
    QCOMPARE(boxes->at(1).title, QStringLiteral("File changed on disk"));
    QCOMPARE(read_bytes(path), QByteArray("second old"));
    QCOMPARE(window.tabs->count(), 1);

    // Now the first tab's file has changed under it in turn.
    QTest::keyClicks(first->editor, QStringLiteral("more "));
    boxes = answer_boxes(window, { QMessageBox::Cancel });
    window.act_save->trigger();
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(read_bytes(path), QByteArray("second old"));
}

void TestFiles::close_while_a_job_runs_data()
{
    QTest::addColumn<QString>("job"); // "paste", "paste into typing" (after unsaved typing), "copy"
    QTest::addColumn<QString>("command"); // "quit", or "close" (the tab's close button)
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // to "Unsaved changes"
    const QString paste = QStringLiteral("paste");
    const QString quit = QStringLiteral("quit");
    const QString close = QStringLiteral("close");
    QTest::newRow("paste, Quit, Cancel") << paste << quit << ESCAPE;
    QTest::newRow("paste, Quit, Yes") << paste << quit << QMessageBox::Yes;
    QTest::newRow("paste, Quit, No") << paste << quit << QMessageBox::No;
    QTest::newRow("paste into typing, Quit, Cancel") << QStringLiteral("paste into typing") << quit << ESCAPE;
    QTest::newRow("paste, close, Cancel") << paste << close << ESCAPE;
    QTest::newRow("paste, close, Yes") << paste << close << QMessageBox::Yes;
    QTest::newRow("copy, Quit with another tab unsaved, Cancel") << QStringLiteral("copy") << quit << ESCAPE;
}

void TestFiles::close_while_a_job_runs()
{
    // Nothing a person asked for is dropped by a close that is not agreed: Cancel leaves the job
    // running, and it ends as it would have. A big paste counts as an unsaved change, also in a
    // document that had none: Yes lets it finish and saves it, No ends it.
    QFETCH(QString, job);
    QFETCH(QString, command);
    QFETCH(QMessageBox::StandardButton, answer);
    const QByteArray old_text = "old\n";
    const QString path = doc(QStringLiteral("doc.txt"), old_text);
    const QString pasted = QStringLiteral("a pasted line\n").repeated(40000);
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, path));
    DocumentTab *tab = window.current_tab();
    QString expected = QString::fromUtf8(old_text);
    if (job == QStringLiteral("copy")) {
        // The question comes for another tab; the copy meanwhile is this one's. A text that no
        // machine takes in one step of the job (2 ms; on Windows a tick of the system's timer,
        // 15.6 ms), so that the copy still runs after it.
#ifdef Q_OS_WIN
        const int copies = 40;
#else
        const int copies = 10;
#endif
        tab->editor->setPlainText(pasted.repeated(copies));
        tab->editor->document()->setModified(false);
        window.act_new->trigger();
        QTest::keyClicks(window.current_tab()->editor, QStringLiteral("draft"));
        window.tabs->setCurrentIndex(0);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        tab->editor->selectAll();
        tab->copy();
        expected = pasted.repeated(copies);
    } else {
        if (job == QStringLiteral("paste into typing")) {
            QTest::keyClicks(tab->editor, QStringLiteral("x"));
            expected.prepend(u'x');
        }
        QGuiApplication::clipboard()->setText(pasted);
        tab->editor->moveCursor(QTextCursor::End);
        tab->paste();
        expected += pasted;
    }
    // Held after its first step.
    QVERIFY(tab->is_busy());
    auto *steps = tab->findChild<QTimer *>(QStringLiteral("job steps"));
    steps->stop();
    QCOMPARE(tab->is_dirty(), job != QStringLiteral("copy"));

    auto boxes = answer_boxes(window, { answer });
    if (command == QStringLiteral("quit")) {
        window.act_quit->trigger();
    } else {
        close_button(window.tabs, 0)->click();
    }
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(boxes->first().title, QStringLiteral("Unsaved changes"));
    QCOMPARE(boxes->first().text,
        job == QStringLiteral("copy") ? QStringLiteral("Save changes to Untitled?")
                                      : QStringLiteral("Save changes to doc.txt?"));
    if (answer == ESCAPE) {
        // The window and its tabs as they were, the job still running; left to itself, it ends as
        // it would have.
        QVERIFY(window.isVisible());
        QCOMPARE(window.tabs->count(), job == QStringLiteral("copy") ? 2 : 1);
        if (job == QStringLiteral("copy")) {
            // A copy runs to its end before the question: its text is on the clipboard.
            QVERIFY(!tab->is_busy());
        } else {
            QVERIFY(tab->is_busy());
            steps->start();
            QVERIFY(wait_until([tab] { return !tab->is_busy(); }));
            QVERIFY(tab->is_dirty());
        }
        QCOMPARE(tab->text(), expected);
        if (job == QStringLiteral("copy")) {
            QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        }
        QCOMPARE(read_bytes(path), old_text);
        return;
    }
    if (command == QStringLiteral("quit")) {
        QVERIFY(!window.isVisible());
    } else {
        QCOMPARE(window.tabs->count(), 0);
    }
    QCOMPARE(
        read_bytes(path), answer == QMessageBox::Yes ? with_platform_breaks(expected.toUtf8()) : old_text);
}

void TestFiles::focus_after_a_tab_closes()
{
    // The keys go on to the document that shows once the current tab is closed. In a real window
    // system (the test run again under Xvfb), the close button is clicked and the keys typed through
    // the X server, as a person's would be.
    const bool through_x = QGuiApplication::platformName() == QStringLiteral("xcb");
    MainWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.act_new->trigger();
    window.act_new->trigger();
    QCOMPARE(QApplication::focusWidget(), window.current_tab()->editor);
    QAbstractButton *close = close_button(window.tabs, 1);
    if (through_x) {
        const QPoint at = close->mapToGlobal(close->rect().center());
        QVERIFY(run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("1") }));
    } else {
        close->click();
    }
    QTRY_COMPARE(window.tabs->count(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), window.current_tab()->editor);
    if (through_x) {
        QVERIFY(run(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("typed") }));
    } else {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    }
    QTRY_COMPARE(window.current_tab()->text(), QStringLiteral("typed"));
}

void TestFiles::save_meets_an_outside_change_data()
{
    QTest::addColumn<QString>("change"); // what another program does while the save runs (other_program)
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // to the box that comes
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("saved"); // the file holds the new text afterwards

    const QString rename = QStringLiteral("rename");
    const QString rewrite = QStringLiteral("rewrite");
    const QString changed = QStringLiteral("File changed on disk");
    QTest::newRow("replaced by a rename, Cancel") << rename << QMessageBox::Cancel << changed << false;
    QTest::newRow("replaced by a rename, Escape") << rename << ESCAPE << changed << false;
    QTest::newRow("replaced by a rename, Save") << rename << QMessageBox::Save << changed << true;
    QTest::newRow("rewritten, Cancel") << rewrite << QMessageBox::Cancel << changed << false;
    QTest::newRow("a folder in its place")
        << QStringLiteral("folder") << QMessageBox::Ok << QStringLiteral("Save failed") << false;
}

void TestFiles::save_meets_an_outside_change()
{
    // A save looks at its file again right before it puts its own in place: what another program
    // wrote there while the save ran is not lost without a question. Whatever box comes, the save's
    // progress is gone before it.
    QFETCH(QString, change);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, box);
    QFETCH(bool, saved);
    const QByteArray old_text = document_saved_in_steps();
    const QString path = doc(QStringLiteral("big.txt"), old_text);
    MainWindow window;
    window.show();
    DocumentTab *tab = typed_for_a_save_in_steps(window, path);
    QVERIFY(tab);
    window.act_save->trigger();
    QVERIFY(tab->is_busy());
    // Held after its first step, long enough for its progress to show.
    auto *steps = tab->findChild<QTimer *>(QStringLiteral("job steps"));
    steps->stop();
    QTest::qWait(400);
    window.update_status_bar();
    QVERIFY(window.job_progress->bar->isVisible());
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Saving big.txt\u2026"));

    other_program(change, path);
    struct Seen
    {
        QString title;
        bool progress = true;
        QString message;
    };
    auto seen = std::make_shared<QList<Seen>>();
    modal::on_next<QMessageBox>([&window, seen, answer](QMessageBox *shown, modal::Seen &) {
        seen->append({ shown->windowTitle(), window.job_progress->bar->isVisible(),
            window.statusBar()->currentMessage() });
        if (answer == ESCAPE) {
            QTest::keyClick(shown, Qt::Key_Escape);
        } else {
            shown->button(answer)->click();
        }
    });
    steps->start();
    QVERIFY(wait_until([&seen] { return !seen->isEmpty() && !QApplication::activeModalWidget(); }));
    // Saving over it begins the save again.
    QVERIFY(wait_until([tab] { return !tab->is_busy(); }));
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->first().title, box);
    QVERIFY(!seen->first().progress);
    QCOMPARE(seen->first().message, QString());
    // Nothing beside the file, and the tab unsaved unless it saved over the other program's file.
    QCOMPARE(entries(QFileInfo(path).path()), QStringList { QStringLiteral("big.txt") });
    QCOMPARE(tab->is_dirty(), !saved);
    if (QFileInfo(path).isFile()) {
        QCOMPARE(
            read_bytes(path), saved ? with_platform_breaks("new " + old_text) : QByteArray("other program"));
    }
}

void TestFiles::session_end_without_leave_to_ask()
{
    // The toolkit's own session manager object, as the platform hands it to the program when the
    // session ends. The offscreen platform gives no leave to ask, as a session manager that ends the
    // session at once does.
    auto *manager = qApp->findChild<QSessionManager *>();
    QVERIFY(manager);
    QVERIFY(!manager->allowsInteraction());

    const QString path = doc(QStringLiteral("doc.txt"), "old");
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, path));
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("new "));
    window.act_new->trigger();
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("draft"));
    // Removed so that the settings found after the request can only have been written by the
    // handling of that request.
    QFile::remove(SETTINGS_FILE());

    // Nothing is asked (a box would wait here for an answer) and nothing is saved unasked; the settings
    // file is written.
    Q_EMIT qApp->commitDataRequest(*manager);
    QCOMPARE(read_bytes(path), QByteArray("old"));
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("doc.txt \u2022"));
    QCOMPARE(window.tabs->tabText(1), QStringLiteral("Untitled \u2022"));
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ path }));
    QVERIFY(window.isVisible());

    // Typing after that, the session goes on: closing asks again.
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("!"));
    auto boxes = answer_boxes(window, { QMessageBox::Cancel });
    window.close();
    QCOMPARE(boxes->size(), 1);
    QVERIFY(window.isVisible());
    // Only the close that the session manager's quit then brings goes without asking (session_end.sh
    // runs that one for real); any other close asks as usual.
    Q_EMIT qApp->commitDataRequest(*manager);
    // Both tabs are dirty, the opened document and the untitled draft, so a close that asks as
    // usual brings two questions.
    boxes = answer_boxes(window, { QMessageBox::No, QMessageBox::No });
    window.close();
    QCOMPARE(boxes->size(), 2);
    QVERIFY(!window.isVisible());
    QCOMPARE(read_bytes(path), QByteArray("old"));
}

void TestFiles::folder_sync_fails_after_the_rename()
{
#ifdef Q_OS_WIN
    QSKIP("a file system that fails a folder's sync is a FUSE mount, which Windows lacks; and there a save "
          "needs no sync of the folder (the new name is written through)");
#endif
    if (!ignores_file_modes()) {
        QSKIP("mounting a file system needs root");
    }
    // The folder `backing` mounted again at `mounted` through a FUSE file system that fails every sync
    // of a folder with an I/O error.
    const QString backing = dir + QStringLiteral("/backing");
    const QString mounted = dir + QStringLiteral("/mounted");
    QVERIFY(QDir(dir).mkdir(QStringLiteral("backing")));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("mounted")));
    write_fixture(backing + QStringLiteral("/doc.txt"), "old");
    QProcess file_system;
    file_system.setProcessChannelMode(QProcess::MergedChannels);
    file_system.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(QUILLO_SOURCE_DIR "/tests/support/folder_sync_fails.py"), backing, mounted });
    const auto is_mounted = [&mounted] { return QStorageInfo(mounted).rootPath() == mounted; };
    QTRY_VERIFY_WITH_TIMEOUT(is_mounted() || file_system.state() == QProcess::NotRunning, 20000);
    if (!is_mounted()) {
        QSKIP(qPrintable(QStringLiteral("cannot mount the FUSE file system (Debian packages fuse3 or fuse, "
                                        "python3-fusepy): ")
            + QString::fromLocal8Bit(file_system.readAll())));
    }
    const auto unmount = qScopeGuard([&] {
        run(QStringLiteral("umount"), { mounted });
        file_system.waitForFinished();
    });

    const QString path = mounted + QStringLiteral("/doc.txt");
    const QString notice =
        QStringLiteral("Saved \u201c%1\u201d, but its folder could not be synced to the disk (Input/output "
                       "error): until the system writes it, a power loss could bring back the old file.")
            .arg(path);
    // Once the rename went through the save happened: the tab is saved, and the failed sync is a notice.
    {
        AppState state;
        DocumentTab tab(state);
        QVERIFY(load_and_wait(tab, path).ok);
        edit_text(tab, QStringLiteral("old"));
        const IoResult result = tab.save_to(path);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.warning, notice);
        QVERIFY(!tab.is_dirty());
    }
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, path));
    QTest::keyClicks(window.current_tab()->editor, QStringLiteral("new "));
    window.act_save->trigger();
    QCOMPARE(read_bytes(backing + QStringLiteral("/doc.txt")), QByteArray("new old"));
    QCOMPARE(entries(backing), QStringList { QStringLiteral("doc.txt") });
    QCOMPARE(window.tabs->tabText(0), QStringLiteral("doc.txt"));
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    QCOMPARE(window.statusBar()->currentMessage(), notice);
    QCOMPARE(read_bytes(SETTINGS_FILE()), settings_text({ path }));
}

void TestFiles::lossy_open_is_told_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // in the status bar after the open
    QTest::addColumn<QByteArray>("saved"); // the file after a save

    // The message counts bytes, not replacement characters. In the last row E9, EF and the pair E2
    // 82 are four bytes, but they show as three U+FFFD, each of which is saved as EF BF BD.
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9\n") << QString() << QByteArray("caf\xC3\xA9\n");
    QTest::newRow("one Latin-1 byte")
        << QByteArray("caf\xE9\n")
        << QStringLiteral(
               "1 byte of \u201clatin1.txt\u201d is not UTF-8: it shows as U+FFFD (\uFFFD), and a save "
               "writes U+FFFD in its place.")
        << QByteArray("caf\xEF\xBF\xBD\n");
    // A sequence cut short: its two bytes show as one U+FFFD.
    QTest::newRow("Latin-1 words and a cut sequence")
        << QByteArray("caf\xE9 na\xEFve \xE2\x82!")
        << QStringLiteral(
               "4 bytes of \u201clatin1.txt\u201d are not UTF-8: they show as U+FFFD (\uFFFD), and a "
               "save writes U+FFFD in their place.")
        << QByteArray("caf\xEF\xBF\xBD na\xEF\xBF\xBDve \xEF\xBF\xBD!");
}

void TestFiles::lossy_open_is_told()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(QByteArray, saved);
    const QString path = doc(QStringLiteral("latin1.txt"), bytes);
    MainWindow window;
    window.show();
    QVERIFY(open_with_chooser(window, path));
    QCOMPARE(window.statusBar()->currentMessage(), message);
    // The message takes the path's place, also once the status bar has laid itself out again (the
    // open's progress widgets leave it once the event loop runs).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(window.lbl_file->isVisible(), message.isEmpty());
    // Nothing else changes: the tab is saved, and a save writes what the editor shows.
    QCOMPARE(window.lbl_dirty->text(), QStringLiteral("Saved"));
    window.act_save->trigger();
    QCOMPARE(read_bytes(path), with_platform_breaks(saved));
}

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
