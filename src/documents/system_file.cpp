#include "documents/system_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <string>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif
#endif

namespace {

QString folder_reason() { return QStringLiteral("It is a folder, not a file"); }

QString not_regular(const char *kind)
{
    return QStringLiteral("It is not a regular file (%1)").arg(QLatin1String(kind));
}

// "<target>.XXXXXX": a name beside `target` that is very likely free.
QString name_beside(const QString &target)
{
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = target + u'.';
    for (int i = 0; i < 6; ++i) {
        name += QLatin1Char(LETTERS[QRandomGenerator::global()->bounded(int(sizeof LETTERS - 1))]);
    }
    return name;
}

void close_descriptor(int fd)
{
#ifdef Q_OS_WIN
    _close(fd);
#else
    ::close(fd);
#endif
}

// Hands an open descriptor to a QFile, which closes it from then on; null (the descriptor closed) when
// the QFile refuses it.
std::unique_ptr<QFile> adopt(int fd, QIODevice::OpenMode mode)
{
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        close_descriptor(fd);
        return nullptr;
    }
    return file;
}

} // namespace

#ifdef Q_OS_WIN

namespace {

std::wstring native(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString system_reason(DWORD error) { return qt_error_string(int(error)); }

HANDLE handle_of(const QFile &file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())); }

struct Handle
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error_number = 0;
    QString error;
    BY_HANDLE_FILE_INFORMATION info {};
};

// Opens `path` for `access` and checks on the handle that it is a regular file. A busy named pipe fails
// instead of waiting; FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so that it is called a folder.
Handle open_regular(const QString &path, DWORD access)
{
    Handle h;
    h.handle =
        CreateFileW(native(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h.handle == INVALID_HANDLE_VALUE) {
        h.error_number = GetLastError();
        const DWORD attributes = GetFileAttributesW(native(path).c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        h.error = folder ? folder_reason() : system_reason(h.error_number);
        return h;
    }
    const DWORD type = GetFileType(h.handle);
    if (type == FILE_TYPE_PIPE) {
        h.error = not_regular("a named pipe");
    } else if (type == FILE_TYPE_CHAR) {
        h.error = not_regular("a character device");
    } else if (type != FILE_TYPE_DISK) {
        h.error = QStringLiteral("It is not a regular file");
    } else if (!GetFileInformationByHandle(h.handle, &h.info)) {
        h.error = system_reason(GetLastError());
    } else if (h.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        h.error = folder_reason();
    }
    if (!h.error.isEmpty()) {
        CloseHandle(h.handle);
        h.handle = INVALID_HANDLE_VALUE;
    }
    return h;
}

std::unique_ptr<QFile> adopt_handle(HANDLE handle, QIODevice::OpenMode mode)
{
    const int flags = (mode & QIODevice::WriteOnly ? _O_WRONLY : _O_RDONLY) | _O_BINARY;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    return adopt(fd, mode);
}

} // namespace

OpenedFile open_regular_file(const QString &path)
{
    OpenedFile result;
    const Handle h = open_regular(path, GENERIC_READ);
    if (h.handle == INVALID_HANDLE_VALUE) {
        result.error = h.error;
        return result;
    }
    result.size = qint64((quint64(h.info.nFileSizeHigh) << 32) | h.info.nFileSizeLow);
    result.file = adopt_handle(h.handle, QIODevice::ReadOnly);
    if (!result.file) {
        result.error = QStringLiteral("Unknown error");
    }
    return result;
}

qint64 available_memory()
{
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return -1;
    }
    const DWORDLONG available = std::min(status.ullAvailPageFile, status.ullAvailVirtual);
    return qint64(std::min<DWORDLONG>(available, DWORDLONG(std::numeric_limits<qint64>::max())));
}

WritableFile open_existing_for_writing(const QString &path)
{
    WritableFile result;
    const Handle h = open_regular(path, GENERIC_WRITE);
    if (h.handle == INVALID_HANDLE_VALUE) {
        result.missing = h.error_number == ERROR_FILE_NOT_FOUND || h.error_number == ERROR_PATH_NOT_FOUND;
        result.error = h.error;
        return result;
    }
    result.links = int(std::min<DWORD>(h.info.nNumberOfLinks, std::numeric_limits<int>::max()));
    result.file = adopt_handle(h.handle, QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!result.file) {
        result.error = QStringLiteral("Unknown error");
    }
    return result;
}

