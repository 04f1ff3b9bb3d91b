// The file operations on POSIX systems, with Linux's extras where they exist (extended attributes and
// ACLs, fallocate, cgroups, large pages).
#include "documents/files/system_file.h"
#include "documents/files/system_file_parts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <sys/xattr.h>
#endif

using namespace system_file;

namespace {

QString system_reason(int error) { return qt_error_string(error); }

// Why a file of this type is no document, or nothing for a regular file.
QString type_reason(mode_t mode)
{
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return folder_reason();
    }
    const char *kind = S_ISFIFO(mode) ? "a named pipe"
        : S_ISSOCK(mode)              ? "a socket"
        : S_ISCHR(mode)               ? "a character device"
        : S_ISBLK(mode)               ? "a block device"
                                      : nullptr;
    return kind ? not_regular(kind) : QStringLiteral("It is not a regular file");
}

} // namespace

Opened system_file::open_checked(const QString &path, bool for_writing)
{
    Opened result;
    const QByteArray name = QFile::encodeName(path);
    struct stat status
    {
    };
    // A look first spares a device the open itself; the check on the descriptor is the one that counts.
    if (::stat(name.constData(), &status) == 0 && !(result.error = type_reason(status.st_mode)).isEmpty()) {
        return result;
    }
    const int fd =
        ::open(name.constData(), (for_writing ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        result.missing = error == ENOENT;
        result.error = error == EISDIR ? folder_reason() : system_reason(error);
        return result;
    }
    result.error = ::fstat(fd, &status) == 0 ? type_reason(status.st_mode) : system_reason(errno);
    if (!result.error.isEmpty()) {
        ::close(fd);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result.fd = fd;
    result.size = qint64(status.st_size);
    result.links = int(std::min(status.st_nlink, nlink_t(std::numeric_limits<int>::max())));
    return result;
}

Created system_file::create_new(const QString &path, bool private_file)
{
    Created result;
    result.fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, private_file ? 0600 : 0666);
    if (result.fd < 0) {
        const int error = errno;
        result.exists = error == EEXIST;
        result.too_long = error == ENAMETOOLONG;
        result.error = system_reason(error);
    }
    return result;
}

namespace {

#ifdef Q_OS_LINUX
// `name`'s value among the extended attributes of `fd`; false when it has none or it cannot be read.
bool get_attribute(int fd, const char *name, QByteArray &value)
{
    ssize_t got = -1;
    do { // ERANGE: it grew in between, so ask again
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(qsizetype(size));
        got = ::fgetxattr(fd, name, value.data(), size_t(size));
    } while (got < 0 && errno == ERANGE);
    value.resize(qMax<qsizetype>(got, 0));
    return got >= 0;
}
#endif

// Copies the access ACL and the user.* extended attributes of `from` to `to`, and drops an ACL that `to`
// took from its folder's default ACL where `from` has none. False when one cannot be set.
bool copy_attributes([[maybe_unused]] int from, [[maybe_unused]] int to)
{
#ifdef Q_OS_LINUX
    constexpr char ACL[] = "system.posix_acl_access";
    QByteArray names;
    ssize_t length = -1;
    do {
        length = ::flistxattr(from, nullptr, 0);
        if (length < 0) {
            return errno == ENOTSUP; // no extended attributes on this file system: nothing to keep
        }
        names.resize(qsizetype(length));
        length = ::flistxattr(from, names.data(), size_t(length));
    } while (length < 0 && errno == ERANGE);
    bool has_acl = false;
    for (const QByteArray &name : names.left(qMax<qsizetype>(length, 0)).split('\0')) {
        QByteArray value;
        if ((name == ACL || name.startsWith("user.")) && get_attribute(from, name.constData(), value)) {
            if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
                return false;
            }
            has_acl = has_acl || name == ACL;
        }
    }
    return length >= 0 && (has_acl || ::fremovexattr(to, ACL) == 0 || errno == ENODATA || errno == ENOTSUP);
#else
    return true;
#endif
}

FileStamp stamp_from(const struct stat &status)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(status.st_mode);
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.modified_ns = qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
    stamp.changed_ns = qint64(status.st_ctim.tv_sec) * 1000000000 + qint64(status.st_ctim.tv_nsec);
    return stamp;
}

} // namespace

