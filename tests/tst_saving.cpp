#include "documents/document_tab.h"
#include "documents/files/system_file.h"
#include "documents/jobs/save_job.h"
#include "documents/text/text_codec.h"
#include "support/files.h"
#include "support/run_self.h"
#include "support/system.h"
#include "support/ui.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <limits>
#include <memory>
#ifdef Q_OS_WIN

#include <io.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

// What a save keeps of a file (owner, group, mode, ACL, extended attributes, hard links), what it does
// when it cannot keep them or the disk is full, and which files are opened at all.
// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestSaving : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void special_files_are_refused_data();
    void special_files_are_refused();
    void identity_is_kept_data();
    void identity_is_kept();
    void identity_is_kept_for_a_test_user();
    void attributes_and_acl_are_kept_data();
    void attributes_and_acl_are_kept();
    void full_disk_and_no_room_for_a_new_file_data();
    void full_disk_and_no_room_for_a_new_file();
    void no_reservation_checks_free_space_data();
    void no_reservation_checks_free_space();
    void temporary_file_is_hidden_data();
    void temporary_file_is_hidden();
    void available_memory_is_plausible();
    void job_in_steps_writes_the_text_data();
    void job_in_steps_writes_the_text();
    void stopped_job_leaves_a_whole_file_data();
    void stopped_job_leaves_a_whole_file();
    void write_in_place_is_exact_data();
    void write_in_place_is_exact();
#ifdef Q_OS_WIN
    void time_stamps_of_any_date_data();
    void time_stamps_of_any_date();
#endif
};

namespace {

// Set by identity_is_kept_for_a_test_user for the test user: a file that belongs to root, in a group of
// the test user's that may write it.
constexpr char FOREIGN_FILE[] = "QUILLO_TEST_FOREIGN_FILE";

QByteArray on_disk(const QString &text)
{
    return with_line_separator(text, platform_line_separator()).toUtf8();
}

#ifdef Q_OS_WIN
// What the system tells of a file: on Windows its mode is its read-only attribute (0444 or 0666), its
// inode the file index, and no owner or group is looked at.
struct Status
{
    int mode = -1; // -1 when nothing is there
    quint64 links = 0;
    quint64 inode = 0;
    bool regular = false;
};

Status status_of(const QString &path)
{
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info {};
    Status status;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        status = { info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666, info.nNumberOfLinks,
            (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            GetFileType(handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) };
    }
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return status;
}
#else
struct Status
{
    uid_t owner = 0;
    gid_t group = 0;
    int mode = -1; // permission bits; -1 when nothing is there
    nlink_t links = 0;
    ino_t inode = 0;
    bool regular = false;
};

Status status_of(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    return { st.st_uid, st.st_gid, int(st.st_mode & 07777), st.st_nlink, st.st_ino, S_ISREG(st.st_mode) };
}

// A supplementary group of this process other than its primary group, or -1.
long second_group()
{
    QList<gid_t> groups(qMax(::getgroups(0, nullptr), 0));
    if (groups.isEmpty()) {
        return -1;
    }
    groups.resize(qMax(::getgroups(int(groups.size()), groups.data()), 0));
    for (const gid_t group : groups) {
        if (group != ::getegid()) {
            return long(group);
        }
    }
    return -1;
}

// The user extended attributes of `path`, by name.
QMap<QByteArray, QByteArray> user_attributes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(4096, '\0');
    const ssize_t length = ::listxattr(name.constData(), names.data(), size_t(names.size()));
    QMap<QByteArray, QByteArray> result;
    for (const QByteArray &key : names.left(qMax<qsizetype>(length, 0)).split('\0')) {
        if (key.startsWith("user.")) {
            QByteArray value(4096, '\0');
            const ssize_t size =
                ::getxattr(name.constData(), key.constData(), value.data(), size_t(value.size()));
            result.insert(key, value.left(qMax<qsizetype>(size, 0)));
        }
    }
    return result;
}

QString acl_of(const QString &path)
{
    QByteArray output;
    run(QStringLiteral("getfacl"),
        { QStringLiteral("--omit-header"), QStringLiteral("--numeric"), QStringLiteral("--absolute-names"),
            path },
        &output);
    return QString::fromLocal8Bit(output);
}

// An id from 61000 up that no user (or group) has.
template <typename Lookup> unsigned free_id(Lookup lookup, unsigned after = 60999)
{
    unsigned id = after + 1;
    while (lookup(id) != nullptr) {
        ++id;
    }
    return id;
}
#endif

} // namespace

