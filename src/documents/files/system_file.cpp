#include "documents/files/system_file.h"

#include "documents/files/system_file_parts.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace system_file;

namespace {

// Hands an open descriptor (if any) to a QFile, which closes it from then on.
std::unique_ptr<QFile> adopt(int fd, QIODevice::OpenMode mode, QString &error)
{
    if (fd < 0) {
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        return file;
    }
    close_descriptor(fd);
    error = file->errorString().isEmpty() ? QStringLiteral("Unknown error") : file->errorString();
    return nullptr;
}

} // namespace

OpenedFile open_regular_file(const QString &path)
{
    Opened opened = open_checked(path, false);
    OpenedFile result;
    result.file = adopt(opened.fd, QIODevice::ReadOnly, opened.error);
    result.size = opened.size;
    if (result.file) {
        result.stamp = stamp_of(*result.file);
    }
    result.error = opened.error;
    return result;
}

WritableFile open_existing_for_writing(const QString &path)
{
    Opened opened = open_checked(path, true);
    WritableFile result;
    result.file = adopt(opened.fd, QIODevice::WriteOnly | QIODevice::Unbuffered, opened.error);
    result.missing = opened.missing;
    result.links = opened.links;
    result.error = opened.error;
    return result;
}

NewFile create_file_beside(const QString &target, bool private_file)
{
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QFileInfo info(target);
    // Hidden, so that one left behind by a crash does not sit among the user's files; named after the
    // target where the name fits, so that it tells whose it is.
    const QString prefixes[] = { u'.' + info.fileName() + u'.', QStringLiteral(".quillo.") };
    NewFile result;
    Created created;
    for (const QString &prefix : prefixes) {
        created = { -1, true, false, {} };
        for (int attempt = 0; attempt < 100 && created.exists; ++attempt) {
            QString name = prefix;
            for (int i = 0; i < 6; ++i) {
                name += QLatin1Char(LETTERS[QRandomGenerator::global()->bounded(int(sizeof LETTERS - 1))]);
            }
            result.path = info.dir().filePath(name);
            created = create_new(result.path, private_file);
        }
        if (!created.too_long) {
            break;
        }
    }
    result.error = created.error;
    result.file = adopt(created.fd, QIODevice::WriteOnly | QIODevice::Unbuffered, result.error);
    if (created.fd >= 0 && !result.file) {
        QFile::remove(result.path);
    }
    return result;
}
