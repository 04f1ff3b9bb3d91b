#pragma once

#include "documents/system_file.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Outcome of reading or writing a whole file. `error` tells the user, in their terms, which
// file and what went wrong; it is empty on success.
struct [[nodiscard]] IoResult
{
    bool ok = true;
    QString error;
    bool cancelled = false; // the user ended it: nothing to report
    // On success, what the user should still hear of, in their terms; empty when there is nothing.
    QString warning;

    static IoResult success() { return {}; }
    static IoResult failure(QString message) { return { false, std::move(message), false, {} }; }
    static IoResult cancelled_by_user() { return { false, QString(), true, {} }; }
};

// The failure "Could not <what> “<path>”." with `reason` as a sentence after it; `what` is
// "open" or "save".
IoResult io_failure(const char *what, const QString &path, const QString &reason);

// Reads every byte of `path` into `bytes` (binary: no newline or encoding translation). Only a regular
// file is read, as far as the size it had when opened; a named pipe or a device is refused without
// waiting, and so is a file larger than `max_size` bytes when that is not negative. `bytes` is left
// alone on failure.
IoResult read_whole_file(const QString &path, QByteArray &bytes, qint64 max_size = -1);

// Replaces the content of `path` by `bytes`, keeping what the file is. A symbolic link keeps pointing at
// the file it names, which receives the data; a folder, a device and a file nobody may write are
// refused. Normally the data goes to a new file beside it that takes the old one's owner, group, ACL,
// user extended attributes and mode and then its place, so a failure leaves the old file whole. Where
// that new file would differ (another user's file, a group the user is not in, a second hard link) or
// cannot be made (a folder that takes no new files), the file is written in place, with the room
// reserved first, so that a full disk fails before the first byte changes.
IoResult write_whole_file(const QString &path, const QByteArray &bytes);

// The bytes of a file given piece by piece: each call returns the next piece, and an empty one after
// the last.
using BytePieces = std::function<QByteArray()>;

// As above, with the bytes taken piece by piece: a new file beside the old one receives each piece as
// it comes; a write in place gathers them first, since it must know the length before it starts.
// Once the new file has taken the old one's place the save has happened: should the folder then not
// reach the disk, the result is a success with a warning. `written`, when given, receives the stamp of
// the file as written.
IoResult write_whole_file(const QString &path, const BytePieces &next_piece, FileStamp *written = nullptr);