void TestSaving::special_files_are_refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: an ordinary file, opened and saved

    QTest::newRow("regular file") << QStringLiteral("file") << QString();
#ifndef Q_OS_WIN
    // QFile::link makes a shortcut on Windows, no link the system follows.
    QTest::newRow("symbolic link to a file") << QStringLiteral("link") << QString();
#endif
    QTest::newRow("named pipe") << QStringLiteral("fifo")
                                << QStringLiteral("It is not a regular file (a named pipe)");
    QTest::newRow("character device")
        << QStringLiteral("device") << QStringLiteral("It is not a regular file (a character device)");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("It is a folder, not a file");
}

void TestSaving::special_files_are_refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("x"));
    const QByteArray content = "some text\n";
    QVERIFY(write_bytes(dir.filePath(QStringLiteral("real")), content));
    QStringList names { QStringLiteral("real"), QStringLiteral("x") };
#ifdef Q_OS_WIN
    // A pipe that waits for its clients, and NUL: neither has a name in the folder.
    std::unique_ptr<NamedPipe> pipe;
    if (kind == QStringLiteral("fifo")) {
        pipe = std::make_unique<NamedPipe>(QFileInfo(dir.path()).fileName());
        QVERIFY(pipe->made());
        path = pipe->path;
        names.removeLast();
    } else if (kind == QStringLiteral("device")) {
        path = QStringLiteral("\\\\.\\NUL");
        names.removeLast();
    } else
#endif
        if (kind == QStringLiteral("file")) {
        QVERIFY(write_bytes(path, content));
    } else if (kind == QStringLiteral("link")) {
        QVERIFY(QFile::link(QStringLiteral("real"), path));
    }
#ifndef Q_OS_WIN
    else if (kind == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == QStringLiteral("device")) {
        // Root makes a null device of its own: a save that replaced it by a file would break only the
        // copy. A normal user may point at /dev/null, which it cannot replace.
        if (ignores_file_modes()) {
            if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                QSKIP(qPrintable(QStringLiteral("cannot make a device node: ") + qt_error_string(errno)));
            }
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        }
    }
#endif
    else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x")));
    }
    const Status before = status_of(path);

    // Opening a named pipe with no writer would wait for one: it must be refused at once.
    const OpenedFile opened = open_regular_file(path);
    QCOMPARE(opened.error, reason);
    QCOMPARE(bool(opened.file), reason.isEmpty());
    if (opened.file) {
        QCOMPARE(opened.size, content.size());
        QCOMPARE(opened.file->readAll(), content);
        // Closed, as an open closes it: a file held open is another program's matter (on Windows the
        // replaced file then stays beside it, under Wine as "rf….tmp").
        opened.file->close();
    }

    AppState state;
    DocumentTab tab(state);
    edit_text(tab, QStringLiteral("new\n"));
    const IoResult saved = tab.save_to(path);
    QCOMPARE(saved.ok, reason.isEmpty());
    if (saved.ok) {
        QCOMPARE(read_bytes(path), on_disk(QStringLiteral("new\n")));
        QCOMPARE(QFileInfo(path).isSymLink(), kind == QStringLiteral("link"));
    } else {
        QVERIFY2(saved.error.contains(reason), qPrintable(saved.error));
        QVERIFY(tab.is_dirty());
        QVERIFY(!tab.path.has_value());
        // Still what it was: nothing replaced the pipe, the folder or the device.
        const Status after = status_of(path);
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.regular, false);
        QCOMPARE(read_bytes(dir.filePath(QStringLiteral("real"))), content);
    }
    QCOMPARE(entries(dir.path()), names);
}

// These rows need a user who is not root and has a second group; when the tests run as root,
// identity_is_kept_for_a_test_user runs them again as a throwaway user.
void TestSaving::identity_is_kept_data()
{
    if (ignores_file_modes()) {
        QSKIP("root may give files away; identity_is_kept_for_a_test_user runs these rows");
    }
    QTest::addColumn<bool>("foreign"); // a file of another user's, writable through its group
    QTest::addColumn<bool>("second_group"); // the file's group is not the user's primary group
    QTest::addColumn<int>("mode"); // -1: no file yet
    QTest::addColumn<bool>("hard_link"); // the file has a second name
    QTest::addColumn<bool>("in_place"); // so it must be written in place

#ifndef Q_OS_WIN
    // Windows files have no group, and their owner is not the save's to keep: ReplaceFileW keeps it.
    QTest::newRow("own file in a second group, 0640") << false << true << 0640 << false << false;
    QTest::newRow("own file in a second group, setgid 2660") << false << true << 02660 << false << false;
    QTest::newRow("another user's file, writable through its group") << true << true << 0660 << false << true;
#endif
    QTest::newRow("second hard link") << false << false << 0644 << true << true;
    QTest::newRow("new file") << false << false << -1 << false << false;
}

