#include "documents/files/file_io.h"

#include "documents/files/system_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>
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

// Bytes gathered in one block for a write in place: each block has memory of its own, given back to the
// system at once when it has been written. (Pieces kept as they came filled the heap with three times
// their size, and the last one freed gave it all back in one step of 13 ms.)
constexpr qsizetype GATHER_BLOCK = qsizetype(1) << 20;
// Bytes written in place per step: a few milliseconds' work for the system's cache. (4 MB took 7 to 9 ms
// a step.)
constexpr qint64 IN_PLACE_PIECE = qint64(2) << 20;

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
    FileSave save(path, next_piece);
    while (save.step(-1)) { }
    IoResult result = save.result();
    if (result.ok && written) {
        *written = save.stamp();
    }
    return result;
}

FileSave::FileSave(QString path, BytePieces next_piece)
    : path(std::move(path))
    , target(link_target(this->path))
    , next_piece(std::move(next_piece))
{
}

FileSave::~FileSave()
{
    // Stopped now, a write in place would leave part of the new text over the old one: it ends first.
    while (!can_stop()) {
        if (pending.valid()) {
            pending.wait();
        }
        advance();
    }
    // A call running apart ends first; a rename that happened leaves no new file under its own name.
    if (pending.valid()) {
        const QString why = pending.get();
        if (stage == Stage::PutInPlace && why.isEmpty()) {
            new_path.clear();
        }
    }
    remove_new_file();
}

bool FileSave::step(qint64 budget_ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        advance();
        if (pending.valid()) {
            // A call runs apart: the step ends here, unless the save is to run to its end.
            if (budget_ms >= 0) {
                break;
            }
            pending.wait();
        }
    } while (!finished() && (budget_ms < 0 || clock.elapsed() < budget_ms));
    return !finished();
}

IoResult FileSave::result() const
{
    if (!reason.isNull()) {
        IoResult failure = failed("save", path, reason);
        failure.changed_on_disk = changed_outside;
        return failure;
    }
    IoResult result = IoResult::success();
    if (!folder_reason.isEmpty()) {
        result.warning =
            QStringLiteral("Saved \u201c%1\u201d, but its folder could not be synced to the disk (%2): "
                           "until the system writes it, a power loss could bring back the old file.")
                .arg(QDir::toNativeSeparators(path), folder_reason);
    }
    return result;
}

void FileSave::advance()
{
    switch (stage) {
    case Stage::Open:
        open();
        break;
    case Stage::TakePieces:
        take_piece();
        break;
    case Stage::SyncNewFile:
        sync_new_file();
        break;
    case Stage::PutInPlace:
        put_in_place();
        break;
    case Stage::SyncFolder:
        sync_folder_of_target();
        break;
    case Stage::StartInPlace:
        start_in_place();
        break;
    case Stage::WriteInPlace:
        write_in_place();
        break;
    case Stage::EndInPlace:
        end_in_place();
        break;
    case Stage::Finished:
        break;
    }
}

void FileSave::open()
{
    WritableFile old_file = open_existing_for_writing(target);
    if (!old_file.file && !old_file.missing) {
        fail(old_file.error);
        return;
    }
    stage = Stage::TakePieces;
    // Replacing would leave a second hard link with the old text.
    if (old_file.missing || old_file.links == 1) {
        NewFile replacement = create_file_beside(target, !old_file.missing);
        new_path = replacement.path;
        new_file = std::move(replacement.file);
        if (!new_file && old_file.missing) {
            new_path.clear();
            fail(replacement.error);
            return;
        }
        if (new_file && (old_file.missing || take_identity(*new_file, *old_file.file))) {
            return;
        }
        // No new file in this folder, or one that cannot be the old one's owner, group, ACL...
        remove_new_file();
    }
    original = std::move(old_file.file);
}

void FileSave::take_piece()
{
    const QByteArray piece = next_piece();
    if (piece.isEmpty()) {
        stage = new_file ? Stage::SyncNewFile : Stage::StartInPlace;
        return;
    }
    taken += piece.size();
    if (!new_file) {
        // The length must be known before the first byte is written in place.
        if (gathered.empty() || gathered.back().capacity() - gathered.back().size() < piece.size()) {
            QByteArray block;
            block.reserve(qMax<qsizetype>(GATHER_BLOCK, piece.size()));
            gathered.push_back(std::move(block));
        }
        gathered.back() += piece;
        return;
    }
    QString why = write_all(*new_file, piece);
    if (!why.isEmpty()) {
        fail(std::move(why));
    }
}

