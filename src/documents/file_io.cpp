#include "documents/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QString folder_reason() { return QStringLiteral("It is a folder, not a file"); }

} // namespace

IoResult io_failure(const char *what, const QString &path, const QString &reason)
{
    return failed(what, path, reason);
}

IoResult read_whole_file(const QString &path, QByteArray &bytes)
{
    if (QFileInfo(path).isDir()) {
        return failed("open", path, folder_reason());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failed("open", path, file.errorString());
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return failed("open", path, file.errorString());
    }
    bytes = std::move(data);
    return IoResult::success();
}

IoResult write_whole_file(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        return failed("save", path, folder_reason());
    }
    if (info.exists() && !info.isWritable()) {
        return failed("save", path, QStringLiteral("Permission denied"));
    }

    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Unbuffered, so that every write reaches the system at once and a short write (a full
    // disk) is seen here instead of disappearing inside a buffer flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failed("save", path, file.errorString());
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            // Read the reason before cancelWriting(), which replaces it.
            const QString reason = file.errorString();
            file.cancelWriting();
            return failed("save", path, n == 0 ? QStringLiteral("No space left on device") : reason);
        }
        written += n;
    }
    if (!file.commit()) {
        return failed("save", path, file.errorString());
    }
    return IoResult::success();
}