void TestSaving::identity_is_kept()
{
    QFETCH(bool, foreign);
    QFETCH(bool, second_group);
    static_cast<void>(second_group); // no group on Windows
    QFETCH(int, mode);
    QFETCH(bool, hard_link);
    QFETCH(bool, in_place);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString file = dir.filePath(QStringLiteral("doc.txt"));
    QStringList names;
    if (foreign) {
        file = qEnvironmentVariable(FOREIGN_FILE);
        if (file.isEmpty()) {
            QSKIP("needs a file of another user's: made when the tests run as root");
        }
        names << QStringLiteral("doc.txt");
    } else if (mode >= 0) {
        QVERIFY(write_bytes(file, "old\n"));
#ifndef Q_OS_WIN
        if (second_group) {
            const long group = ::second_group();
            if (group < 0) {
                QSKIP("the user running the tests is in no second group");
            }
            QCOMPARE(::chown(QFile::encodeName(file).constData(), uid_t(-1), gid_t(group)), 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
#endif
        names << QStringLiteral("doc.txt");
    }
    if (hard_link) {
        QVERIFY(make_hard_link(file, file + QStringLiteral("2")));
        names << QStringLiteral("doc.txt2");
    }
    const QString folder = QFileInfo(file).path();
    const Status before = status_of(file);

    AppState state;
    DocumentTab tab(state);
    if (mode >= 0) {
        QVERIFY(load_and_wait(tab, file).ok);
    }
    edit_text(tab, QStringLiteral("new text\n"));
    const IoResult result = tab.save_to(file);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(!tab.is_dirty());

    const Status after = status_of(file);
    QCOMPARE(read_bytes(file), on_disk(QStringLiteral("new text\n")));
    if (mode < 0) {
#ifdef Q_OS_WIN
        QCOMPARE(after.mode, 0666);
#else
        const mode_t umask = ::umask(0);
        ::umask(umask);
        QCOMPARE(after.mode, int(0666 & ~umask));
        QCOMPARE(after.owner, ::geteuid());
        QCOMPARE(after.group, ::getegid());
#endif
        names << QStringLiteral("doc.txt");
    } else {
#ifndef Q_OS_WIN
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.group, before.group);
#endif
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.inode == before.inode, in_place);
    }
    QCOMPARE(after.links, decltype(after.links)(hard_link ? 2 : 1));
    if (hard_link) {
        QCOMPARE(read_bytes(file + QStringLiteral("2")), on_disk(QStringLiteral("new text\n")));
    }
    QCOMPARE(entries(folder), names);
}

void TestSaving::identity_is_kept_for_a_test_user()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no setuid, nor files of a group: identity_is_kept ran as the user");
#else
    if (::geteuid() != 0) {
        QSKIP("not root: identity_is_kept ran as this user");
    }
    // A throwaway user, with a primary group and a second group, on ids no account has.
    RunAs user;
    user.uid = free_id([](unsigned id) { return ::getpwuid(id); });
    user.gid = free_id([](unsigned id) { return ::getgrgid(id); });
    const gid_t team = free_id([](unsigned id) { return ::getgrgid(id); }, user.gid);
    user.groups = { team };

    // Its home, and in a folder of its own a file of root's that the group `team` may write.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath(QStringLiteral("foreign"));
    const QString foreign = folder + QStringLiteral("/doc.txt");
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("foreign")));
    QVERIFY(write_bytes(foreign, "old\n"));
    QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 0, team), 0);
    QCOMPARE(::chmod(QFile::encodeName(foreign).constData(), 0660), 0);
    for (const QString &path : { home.path(), folder }) {
        QCOMPARE(::chown(QFile::encodeName(path).constData(), user.uid, user.gid), 0);
    }

    QProcessEnvironment environment;
    for (const char *name : { "HOME", "TMPDIR", "XDG_RUNTIME_DIR" }) {
        environment.insert(QLatin1String(name), home.path());
    }
    environment.insert(QLatin1String(FOREIGN_FILE), foreign);
    const ChildRun child = run_self({ QStringLiteral("identity_is_kept") }, environment, &user);
    if (!child.started || !child.output.contains(QStringLiteral("Totals:"))) {
        QSKIP(qPrintable(QStringLiteral("the tests cannot run as a throwaway user here: ") + child.output));
    }
    QVERIFY2(child.passed, qPrintable(child.output));
    QVERIFY2(!child.output.contains(QStringLiteral("SKIP")), qPrintable(child.output));
