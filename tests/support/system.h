#pragma once

// What the tests need of the system itself: who they run as, the system's own wording for a refused
// access, and on Windows a file that another program holds open and a named pipe.

#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <QDir>

#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

// Whether file modes bind this process: root ignores them (Windows has no such user; its
// administrators too meet a file's read-only attribute).
inline bool ignores_file_modes()
{
#ifdef Q_OS_WIN
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// The system's reason for an access it refuses ("Permission denied", "Access is denied.").
inline QString access_denied_reason()
{
#ifdef Q_OS_WIN
    return qt_error_string(ERROR_ACCESS_DENIED);
#else
    return qt_error_string(EACCES);
#endif
}

// Gives the file `path` the second name `second`; false on failure.
inline bool make_hard_link(const QString &path, const QString &second)
{
#ifdef Q_OS_WIN
    return CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(second).utf16()),
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), nullptr);
#else
    return ::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()) == 0;
#endif
}

#ifdef Q_OS_WIN
// The system's reason for an open of a file that another program holds open without sharing it.
inline QString sharing_violation_reason() { return qt_error_string(ERROR_SHARING_VIOLATION); }

// A file held open by another program as an editor or a virus scanner may hold it: shared for
// reading at most, so that nobody else may write, rename or delete it while it is open.
class HeldOpen
{
public:
    explicit HeldOpen(const QString &path, bool share_reading)
        : handle(CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
            GENERIC_READ, share_reading ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (held()) {
            CloseHandle(handle);
        }
    }
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;
    bool held() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

// A named pipe that waits for its clients (to read or to write) and never writes: Windows' counterpart
// of a FIFO without a writer. `path` is its name in the file system's terms (\\.\pipe\...).
class NamedPipe
{
public:
    // Each instance serves one open of a client.
    explicit NamedPipe(const QString &name, int instances = 4)
        : path(QStringLiteral("\\\\.\\pipe\\") + name)
    {
        for (int i = 0; i < instances; ++i) {
            handles.append(
                CreateNamedPipeW(reinterpret_cast<const wchar_t *>(path.utf16()), PIPE_ACCESS_DUPLEX,
                    PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
        }
    }
    ~NamedPipe()
    {
        for (const HANDLE handle : handles) {
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
        }
    }
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;
    bool made() const { return !handles.isEmpty() && !handles.contains(INVALID_HANDLE_VALUE); }
    const QString path;

private:
    QList<HANDLE> handles;
};
#endif