FileStamp stamp_of(const QFile &file)
{
    struct stat status
    {
    };
    return ::fstat(file.handle(), &status) == 0 ? stamp_from(status) : FileStamp();
}

FileStamp stamp_of(const QString &path)
{
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? stamp_from(status) : FileStamp();
}

#ifdef Q_OS_LINUX
namespace {

QByteArray read_small_file(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A path field of /proc/self/mountinfo, where a space, a tab, a line break and a backslash are written
// as three octal digits after a backslash.
QString mount_path(const QByteArray &field)
{
    QByteArray path;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                path += char(code);
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return QFile::decodeName(path);
}

// The memory a cgroup limit leaves this process: the least of limit less use over its group and every
// group above it, in the cgroup v2 hierarchy and in a cgroup v1 memory hierarchy. -1 when no limit
// applies.
qint64 cgroup_memory_left()
{
    // Where each hierarchy is mounted: "36 35 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory".
    struct Mount
    {
        QString root; // the group the mount shows at its mount point
        QString point;
    };
    std::optional<Mount> v1_memory;
    std::optional<Mount> v2;
    for (const QByteArray &line : read_small_file(QStringLiteral("/proc/self/mountinfo")).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 5 || dash + 1 >= fields.size()) {
            continue;
        }
        const QByteArray &type = fields[dash + 1];
        const Mount mount { mount_path(fields[3]), mount_path(fields[4]) };
        if (type == "cgroup2" && !v2) {
            v2 = mount;
        } else if (type == "cgroup" && !v1_memory && dash + 3 < fields.size()
            && fields[dash + 3].split(',').contains("memory")) {
            v1_memory = mount;
        }
    }
    qint64 left = -1;
    // Limit less use in the group `group` of the hierarchy mounted as `mount`, and in those above it.
    const auto walk = [&left](const Mount &mount, const QString &group, const QString &limit_file,
                          const QString &use_file) {
        if (!group.startsWith(mount.root)) {
            return; // this mount does not show the group
        }
        const QString point = QDir::cleanPath(mount.point);
        for (QString dir = QDir::cleanPath(point + u'/' + group.mid(mount.root.size()));
             dir.startsWith(point); dir = QFileInfo(dir).path()) {
            bool limited = false;
            bool counted = false;
            const qint64 limit = read_small_file(dir + u'/' + limit_file).trimmed().toLongLong(&limited);
            const qint64 used = read_small_file(dir + u'/' + use_file).trimmed().toLongLong(&counted);
            if (limited && counted) {
                const qint64 room = std::max<qint64>(0, limit - used);
                left = left < 0 ? room : std::min(left, room);
            }
            if (dir == point) {
                break;
            }
        }
    };
    // "0::/user.slice/…" for v2; "4:memory:/docker/…" (the controllers separated by commas) for v1.
    for (const QByteArray &line : read_small_file(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const qsizetype first = line.indexOf(':');
        const qsizetype second = line.indexOf(':', first + 1);
        if (first < 0 || second < 0) {
            continue;
        }
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QString group = QString::fromUtf8(line.mid(second + 1));
        if (line.startsWith("0::") && v2) {
            // "max" where there is no limit reads as no number.
            walk(*v2, group, QStringLiteral("memory.max"), QStringLiteral("memory.current"));
        } else if (controllers.split(',').contains("memory") && v1_memory) {
            // No limit reads as a number near 2^63.
            walk(*v1_memory, group, QStringLiteral("memory.limit_in_bytes"),
                QStringLiteral("memory.usage_in_bytes"));
        }
    }
    return left;
}

} // namespace
#endif

qint64 available_memory()
{
#ifdef Q_OS_LINUX
    qint64 available = -1;
    qint64 swap_free = 0;
    for (const QByteArray &line : read_small_file(QStringLiteral("/proc/meminfo")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' '); // "MemAvailable: 123 kB"
        if (fields.size() >= 2 && fields[0] == "MemAvailable:") {
            available = fields[1].toLongLong() * 1024;
        } else if (fields.size() >= 2 && fields[0] == "SwapFree:") {
            swap_free = fields[1].toLongLong() * 1024;
        }
    }
    if (available < 0) {
        return -1;
    }
    const qint64 result = available + swap_free;
    // A cgroup's limit on this process's group, or on any group above it, may leave less.
    const qint64 left = cgroup_memory_left();
    return left < 0 ? result : std::min(result, left);
#else
    return -1;
#endif
}

bool take_identity(QFile &copy, QFile &original)
{
    // The owner and group first: until then `copy` is private (0600), and the ACL and the mode bits
    // grant nothing more than the original does once the owner and group are the original's.
    struct stat status
    {
    };
    const int to = copy.handle();
    return ::fstat(original.handle(), &status) == 0 && ::fchown(to, status.st_uid, status.st_gid) == 0
        && copy_attributes(original.handle(), to) && ::fchmod(to, status.st_mode & 07777) == 0;
}

namespace {

// Whether the file system that holds `fd` has `size` bytes free for this user: the check where room
// cannot be set aside. It cannot know whether the writes will find room where the old text was, so it
// asks room for all of it.
QString check_free_space(int fd, qint64 size)
{
    struct statvfs info
    {
    };
    if (::fstatvfs(fd, &info) != 0) {
        return system_reason(errno);
    }
    // A file system that gives no sizes at all (some FUSE ones) cannot be checked; the writes go ahead.
    if (info.f_blocks == 0) {
        return {};
    }
    const auto free_bytes = quint64(info.f_bavail) * quint64(info.f_frsize);
    return free_bytes >= quint64(size) ? QString() : system_reason(ENOSPC);
}

} // namespace

QString reserve_space(QFile &file, qint64 size)
{
    const int fd = file.handle();
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0) {
        return system_reason(errno);
    }
    if (size <= 0) {
        return {};
    }
#ifdef Q_OS_LINUX
    // Allocates without changing the size. (glibc's posix_fallocate, where the file system cannot,
    // writes into the file instead, growing it, and reads it first, which a write-only file refuses.)
    const int error = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0 ? 0 : errno;
#else
    const int error = ::posix_fallocate(fd, 0, off_t(size));
#endif
    if (error == 0) {
        return {};
    }
    if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
        return check_free_space(fd, size); // this file system sets no room aside
    }
    // Back to the old size: that also gives back what was reserved past it before the failure.
    if (size > qint64(status.st_size)) {
        static_cast<void>(::ftruncate(fd, status.st_size));
    }
    return system_reason(error);
}