#endif
}

void TestSaving::attributes_and_acl_are_kept_data()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX ACLs and extended attributes: on Windows ReplaceFileW carries a file's ACL, attributes "
          "and streams over, and Wine keeps no ACL but as a Unix mode");
#endif
    QTest::addColumn<bool>("file_acl"); // the file has an ACL of its own
    QTest::addColumn<bool>("folder_acl"); // its folder gives every new file an ACL

    QTest::newRow("file ACL") << true << false;
    QTest::newRow("folder default ACL, none on the file") << false << true;
    QTest::newRow("both") << true << true;
}

void TestSaving::attributes_and_acl_are_kept()
{
    QFETCH(bool, file_acl);
    QFETCH(bool, folder_acl);
#ifdef Q_OS_WIN
    static_cast<void>(file_acl);
    static_cast<void>(folder_acl);
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("doc.txt"));
    QVERIFY(write_bytes(file, "old\n"));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QByteArray value = "kept \xE2\x9C\x93";
    if (::setxattr(QFile::encodeName(file).constData(), "user.quillo.note", value.constData(),
            size_t(value.size()), 0)
        != 0) {
        QSKIP(qPrintable(QStringLiteral("the file system of %1 has no user extended attributes: %2")
                             .arg(dir.path(), qt_error_string(errno))));
    }
    // The nobody account stands for any other user.
    QByteArray output;
    if (file_acl
        && !run(QStringLiteral("setfacl"), { QStringLiteral("-m"), QStringLiteral("u:65534:rw-"), file },
            &output)) {
        QSKIP(qPrintable(QStringLiteral("setfacl (Debian package acl) cannot set an ACL here: ")
            + QString::fromLocal8Bit(output)));
    }
    if (folder_acl
        && !run(QStringLiteral("setfacl"),
            { QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:65534:rwx"), dir.path() },
            &output)) {
        QSKIP(qPrintable(QStringLiteral("setfacl (Debian package acl) cannot set an ACL here: ")
            + QString::fromLocal8Bit(output)));
    }
    const QString acl = acl_of(file);
    QCOMPARE(acl.contains(QStringLiteral("user:65534:")), file_acl);
    const Status before = status_of(file);

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, file).ok);
    edit_text(tab, QStringLiteral("new\n"));
    const IoResult result = tab.save_to(file);
    QVERIFY2(result.ok, qPrintable(result.error));

    QCOMPARE(read_bytes(file), on_disk(QStringLiteral("new\n")));
    QCOMPARE(acl_of(file), acl);
    QCOMPARE(user_attributes(file), (QMap<QByteArray, QByteArray> { { "user.quillo.note", value } }));
    const Status after = status_of(file);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(after.group, before.group);
    QVERIFY(after.inode != before.inode); // replaced, not written in place
    QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("doc.txt") });
#endif
}

void TestSaving::full_disk_and_no_room_for_a_new_file_data()
{
#ifdef Q_OS_WIN
    QSKIP("a small disk to fill is a tmpfs mounted by root: Windows mounts none for a user");
#endif
    QTest::addColumn<int>("free_pages");

    QTest::newRow("no room at all") << 0;
    QTest::newRow("room for part of the text") << 2;
}

