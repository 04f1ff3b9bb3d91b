#pragma once

// The few file operations the toolkit does not offer, written once for POSIX systems and once for
// Windows. Nothing else in the program calls the system directly.

#include <QFile>
#include <QString>

#include <memory>

// Which file a name leads to and how it was when looked at: the file itself (device and inode; on
// Windows the volume and the file index), its size, its last modification and its last change, to the
// nanosecond where the file system keeps them (100 ns on Windows). The change time (ctime; on Windows
// the change time of the file's basic information) moves on with every write, and no program can set
// it back as it can the modification time (`touch -r`, `cp -p`). Two stamps are equal when nothing
// shows that the file changed or was replaced in between.
struct FileStamp
{
    bool exists = false; // false: nothing there, or it could not be looked at
    bool regular = false; // a regular file (not a folder, a pipe, a device)
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;

    bool same_file(const FileStamp &other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
// The stamp of an open file.
FileStamp stamp_of(const QFile &file);
// The stamp of the file `path` names, following symbolic links; `exists` false when there is none.
FileStamp stamp_of(const QString &path);

// A file opened for reading. Only regular files are opened, and opening never blocks (a named pipe with
// no writer, a device). `size` is the size seen right after opening.
struct OpenedFile
{
    std::unique_ptr<QFile> file; // open for reading at offset 0; null on failure
    qint64 size = 0;
    FileStamp stamp; // as seen right after opening
    QString error; // on failure: the reason as a sentence fragment in the user's terms, e.g.
                   // "It is not a regular file (a named pipe)", "It is a folder, not a file",
                   // "No such file or directory", "Permission denied"
};
OpenedFile open_regular_file(const QString &path);

// Bytes of memory this process can still take before the system runs out: available physical memory
// plus free swap, capped by the memory limit of a cgroup (v1 or v2) when one applies (on Windows the
// available commit). -1 when unknown.
qint64 available_memory();

// An existing regular file opened for writing, its content untouched.
struct WritableFile
{
    std::unique_ptr<QFile> file; // open for writing (unbuffered) at offset 0; null when missing or on failure
    bool missing = false; // nothing exists at the path (its folder may be missing too)
    int links = 0; // how many names (hard links) the file has
    QString error; // on failure, as for OpenedFile
};
WritableFile open_existing_for_writing(const QString &path);

// A new, empty file in the folder of `target`, open for writing (unbuffered). It is hidden and named
// after the target (".notes.txt.XXXXXX"), or ".quillo.XXXXXX" when the folder's file system takes no
// name that long. A private one may be read and written by its owner only (the replacement of an
// existing file, until it takes on that file's identity); any other gets the usual mode of a new file
// (0666 less the umask, or the folder's default ACL).
struct NewFile
{
    std::unique_ptr<QFile> file; // null on failure
    QString path;
    QString error;
};
NewFile create_file_beside(const QString &target, bool private_file);

// Gives `copy` the owner, group, POSIX ACL, user extended attributes and mode of `original`, the mode
// last, so that at no moment anyone else may read `copy` who may not read `original`. False when any of
// them cannot be set (another user's file, a group the user is not in). On Windows there is nothing to
// do: replace_file keeps them.
bool take_identity(QFile &copy, QFile &original);

// Sets aside room on the disk for the first `size` bytes of `file`, so that a full disk shows before
// anything is written. Where the file system cannot set room aside, its free space must hold `size`
// bytes instead. Returns the reason of a failure, after which the file is as it was; empty on success.
QString reserve_space(QFile &file, qint64 size);

// Waits until the file's data is on the disk. Returns the reason of a failure, empty on success.
QString sync_to_disk(QFile &file);

// Puts the closed file `replacement` in the place of `target` in one step. On Windows the replaced file's
// attributes, ACL and alternate streams carry over to the replacement, and the step is on the disk when
// this returns. Returns the reason of a failure, empty on success.
QString replace_file(const QString &replacement, const QString &target);

// Waits until the folder of `target` is on the disk, so that a name just given in it survives a power
// loss (on POSIX systems the rename of replace_file lives in the folder). Returns the reason of a
// failure, empty on success or where the system has nothing to sync.
QString sync_folder(const QString &target);

// Has the memory allocator give every big block (from 256 KiB) its own mapping, for the life of the
// process. A document's text and tables grow by reallocation; a mapped block grows by remapping its
// pages, while one in the heap is copied whole, which for a document of tens of megabytes holds the
// window for up to a tenth of a second. A block that outgrows the heap is copied once into its
// mapping: at 256 KiB that is quick, at 4 MiB it held a step of an open for 7 to 10 ms. (By default
// the allocator raises that limit to 32 MiB as big blocks are freed.) Call it before anything is
// allocated in earnest.
void map_big_allocations();

// Asks the system to back the block of `bytes` bytes at `data`, which is about to be filled, with
// large pages (2 MiB on Linux on x86-64) where it can: its whole large pages, when it spans any. A
// block of hundreds of megabytes otherwise takes a page fault every 4 KiB as it is first written, and
// on some machines (virtual ones among them) those faults take longer than the filling itself. On
// Windows, large pages are only for programs with a privilege users do not have: nothing happens.
void advise_large_pages(const void *data, qsizetype bytes);