QString sync_to_disk(QFile &file) { return ::fsync(file.handle()) == 0 ? QString() : system_reason(errno); }

QString replace_file(const QString &replacement, const QString &target)
{
    if (::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(target).constData()) != 0) {
        return system_reason(errno);
    }
    return {};
}

QString sync_folder(const QString &target)
{
    // The new name lives in the folder, which reaches the disk on its own; a power loss before that
    // would bring the old file back. A folder that cannot be opened for this is left as it is.
    const QString folder = QFileInfo(target).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error == 0 ? QString() : system_reason(error);
}

void system_file::close_descriptor(int fd) { ::close(fd); }

void advise_large_pages(const void *data, qsizetype bytes)
{
#if defined(Q_OS_LINUX)
    constexpr quintptr LARGE_PAGE = quintptr(2) << 20;
    // The advice changes how the pages are given, never what they hold.
    auto *const block = static_cast<char *>(const_cast<void *>(data));
    const auto start = reinterpret_cast<quintptr>(block);
    const quintptr first = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const quintptr end = (start + quintptr(qMax<qsizetype>(bytes, 0))) & ~(LARGE_PAGE - 1);
    if (end > first) {
        // Only advice: a system without them, or with them turned off, fills the block as ever.
        static_cast<void>(::madvise(block + (first - start), end - first, MADV_HUGEPAGE));
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

void map_big_allocations()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#else
    // Other C libraries keep their own policy.
#endif
}