void TestSaving::full_disk_and_no_room_for_a_new_file()
{
    QFETCH(int, free_pages);
#ifdef Q_OS_WIN
    static_cast<void>(free_pages);
#else
    if (::geteuid() != 0) {
        QSKIP("mounting a small file system needs root");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("small disk"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("small disk")));
    // Three inodes: the root folder, the document and the filler. Not even root can add a file then.
    QByteArray output;
    if (!run(QStringLiteral("mount"),
            { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                QStringLiteral("size=64k,nr_inodes=3"), QStringLiteral("tmpfs"), disk },
            &output)) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(output)));
    }
    const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), { disk }); });

    const QString document = disk + QStringLiteral("/doc.txt");
    const QByteArray old_bytes = QByteArray("old line\n").repeated(1000);
    QVERIFY(write_bytes(document, old_bytes));
    QCOMPARE(::chown(QFile::encodeName(document).constData(), 0, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(document).constData(), 0640), 0);
    QFile filler(disk + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    while (filler.write(page) == page.size()) { }
    QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - free_pages * page.size())));
    QVERIFY(!QFile(disk + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
    const Status before = status_of(document);

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, document).ok);
    const QString new_text = QStringLiteral("new line\n").repeated(4000);
    edit_text(tab, new_text);

    // A job in small steps fails as the tab's save does, and the text stays to save again.
    {
        SaveJob job(tab.editor->document(), document, platform_line_separator(), 1000);
        int steps = 0;
        while (job.step(0)) {
            QVERIFY(job.error().isNull());
            ++steps;
        }
        QVERIFY(steps > 10);
        QVERIFY(job.error().startsWith(QStringLiteral("Could not save \u201c%1\u201d.").arg(document)));
        QVERIFY2(job.error().contains(QStringLiteral("No space left on device")), qPrintable(job.error()));
        QCOMPARE(job.result().error, job.error());
        QCOMPARE(read_bytes(document), old_bytes);
        QCOMPARE(entries(disk), (QStringList { QStringLiteral("doc.txt"), QStringLiteral("filler") }));
    }
    const IoResult result = tab.save_to(document);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(document)), qPrintable(result.error));
    QVERIFY2(result.error.contains(QStringLiteral("No space left on device")), qPrintable(result.error));
    QCOMPARE(read_bytes(document), old_bytes);
    QCOMPARE(status_of(document).mode, before.mode);
    QCOMPARE(entries(disk), (QStringList { QStringLiteral("doc.txt"), QStringLiteral("filler") }));
    QVERIFY(tab.is_dirty());
    QCOMPARE(tab.text(), new_text);
    QCOMPARE(tab.path, std::optional<QString>(document));

    // Room again, but still no new file: the document is written in place, and stays what it was.
    QVERIFY(filler.resize(0));
    const IoResult retry = tab.save_to(document);
    QVERIFY2(retry.ok, qPrintable(retry.error));
    QVERIFY(!tab.is_dirty());
    QCOMPARE(read_bytes(document), on_disk(new_text));
    const Status after = status_of(document);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(entries(disk), (QStringList { QStringLiteral("doc.txt"), QStringLiteral("filler") }));
#endif
}

void TestSaving::no_reservation_checks_free_space_data()
{
#ifdef Q_OS_WIN
    QSKIP("a file system that sets no room aside is an ext2 image mounted by root: Windows mounts none "
          "for a user");
#endif
    QTest::addColumn<bool>("room"); // the disk's free space holds the whole new text

    QTest::newRow("room for the text") << true;
    QTest::newRow("room for part of the text") << false;
}

void TestSaving::no_reservation_checks_free_space()
{
    QFETCH(bool, room);
#ifdef Q_OS_WIN
    static_cast<void>(room);
#else
    if (::geteuid() != 0) {
        QSKIP("mounting a disk image needs root");
    }
    // An ext2 file system: its files have no extents, so it sets no room aside for them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("ext2.img"));
    const QString disk = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("disk")));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(8) << 20));
    }
    QByteArray output;
    if (!run(QStringLiteral("mkfs.ext2"),
            { QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0"), image },
            &output)) {
        QSKIP(qPrintable(QStringLiteral("mkfs.ext2 (Debian package e2fsprogs) cannot make an image here: ")
            + QString::fromLocal8Bit(output)));
    }
    if (!run(QStringLiteral("mount"), { QStringLiteral("-o"), QStringLiteral("loop"), image, disk },
            &output)) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a disk image: ") + QString::fromLocal8Bit(output)));
    }
    const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), { disk }); });

    // A second name for the document: the save writes it in place.
    const QString document = disk + QStringLiteral("/doc.txt");
    const QString second_name = disk + QStringLiteral("/doc-link.txt");
    const QByteArray old_bytes = QByteArray("old line\n").repeated(20000);
    QVERIFY(write_bytes(document, old_bytes));
    QCOMPARE(::link(QFile::encodeName(document).constData(), QFile::encodeName(second_name).constData()), 0);
    {
        QFile file(document);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY2(::fallocate(file.handle(), FALLOC_FL_KEEP_SIZE, 0, 1 << 20) != 0 && errno == EOPNOTSUPP,
            "this file system sets room aside");
    }
    const Status before = status_of(document);

    // The disk filled, then part of it freed: room for the whole text, or only for part of it (then a
    // write would change the file before it met the full disk).
    const QString new_text = QStringLiteral("new line\n").repeated(80000);
    const qint64 new_size = on_disk(new_text).size();
    QFile filler(disk + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(qsizetype(64) * 1024, 'f');
    while (filler.write(block) > 0) { }
    QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - (room ? new_size + (256 << 10) : new_size / 2))));
    const qint64 free_bytes = QStorageInfo(disk).bytesAvailable();
    QVERIFY2(room ? free_bytes >= new_size : free_bytes < new_size && free_bytes > old_bytes.size() / 4,
        qPrintable(QString::number(free_bytes)));

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, document).ok);
    edit_text(tab, new_text);
    const IoResult result = tab.save_to(document);
    QCOMPARE(result.ok, room);
    const QByteArray expected = room ? on_disk(new_text) : old_bytes;
    QCOMPARE(read_bytes(document), expected);
    QCOMPARE(read_bytes(second_name), expected);
    QCOMPARE(status_of(document).inode, before.inode);
    QCOMPARE(tab.is_dirty(), !room);
    if (!room) {
        QVERIFY2(result.error.contains(QStringLiteral("No space left on device")), qPrintable(result.error));
    }
    QCOMPARE(entries(disk),
        (QStringList { QStringLiteral("doc-link.txt"), QStringLiteral("doc.txt"), QStringLiteral("filler"),
            QStringLiteral("lost+found") }));