NewFile create_file_beside(const QString &target, bool private_file)
{
    NewFile result;
    // A private file gets a protected ACL that lets only its owner in; any other inherits the folder's.
    SECURITY_ATTRIBUTES security { sizeof security, nullptr, FALSE };
    if (private_file
        && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &security.lpSecurityDescriptor, nullptr)) {
        result.error = system_reason(GetLastError());
        return result;
    }
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        result.path = name_beside(target);
        const HANDLE handle = CreateFileW(native(result.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
            &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (handle != INVALID_HANDLE_VALUE) {
            result.file = adopt_handle(handle, QIODevice::WriteOnly | QIODevice::Unbuffered);
        }
    }
    LocalFree(security.lpSecurityDescriptor);
    if (error != ERROR_SUCCESS) {
        result.error = system_reason(error);
    } else if (!result.file) {
        QFile::remove(result.path);
        result.error = QStringLiteral("Unknown error");
    }
    return result;
}

bool take_identity(QFile &, QFile &)
{
    // ReplaceFileW gives the replacement the replaced file's ACL, attributes and streams.
    return true;
}

QString reserve_space(QFile &file, qint64 size)
{
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER current {};
    if (!GetFileSizeEx(handle, &current)) {
        return system_reason(GetLastError());
    }
    if (size <= current.QuadPart) {
        return {};
    }
    FILE_ALLOCATION_INFO allocation {};
    allocation.AllocationSize.QuadPart = size;
    if (!SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation)) {
        return system_reason(GetLastError());
    }
    return {};
}

QString sync_to_disk(QFile &file)
{
    return FlushFileBuffers(handle_of(file)) ? QString() : system_reason(GetLastError());
}

QString replace_file(const QString &replacement, const QString &target)
{
    const std::wstring from = native(replacement);
    const std::wstring to = native(target);
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return {};
    }
    DWORD error = GetLastError();
    // No file to replace: the new one simply takes the name.
    if (error == ERROR_FILE_NOT_FOUND) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        error = GetLastError();
    }
    return system_reason(error);
}

#else // POSIX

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
    if (S_ISFIFO(mode)) {
        return not_regular("a named pipe");
    }
    if (S_ISSOCK(mode)) {
        return not_regular("a socket");
    }
    if (S_ISCHR(mode)) {
        return not_regular("a character device");
    }
    if (S_ISBLK(mode)) {
        return not_regular("a block device");
    }
    return QStringLiteral("It is not a regular file");
}

struct Descriptor
{
    int fd = -1;
    int error_number = 0;
    QString error;
    struct stat status
    {
    };
};

// Opens `path` with `flags` without waiting for a named pipe's other end or a device, and checks on the
// descriptor itself (the name may have changed since any earlier look) that it is a regular file. The
// descriptor comes back blocking again.
Descriptor open_regular(const QString &path, int flags)
{
    Descriptor d;
    const QByteArray name = QFile::encodeName(path);
    // A look first spares a device the open itself; the check on the descriptor is the one that counts.
    if (::stat(name.constData(), &d.status) == 0 && !(d.error = type_reason(d.status.st_mode)).isEmpty()) {
        return d;
    }
    d.fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (d.fd < 0) {
        d.error_number = errno;
        d.error = d.error_number == EISDIR ? folder_reason() : system_reason(d.error_number);
        return d;
    }
    d.error = ::fstat(d.fd, &d.status) == 0 ? type_reason(d.status.st_mode) : system_reason(errno);
    if (!d.error.isEmpty()) {
        ::close(d.fd);
        d.fd = -1;
        return d;
    }
    ::fcntl(d.fd, F_SETFL, ::fcntl(d.fd, F_GETFL) & ~O_NONBLOCK);
    return d;
}

#ifdef Q_OS_LINUX
// `name`'s value in the extended attributes of `fd`; false when it has none or it cannot be read.
bool get_attribute(int fd, const char *name, QByteArray &value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(qsizetype(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(size));
        if (got >= 0) {
            value.resize(qsizetype(got));
            return true;
        }
        if (errno != ERANGE) { // ERANGE: it grew in between, so ask again
            return false;
        }
    }
}
#endif