bool FileSave::ran_apart(const std::function<QString()> &call, QString &answer)
{
    if (!pending.valid()) {
        pending = std::async(std::launch::async, call);
    }
    if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return false;
    }
    answer = pending.get();
    return true;
}

void FileSave::sync_new_file()
{
    QString why;
    // Nothing else touches the file until the call has ended.
    if (!ran_apart([file = new_file.get()] { return sync_to_disk(*file); }, why)) {
        return;
    }
    written = stamp_of(*new_file);
    new_file.reset();
    if (!why.isEmpty()) {
        fail(std::move(why));
        return;
    }
    stage = Stage::PutInPlace;
}

void FileSave::put_in_place()
{
    if (!pending.valid() && changed_meanwhile()) {
        return;
    }
    QString why;
    if (!ran_apart([from = new_path, to = target] { return replace_file(from, to); }, why)) {
        return;
    }
    if (!why.isEmpty()) {
        fail(std::move(why));
        return;
    }
    new_path.clear();
    // The rename moves the file's change time on: the stamp is taken under its new name, and only if
    // that name still leads to the file written. Otherwise it stays unknown, and the next save asks.
    const FileStamp renamed = stamp_of(target);
    written = renamed.same_file(written) ? renamed : FileStamp();
    stage = Stage::SyncFolder;
}

void FileSave::sync_folder_of_target()
{
    QString why;
    if (!ran_apart([folder_of = target] { return sync_folder(folder_of); }, why)) {
        return;
    }
    // The text is in the file that has the name now, whatever came of this.
    folder_reason = std::move(why);
    stage = Stage::Finished;
}

// The room is set aside first: a full disk fails there, before the first byte changes. The first
// bytes go in at once, so that the save cannot stop only from the moment the file changed.
void FileSave::start_in_place()
{
    if (changed_meanwhile()) {
        return;
    }
    QString why = reserve_space(*original, taken);
    if (!why.isEmpty()) {
        fail(std::move(why));
        return;
    }
    stage = Stage::WriteInPlace;
    write_in_place();
}

void FileSave::write_in_place()
{
    qint64 room = IN_PLACE_PIECE;
    while (room > 0 && put_blocks < gathered.size()) {
        const QByteArray &block = gathered[put_blocks];
        const qsizetype size = qsizetype(qMin<qint64>(room, block.size() - put_of_block));
        QString why = write_all(*original, QByteArray::fromRawData(block.constData() + put_of_block, size));
        if (!why.isEmpty()) {
            fail(std::move(why));
            return;
        }
        room -= size;
        put_of_block += size;
        if (put_of_block == block.size()) {
            // Let go as it goes: a hundred megabytes freed at the end would take a step of their own.
            gathered[put_blocks] = QByteArray();
            ++put_blocks;
            put_of_block = 0;
        }
    }
    if (put_blocks == gathered.size()) {
        stage = Stage::EndInPlace;
    }
}

void FileSave::end_in_place()
{
    QString why;
    // Cutting off an old text that was longer frees its blocks, and the sync waits for the disk: both
    // apart, as for a new file. Nothing else touches the file until the call has ended.
    if (!ran_apart(
            [file = original.get(), size = taken] {
                return file->resize(size) ? sync_to_disk(*file) : file->errorString();
            },
            why)) {
        return;
    }
    written = stamp_of(*original);
    original.reset();
    gathered.clear();
    if (!why.isEmpty()) {
        fail(std::move(why));
        return;
    }
    stage = Stage::Finished;
}

void FileSave::fail(QString why)
{
    reason = as_sentence(std::move(why));
    remove_new_file();
    original.reset();
    gathered.clear();
    stage = Stage::Finished;
}

bool FileSave::changed_meanwhile()
{
    if (!guard) {
        return false;
    }
    const FileStamp now = stamp_of(target);
    if (!now.exists || !now.regular || now == *guard) {
        return false;
    }
    changed_outside = true;
    fail(QStringLiteral("Another program changed it meanwhile"));
    return true;
}

void FileSave::remove_new_file()
{
    new_file.reset();
    if (!new_path.isEmpty()) {
        QFile::remove(std::exchange(new_path, QString()));
    }
}