#endif
}

void TestSaving::temporary_file_is_hidden_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix"); // of the temporary file, before six random letters or digits

    const QString longest = QStringLiteral("x").repeated(247); // "." + name + "." + six: 255 bytes
    QTest::newRow("short name") << QStringLiteral("notes.txt") << QStringLiteral(".notes.txt.");
    QTest::newRow("name of 247 bytes") << longest << u'.' + longest + u'.';
    QTest::newRow("name of 248 bytes") << longest + u'x' << QStringLiteral(".quillo.");
    QTest::newRow("name of 255 bytes, accented")
        << QStringLiteral("\u00e9").repeated(127) + u'x' << QStringLiteral(".quillo.");
}

void TestSaving::temporary_file_is_hidden()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(name);
#ifdef Q_OS_WIN
    // Windows counts a name's length in UTF-16 units, and Wine in the bytes of the host's file system:
    // whether the temporary can be named after the file is the file system's to say.
    if (!write_bytes(dir.filePath(u'.' + name + QStringLiteral(".abcdef")), QByteArray())) {
        prefix = QStringLiteral(".quillo.");
    } else {
        prefix = u'.' + name + u'.';
        QVERIFY(QFile::remove(dir.filePath(u'.' + name + QStringLiteral(".abcdef"))));
    }
#endif
    const NewFile created = create_file_beside(target, true);
    QVERIFY2(created.file, qPrintable(created.error));
    const QFileInfo info(created.path);
    QCOMPARE(info.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QVERIFY2(QRegularExpression(u'^' + QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{6}$"))
                 .match(info.fileName())
                 .hasMatch(),
        qPrintable(info.fileName()));
#ifndef Q_OS_WIN
    QCOMPARE(status_of(created.path).mode, 0600);
#endif
    created.file->close();
    QVERIFY(QFile::remove(created.path));

    // A new file of that name saves, and so does its replacement; neither leaves anything beside it.
    AppState state;
    DocumentTab tab(state);
    for (const QString &text : { QStringLiteral("first\n"), QStringLiteral("second\n") }) {
        edit_text(tab, text);
        const IoResult result = tab.save_to(target);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(read_bytes(target), on_disk(text));
        QCOMPARE(entries(dir.path()), QStringList { name });
    }
}

void TestSaving::available_memory_is_plausible()
{
    // Never more than the machine has in memory and swap together (on Windows, its commit limit); a
    // unit mixed up (KiB for bytes) shows here.
#ifdef Q_OS_WIN
    MEMORYSTATUSEX info {};
    info.dwLength = sizeof info;
    QVERIFY(GlobalMemoryStatusEx(&info));
    const qint64 total = qint64(info.ullTotalPageFile);
#else
    struct sysinfo info
    {
    };
    QCOMPARE(::sysinfo(&info), 0);
    const qint64 total = qint64(info.totalram + info.totalswap) * info.mem_unit;
#endif
    const qint64 available = available_memory();
    QVERIFY2(available > 0 && available <= total,
        qPrintable(QStringLiteral("%1 of %2").arg(available).arg(total)));
}

void TestSaving::job_in_steps_writes_the_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("slice"); // characters encoded per piece

    QTest::newRow("CR LF") << QStringLiteral("one\ntwo\n\nfour\n") << QStringLiteral("\r\n") << 2;
    QTest::newRow("no-break space, U+2028")
        << QStringLiteral("a\u00a0b\u2028c\u00a0\nd\u2028\n") << QStringLiteral("\n") << 1;
    QTest::newRow("byte order mark") << QStringLiteral("\ufeffmarked\nend\n") << QStringLiteral("\n") << 3;
    QTest::newRow("no final line break") << QStringLiteral("first\nlast line") << QStringLiteral("\r\n") << 1;
    QTest::newRow("pairs across slices")
        << QStringLiteral("x\U0001F600y\U0001F600\U0001F600\n\U0001F600") << QStringLiteral("\n") << 1;
}

