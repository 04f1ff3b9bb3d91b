#include "documents/file_io.h"

#include "documents/system_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// "No such file or directory" -> "No such file or directory." The system's reasons arrive in
// lower case from some calls; a sentence reads better in a message box.
QString as_sentence(QString reason)
{
    reason = reason.trimmed();
    if (reason.isEmpty()) {
        reason = QStringLiteral("Unknown error");
    }
    reason[0] = reason[0].toUpper();
    if (!reason.endsWith(u'.')) {
        reason += u'.';
    }
    return reason;
}

IoResult failed(const char *what, const QString &path, const QString &reason)
{
    return IoResult::failure(
        QStringLiteral("Could not %1 \u201c%2\u201d.\n%3")
            .arg(QLatin1String(what), QDir::toNativeSeparators(path), as_sentence(reason)));
}

// The file `path` finally names, following symbolic links (a dangling one names the file to create).
QString link_target(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymbolicLink(); ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

// Writes all of `bytes` at the file's position. A write that stores less than asked without an error
// is a full disk.
QString write_all(QFile &file, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            return n == 0 ? QStringLiteral("No space left on device") : file.errorString();
        }
        written += n;
    }
    return {};
}

// Writes the pieces `next_piece` gives, as they come.
QString write_pieces(QFile &file, const BytePieces &next_piece)
{
    for (QByteArray piece = next_piece(); !piece.isEmpty(); piece = next_piece()) {
        QString reason = write_all(file, piece);
        if (!reason.isEmpty()) {
            return reason;
        }
    }
    return {};
}

QByteArray gather(const BytePieces &next_piece)
{
    QByteArray bytes;
    for (QByteArray piece = next_piece(); !piece.isEmpty(); piece = next_piece()) {
        bytes += piece;
    }
    return bytes;
}

// How a save went: `reason` of a failure; after a success, the reason the folder did not reach the disk
// (if so) and the stamp of the file written.
struct Saved
{
    QString reason;
    QString folder_reason;
    FileStamp stamp;
};

// The new file is written and synced, then takes the place of `target`. On failure it is removed, and
// `target` is as it was.
Saved replace(NewFile &replacement, const QString &target, const BytePieces &next_piece)
{
    Saved saved;
    saved.reason = write_pieces(*replacement.file, next_piece);
    if (saved.reason.isEmpty()) {
        saved.reason = sync_to_disk(*replacement.file);
    }
    const FileStamp written = stamp_of(*replacement.file);
    replacement.file.reset();
    if (saved.reason.isEmpty()) {
        saved.reason = replace_file(replacement.path, target);
    }
    if (!saved.reason.isEmpty()) {
        QFile::remove(replacement.path);
        return saved;
    }
    // The rename moves the file's change time on: the stamp is taken under its new name, and only if
    // that name still leads to the file written. Otherwise it stays unknown, and the next save asks.
    const FileStamp renamed = stamp_of(target);
    if (renamed.same_file(written)) {
        saved.stamp = renamed;
    }
    // The text is in the file that has the name now, whatever comes next.
    saved.folder_reason = sync_folder(target);
    return saved;
}

// The room is reserved first: a full disk fails there, before the first byte changes.
Saved write_in_place(QFile &file, const QByteArray &bytes)
{
    Saved saved;
    saved.reason = reserve_space(file, bytes.size());
    if (saved.reason.isEmpty()) {
        saved.reason = write_all(file, bytes);
    }
    if (saved.reason.isEmpty() && !file.resize(bytes.size())) {
        saved.reason = file.errorString();
    }
    if (saved.reason.isEmpty()) {
        saved.reason = sync_to_disk(file);
    }
    saved.stamp = stamp_of(file);
    return saved;
}

Saved save(const QString &target, const BytePieces &next_piece)
{
    WritableFile original = open_existing_for_writing(target);
    if (!original.file && !original.missing) {
        return { original.error, {}, {} };
    }
    // Replacing would leave a second hard link with the old text.
    if (original.missing || original.links == 1) {
        NewFile replacement = create_file_beside(target, !original.missing);
        if (!replacement.file && original.missing) {
            return { replacement.error, {}, {} };
        }
        if (replacement.file && (original.missing || take_identity(*replacement.file, *original.file))) {
            original.file.reset();
            return replace(replacement, target, next_piece);
        }
        // No new file in this folder, or one that cannot be the old one's owner, group, ACL...
        if (replacement.file) {
            replacement.file.reset();
            QFile::remove(replacement.path);
        }
    }
    return write_in_place(*original.file, gather(next_piece));
}

} // namespace

IoResult io_failure(const char *what, const QString &path, const QString &reason)
{
    return failed(what, path, reason);
}

IoResult read_whole_file(const QString &path, QByteArray &bytes, qint64 max_size)
{
    const OpenedFile opened = open_regular_file(path);
    if (!opened.file) {
        return failed("open", path, opened.error);
    }
    if (max_size >= 0 && opened.size > max_size) {
        return failed("open", path, QStringLiteral("It is larger than %1 bytes").arg(max_size));
    }
    QByteArray data = opened.file->read(opened.size);
    if (opened.file->error() != QFileDevice::NoError) {
        return failed("open", path, opened.file->errorString());
    }
    bytes = std::move(data);
    return IoResult::success();
}

IoResult write_whole_file(const QString &path, const QByteArray &bytes)
{
    return write_whole_file(
        path, [bytes, given = false]() mutable { return std::exchange(given, true) ? QByteArray() : bytes; });
}

IoResult write_whole_file(const QString &path, const BytePieces &next_piece, FileStamp *written)
{
    const Saved saved = save(link_target(path), next_piece);
    if (!saved.reason.isEmpty()) {
        return failed("save", path, saved.reason);
    }
    if (written) {
        *written = saved.stamp;
    }
    IoResult result = IoResult::success();
    if (!saved.folder_reason.isEmpty()) {
        result.warning =
            QStringLiteral("Saved \u201c%1\u201d, but its folder could not be synced to the disk (%2): "
                           "until the system writes it, a power loss could bring back the old file.")
                .arg(QDir::toNativeSeparators(path), saved.folder_reason);
    }
    return result;
}
