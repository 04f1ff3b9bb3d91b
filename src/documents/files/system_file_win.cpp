// The file operations on Windows, through the Win32 API.
#include "documents/files/system_file.h"
#include "documents/files/system_file_parts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: sddl.h needs its definitions.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

using namespace system_file;

namespace {

std::wstring native(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString system_reason(DWORD error) { return qt_error_string(int(error)); }

HANDLE handle_of(const QFile &file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())); }

int descriptor(HANDLE handle, bool for_writing)
{
    const int fd = _open_osfhandle(
        reinterpret_cast<intptr_t>(handle), (for_writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
    }
    return fd;
}

// A file time (100 ns steps since 1601) in nanoseconds since 1970, as on POSIX systems; times beyond
// the years 1678 to 2262, which 64 bits of nanoseconds cannot hold, are held at those ends.
qint64 unix_nanoseconds(qint64 file_time)
{
    constexpr qint64 STEPS_FROM_1601_TO_1970 = 116444736000000000;
    qint64 nanoseconds = 0;
    if (qMulOverflow(file_time - STEPS_FROM_1601_TO_1970, qint64(100), &nanoseconds)) {
        return file_time < STEPS_FROM_1601_TO_1970 ? std::numeric_limits<qint64>::min()
                                                   : std::numeric_limits<qint64>::max();
    }
    return nanoseconds;
}

FileStamp stamp_of_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info {};
    FileStamp stamp;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        return stamp;
    }
    stamp.exists = true;
    stamp.regular =
        GetFileType(handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.modified_ns = unix_nanoseconds(
        qint64((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime));
    // The change time is only in the file's basic information.
    FILE_BASIC_INFO basic {};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        stamp.changed_ns = unix_nanoseconds(basic.ChangeTime.QuadPart);
    }
    return stamp;
}

// The SID of the user this process runs as, in its string form ("S-1-5-21-…"); empty on failure,
// with the reason in GetLastError().
std::wstring user_sid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::wstring result;
    std::string buffer(size, '\0');
    LPWSTR text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        result = text;
        LocalFree(text);
    }
    const DWORD error = GetLastError();
    CloseHandle(token);
    SetLastError(error);
    return result;
}

} // namespace

Opened system_file::open_checked(const QString &path, bool for_writing)
{
    Opened result;
    // A busy named pipe fails instead of waiting; FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so that
    // it can be called a folder.
    const HANDLE handle = CreateFileW(native(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(native(path).c_str());
        result.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        result.error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            ? folder_reason()
            : system_reason(error);
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_PIPE) {
        result.error = not_regular("a named pipe");
    } else if (type == FILE_TYPE_CHAR) {
        result.error = not_regular("a character device");
    } else if (type != FILE_TYPE_DISK) {
        result.error = QStringLiteral("It is not a regular file");
    } else if (!GetFileInformationByHandle(handle, &info)) {
        result.error = system_reason(GetLastError());
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.error = folder_reason();
    }
    if (!result.error.isEmpty()) {
        CloseHandle(handle);
        return result;
    }
    result.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    result.links = int(std::min(info.nNumberOfLinks, DWORD(std::numeric_limits<int>::max())));
    result.fd = descriptor(handle, for_writing);
    return result;
}

Created system_file::create_new(const QString &path, bool private_file)
{
    Created result;
    // A private file gets a protected ACL that lets only this user in; any other inherits the folder's.
    // The user is named by the SID: the "owner rights" SID (OW) would take the owner's implicit
    // rights away, and under Wine it maps to no permission at all, so the next save fails.
    SECURITY_ATTRIBUTES security { sizeof security, nullptr, FALSE };
    if (private_file) {
        const std::wstring sid = user_sid();
        const std::wstring descriptor = L"D:P(A;;FA;;;" + sid + L")";
        if (sid.empty()
            || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                descriptor.c_str(), SDDL_REVISION_1, &security.lpSecurityDescriptor, nullptr)) {
            result.error = system_reason(GetLastError());
            return result;
        }
    }
    const HANDLE handle = CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    LocalFree(security.lpSecurityDescriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        result.exists = error == ERROR_FILE_EXISTS;
        // The name was a valid one before the dot and the suffix were added, in a folder that exists: only
        // its length can be wrong. (Wine answers "file not found" for a name too long for the host's file
        // system.)
        result.too_long = error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME
            || error == ERROR_FILE_NOT_FOUND;
        result.error = system_reason(error);
        return result;
    }
    result.fd = descriptor(handle, true);
    return result;
}

FileStamp stamp_of(const QFile &file) { return stamp_of_handle(handle_of(file)); }

FileStamp stamp_of(const QString &path)
{
    // No access asked: only the file's information is read. FILE_FLAG_BACKUP_SEMANTICS lets a folder open.
    const HANDLE handle =
        CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileStamp stamp = stamp_of_handle(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return stamp;
}

qint64 available_memory()
{
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return -1;
    }
    const DWORDLONG available = std::min(status.ullAvailPageFile, status.ullAvailVirtual);
    return qint64(std::min(available, DWORDLONG(std::numeric_limits<qint64>::max())));
}

bool take_identity(QFile &, QFile &)
{
    // ReplaceFileW gives the replacement the replaced file's ACL, attributes and streams.
    return true;
}

namespace {

// Whether the volume that holds the open file has `size` bytes free for this user.
QString check_free_space(HANDLE handle, qint64 size)
{
    // The file's full name ("\\?\C:\notes\a.txt"), cut after the last separator: its folder.
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= name.size()) {
        return system_reason(GetLastError());
    }
    name.resize(name.find_last_of(L'\\', length) + 1);
    ULARGE_INTEGER free_bytes {};
    if (!GetDiskFreeSpaceExW(name.c_str(), &free_bytes, nullptr, nullptr)) {
        return system_reason(GetLastError());
    }
    return free_bytes.QuadPart >= quint64(size) ? QString() : system_reason(ERROR_DISK_FULL);
}

} // namespace

QString reserve_space(QFile &file, qint64 size)
{
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER current {};
    if (!GetFileSizeEx(handle, &current)) {
        return system_reason(GetLastError());
    }
    FILE_ALLOCATION_INFO allocation {};
    allocation.AllocationSize.QuadPart = size;
    // Only ever grown: an allocation below the size would cut the file.
    if (size > current.QuadPart
        && !SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation)) {
        const DWORD error = GetLastError();
        // What a file system that sets no room aside answers (Wine: "not implemented").
        if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED
            || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED
            || error == ERROR_INVALID_LEVEL) {
            return check_free_space(handle, size);
        }
        return system_reason(error);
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

QString sync_folder(const QString &)
{
    // ReplaceFileW and MoveFileExW with MOVEFILE_WRITE_THROUGH have put the new name on the disk.
    return {};
}

void system_file::close_descriptor(int fd) { _close(fd); }

void advise_large_pages(const void *, qsizetype)
{
    // VirtualAlloc with MEM_LARGE_PAGES needs the "Lock pages in memory" privilege, which users do not
    // hold; the toolkit's allocations could not use it anyway.
}

void map_big_allocations()
{
    // The system heap already gives each block of more than about half a megabyte its own virtual
    // memory.
}