// A job that takes a step per piece of a few characters writes the same bytes as a save in one go.
void TestSaving::job_in_steps_writes_the_text()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, slice);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    QVERIFY(write_bytes(path, "old text\n"));
    AppState state;
    DocumentTab tab(state);
    edit_text(tab, text);

    SaveJob job(tab.editor->document(), path, separator, slice);
    QCOMPARE(job.kind(), TabJob::Kind::Save);
    QCOMPARE(job.total(), text.size());
    int steps = 0;
    while (job.step(0)) {
        QVERIFY(job.error().isNull());
        QVERIFY(job.done() <= job.total());
        ++steps;
    }
    QVERIFY2(steps > text.toUcs4().size() / slice, qPrintable(QString::number(steps)));
    QVERIFY2(job.error().isNull(), qPrintable(job.error()));
    const IoResult result = job.result();
    QVERIFY(result.ok && result.warning.isEmpty());
    QCOMPARE(job.done(), job.total());
    job.commit();
    QCOMPARE(read_bytes(path), with_line_separator(text, separator).toUtf8());
    QCOMPARE(job.stamp(), stamp_of(path));
    QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("doc.txt") });
}

void TestSaving::stopped_job_leaves_a_whole_file_data()
{
    QTest::addColumn<bool>("hard_link"); // so the file is written in place
    QTest::addColumn<QString>("when"); // of the steps before the file changes

    for (const bool hard_link : { false, true }) {
        const char *kind = hard_link ? "in place" : "new file";
        QTest::addRow("%s, before any step", kind) << hard_link << QStringLiteral("start");
        QTest::addRow("%s, after some pieces", kind) << hard_link << QStringLiteral("middle");
        QTest::addRow("%s, every piece taken", kind) << hard_link << QStringLiteral("last");
        QTest::addRow("%s, once the file changed", kind) << hard_link << QStringLiteral("changed");
    }
}