// Copies the access ACL and the user.* extended attributes of `from` to `to`, and drops an ACL that `to`
// took from its folder where `from` has none. False when one cannot be set.
bool copy_attributes([[maybe_unused]] int from, [[maybe_unused]] int to)
{
#ifdef Q_OS_LINUX
    constexpr char ACL[] = "system.posix_acl_access";
    QByteArray names;
    ssize_t length = 0;
    do {
        length = ::flistxattr(from, nullptr, 0);
        if (length < 0) {
            return errno == ENOTSUP; // no extended attributes on this file system: nothing to keep
        }
        names.resize(qsizetype(length));
        length = ::flistxattr(from, names.data(), size_t(length));
    } while (length < 0 && errno == ERANGE);
    if (length < 0) {
        return false;
    }
    bool has_acl = false;
    for (const QByteArray &name : names.left(qsizetype(length)).split('\0')) {
        QByteArray value;
        if ((name == ACL || name.startsWith("user.")) && get_attribute(from, name.constData(), value)) {
            if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
                return false;
            }
            has_acl = has_acl || name == ACL;
        }
    }
    return has_acl || ::fremovexattr(to, ACL) == 0 || errno == ENODATA || errno == ENOTSUP;
#else
    return true;
#endif
}

} // namespace

OpenedFile open_regular_file(const QString &path)
{
    OpenedFile result;
    const Descriptor d = open_regular(path, O_RDONLY);
    if (d.fd < 0) {
        result.error = d.error;
        return result;
    }
    result.size = qint64(d.status.st_size);
    result.file = adopt(d.fd, QIODevice::ReadOnly);
    if (!result.file) {
        result.error = QStringLiteral("Unknown error");
    }
    return result;
}

qint64 available_memory()
{
#ifdef Q_OS_LINUX
    const auto read_file = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    qint64 available = -1;
    qint64 swap_free = 0;
    for (const QByteArray &line : read_file(QStringLiteral("/proc/meminfo")).split('\n')) {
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
    qint64 result = available + swap_free;
    // A cgroup v2 limit on this process's group, or on any group above it, leaves less.
    const QString root = QStringLiteral("/sys/fs/cgroup");
    for (const QByteArray &line : read_file(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        if (!line.startsWith("0::/")) {
            continue;
        }
        for (QString group = QDir::cleanPath(root + QString::fromUtf8(line.mid(3))); group.startsWith(root);
             group = QFileInfo(group).path()) {
            bool limited = false;
            bool counted = false;
            const qint64 limit =
                read_file(group + QStringLiteral("/memory.max")).trimmed().toLongLong(&limited);
            const qint64 used =
                read_file(group + QStringLiteral("/memory.current")).trimmed().toLongLong(&counted);
            if (limited && counted) {
                result = std::min(result, std::max<qint64>(0, limit - used));
            }
        }
    }
    return result;
#else
    return -1;
#endif
}

WritableFile open_existing_for_writing(const QString &path)
{
    WritableFile result;
    const Descriptor d = open_regular(path, O_WRONLY);
    if (d.fd < 0) {
        result.missing = d.error_number == ENOENT;
        result.error = d.error;
        return result;
    }
    result.links = int(std::min<nlink_t>(d.status.st_nlink, nlink_t(std::numeric_limits<int>::max())));
    result.file = adopt(d.fd, QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!result.file) {
        result.error = QStringLiteral("Unknown error");
    }
    return result;
}

NewFile create_file_beside(const QString &target, bool private_file)
{
    NewFile result;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        result.path = name_beside(target);
        const int fd = ::open(QFile::encodeName(result.path).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, private_file ? 0600 : 0666);
        error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            result.file = adopt(fd, QIODevice::WriteOnly | QIODevice::Unbuffered);
        }
    }
    if (error != 0) {
        result.error = system_reason(error);
    } else if (!result.file) {
        QFile::remove(result.path);
        result.error = QStringLiteral("Unknown error");
    }
    return result;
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
    int error = 0;
#ifdef Q_OS_LINUX
    // Allocates without changing the size. Where the file system cannot, posix_fallocate may fall back on
    // writing zeros past the end, which grows the file.
    error = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0 ? 0 : errno;
    if (error == EOPNOTSUPP || error == ENOSYS) {
        error = ::posix_fallocate(fd, 0, off_t(size));
    }
#else
    error = ::posix_fallocate(fd, 0, off_t(size));
#endif
    if (error == 0 || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
        return {}; // reserved, or this file system cannot reserve: the writes go ahead all the same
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

#endif
