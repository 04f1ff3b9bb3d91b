#pragma once

#include "documents/files/system_file.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

// Outcome of reading or writing a whole file. `error` tells the user, in their terms, which
// file and what went wrong; it is empty on success.
struct [[nodiscard]] IoResult
{
    bool ok = true;
    QString error;
    bool cancelled = false; // the user ended it: nothing to report
    // On success, what the user should still hear of, in their terms; empty when there is nothing.
    QString warning;
    // A save stopped because another program changed or replaced the file since the save began.
    bool changed_on_disk = false;

    static IoResult success() { return {}; }
    static IoResult failure(QString message) { return { false, std::move(message), false, {}, false }; }
    static IoResult cancelled_by_user() { return { false, QString(), true, {}, false }; }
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

// One save of a file, the same as write_whole_file's, done a step at a time so that the event loop can
// run between steps: its owner calls step() until it returns false. It opens the file and makes the new
// one beside it, writes each piece into the new file as `next_piece` gives it, syncs the new file and
// puts it in the old one's place, then syncs the folder. A write in place gathers all the pieces first,
// then sets the room aside, writes and syncs.
//
// The calls that wait for the disk (the sync of the new file, the rename, which may free the old
// file's blocks, the sync of the folder, and a write in place's cut to its new length and sync) run on
// a thread of their own; a step meanwhile only looks whether the call ended.
//
// Destroyed before the new file took the old one's place, it leaves the old file as it was and nothing
// beside it; after that, the new file is there. Destroyed while a call runs, it waits for the call. A write
// in place that began cannot stop without mixing the old text with the new: can_stop() is false then, and its
// destruction finishes the write first.
class FileSave
{
public:
    // Saves the pieces `next_piece` gives to `path` (a symbolic link leads to its file). Nothing is done
    // before the first step.
    FileSave(QString path, BytePieces next_piece);
    // Right before the new file takes the old one's place, or before the first byte is written in
    // place, the file is looked at again: if a regular file is there that is not as `expected` shows
    // (another program changed or replaced it, or made it where there was none), the save stops with
    // the old file as it is and nothing beside it, and result() has `changed_on_disk`.
    void keep_changes_since(const FileStamp &expected) { guard = expected; }
    ~FileSave();
    FileSave(const FileSave &) = delete;
    FileSave &operator=(const FileSave &) = delete;

    // Works for about `budget_ms` milliseconds, always at least one step (taking a piece, a sync, the
    // rename...); a negative budget works until the end. True while there is more to do; false once the
    // save succeeded or failed (result() tells).
    bool step(qint64 budget_ms);
    bool finished() const { return stage == Stage::Finished; }
    // Whether it may be destroyed now without a wait: false only while a write in place is under way.
    bool can_stop() const { return stage != Stage::WriteInPlace && stage != Stage::EndInPlace; }
    // Bytes taken from `next_piece` so far.
    qint64 bytes_taken() const { return taken; }
    // Once finished, how it went: the failure "Could not save …", or a success, with a warning when the
    // folder did not reach the disk.
    IoResult result() const;
    // Once it succeeded, the stamp of the file as written; `exists` false when it cannot tell (the name
    // leads to another file already).
    const FileStamp &stamp() const { return written; }

private:
    enum class Stage {
        Open,
        TakePieces,
        SyncNewFile,
        PutInPlace,
        SyncFolder,
        StartInPlace,
        WriteInPlace,
        EndInPlace,
        Finished,
    };

    // One step of the stage the save is in.
    void advance();
    void open();
    void take_piece();
    // Runs `call` on a thread of its own; true once it has ended, its answer in `answer`.
    bool ran_apart(const std::function<QString()> &call, QString &answer);
    void sync_new_file();
    void put_in_place();
    void sync_folder_of_target();
    void start_in_place();
    void write_in_place();
    void end_in_place();
    // Ends the save with the failure `why`; the new file, if any, goes.
    void fail(QString why);
    // Whether the file is no longer the one the save began with (see keep_changes_since()); the save
    // then ends.
    bool changed_meanwhile();
    void remove_new_file();

    const QString path; // as the user named it
    const QString target; // the file it leads to
    const BytePieces next_piece;
    Stage stage = Stage::Open;
    std::unique_ptr<QFile> original; // open for writing, for a write in place
    std::unique_ptr<QFile> new_file;
    QString new_path; // of the new file while it exists under its own name
    // For a write in place: the pieces gathered in blocks (never one block that grows: each time it
    // doubled, it would be copied whole), and how far they were written.
    std::vector<QByteArray> gathered;
    qint64 taken = 0;
    std::size_t put_blocks = 0; // blocks written whole
    qsizetype put_of_block = 0; // bytes written of the next one
    QString reason; // of a failure
    QString folder_reason; // the folder did not reach the disk
    FileStamp written;
    std::optional<FileStamp> guard; // the file as the save began, when it is to be kept if changed
    bool changed_outside = false;
    std::future<QString> pending; // the call running apart
};