// A job destroyed before the file changes leaves the old file byte for byte, and nothing beside it. The
// file changes at the rename of the new file, or at the first write in place: that write cannot stop,
// and destroying the job then finishes it. Destroyed while the new file is synced, the job waits for
// the sync and removes the new file.
void TestSaving::stopped_job_leaves_a_whole_file()
{
    QFETCH(bool, hard_link);
    QFETCH(QString, when);

    // Shorter than the old text: a write in place cut short would leave some of it at the end.
    const QByteArray old_bytes = QByteArray("old line\n").repeated(100);
    const QString new_text = QStringLiteral("new line\n").repeated(40);
    AppState state;
    DocumentTab tab(state);
    edit_text(tab, new_text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto make_file = [&](const QString &name) {
        const QString folder = dir.filePath(name);
        const QString path = folder + QStringLiteral("/doc.txt");
        const bool made = QDir(dir.path()).mkdir(name) && write_bytes(path, old_bytes)
            && (!hard_link || make_hard_link(path, folder + QStringLiteral("/second.txt")));
        return made ? path : QString();
    };
    const auto make_job = [&](const QString &path) {
        return std::make_unique<SaveJob>(tab.editor->document(), path, platform_line_separator(), 16);
    };

    // A first save in a folder of its own, stopped once every piece is taken (the step after that
    // starts the sync of the new file, which runs apart, or the write in place): the file is as it was,
    // and the pieces came a step each.
    const QString trial = make_file(QStringLiteral("trial"));
    QVERIFY(!trial.isEmpty());
    int to_taken = 0;
    {
        const auto job = make_job(trial);
        while (job->done() < job->total()) {
            QVERIFY(job->can_stop());
            QVERIFY(job->step(0));
            ++to_taken;
        }
        QCOMPARE(read_bytes(trial), old_bytes);
    }
    QVERIFY2(to_taken > new_text.size() / 16, qPrintable(QString::number(to_taken)));

    const QString path = make_file(QStringLiteral("doc"));
    QVERIFY(!path.isEmpty());
    const QStringList names = entries(QFileInfo(path).path());
    const Status before = status_of(path);
    // How much of the text is taken when the job goes (how many steps that takes depends on the
    // thread that may take the text).
    const QMap<QString, qint64> taken { { QStringLiteral("start"), 0 },
        { QStringLiteral("middle"), new_text.size() / 2 }, { QStringLiteral("last"), new_text.size() } };
    const bool changed = when == QStringLiteral("changed");
    {
        const auto job = make_job(path);
        if (changed) {
            const auto unchanged = [&] {
#ifdef Q_OS_WIN
                // The size tells without opening the file: on Windows a reader would keep the new file's
                // rename from replacing it.
                if (!hard_link) {
                    return QFileInfo(path).size() == old_bytes.size();
                }
#endif
                return read_bytes(path) == old_bytes;
            };
            while (unchanged()) {
                QVERIFY(job->step(0));
            }
        }
        while (job->done() < taken.value(when)) {
            QVERIFY(job->step(0));
        }
        QCOMPARE(job->can_stop(), !(changed && hard_link));
        QVERIFY(job->error().isNull());
    }
    const QByteArray expected = changed ? on_disk(new_text) : old_bytes;
    QCOMPARE(read_bytes(path), expected);
    QCOMPARE(entries(QFileInfo(path).path()), names);
    if (hard_link) {
        QCOMPARE(read_bytes(QFileInfo(path).path() + QStringLiteral("/second.txt")), expected);
        QCOMPARE(status_of(path).inode, before.inode);
    } else {
        QCOMPARE(status_of(path).inode == before.inode, !changed);
    }
}

void TestSaving::write_in_place_is_exact_data()
{
    QTest::addColumn<QList<int>>("pieces"); // sizes in bytes
    QTest::addColumn<int>("old_size");

    constexpr int MB = 1 << 20;
    // Megabytes gathered in several blocks, with pieces that do not fill a block exactly.
    QTest::newRow("many small pieces, longer than before") << QList<int>(3000, 1000) << 1000;
    QTest::newRow("many small pieces, shorter than before") << QList<int>(3000, 1000) << 4 * MB;
    // A piece larger than what one step writes.
    QTest::newRow("one large piece among small ones") << QList<int> { 700, 5 * MB + 3, 700, 1 } << 2 * MB;
}

// A second name makes the save write in place: the file ends with the new bytes exactly, under both
// names, whatever the pieces were like.
void TestSaving::write_in_place_is_exact()
{
    QFETCH(QList<int>, pieces);
    QFETCH(int, old_size);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    QVERIFY(write_bytes(path, QByteArray(old_size, 'o')));
    QVERIFY(make_hard_link(path, second));
    const Status before = status_of(path);

    QByteArray expected;
    QList<QByteArray> given;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QByteArray piece(pieces.at(i), Qt::Uninitialized);
        for (qsizetype k = 0; k < piece.size(); ++k) {
            piece[k] = char('a' + (i + k) % 26);
        }
        given.append(piece);
        expected += piece;
    }
    qsizetype next = 0;
    const IoResult result =
        write_whole_file(path, [&] { return next < given.size() ? given.at(next++) : QByteArray(); });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(status_of(path).inode, before.inode);
    QVERIFY(read_bytes(path) == expected);
    QVERIFY(read_bytes(second) == expected);
}

#ifdef Q_OS_WIN
void TestSaving::time_stamps_of_any_date_data()
{
    // A file time counts 100 ns steps from 1601; a stamp counts nanoseconds from 1970 in 64 bits, which
    // hold the years 1678 to 2262: times beyond them are held at those ends.
    constexpr qint64 STEPS_TO_1970 = 116444736000000000;
    QTest::addColumn<qint64>("file_time");
    QTest::addColumn<qint64>("expected");
    const qint64 in_2020 = STEPS_TO_1970 + 15778368001234567;
    QTest::newRow("2020") << in_2020 << (in_2020 - STEPS_TO_1970) * 100;
    QTest::newRow("2300") << STEPS_TO_1970 + qint64(10413792000) * 10000000
                          << std::numeric_limits<qint64>::max();
    QTest::newRow("1650") << qint64(1546300800) * 10000000 << std::numeric_limits<qint64>::min();
}

void TestSaving::time_stamps_of_any_date()
{
    QFETCH(qint64, file_time);
    QFETCH(qint64, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dated.txt"));
    QVERIFY(write_bytes(path, "dated"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const FILETIME time { DWORD(file_time), DWORD(quint64(file_time) >> 32) };
        QVERIFY(
            SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())), nullptr, nullptr, &time));
    }
    const int year = QFileInfo(path).lastModified().toUTC().date().year();
    if (expected == std::numeric_limits<qint64>::min() && year >= 1678) {
        QSKIP(qPrintable(QStringLiteral("the file system holds no date before 1678 (it gave %1)").arg(year)));
    }
    QCOMPARE(stamp_of(path).modified_ns, expected);
}
#endif

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
