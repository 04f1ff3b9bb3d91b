#pragma once

// What the common half of the file operations (system_file.cpp) needs from each system's half
// (system_file_posix.cpp, system_file_win.cpp). Descriptors are C runtime ones on both, as QFile
// takes them.

#include <QString>
#include <QtGlobal>

namespace system_file {

struct Opened
{
    int fd = -1;
    qint64 size = 0;
    int links = 0;
    bool missing = false; // nothing at the path
    QString error;
};

struct Created
{
    int fd = -1;
    bool exists = false; // the name is taken
    bool too_long = false; // the file system takes no name that long
    QString error;
};

// Opens an existing regular file for reading or writing, without waiting for a named pipe's other end
// or a device, and checks on the open file itself (its name may have changed since any earlier look)
// that it is a regular file.
Opened open_checked(const QString &path, bool for_writing);

// Creates `path`, which must not exist yet, for writing. A private file may be read and written by
// its owner only.
Created create_new(const QString &path, bool private_file);

// Closes a descriptor that no QFile took.
void close_descriptor(int fd);

inline QString folder_reason() { return QStringLiteral("It is a folder, not a file"); }

inline QString not_regular(const char *kind)
{
    return QStringLiteral("It is not a regular file (%1)").arg(QLatin1String(kind));
}

} // namespace system_file
