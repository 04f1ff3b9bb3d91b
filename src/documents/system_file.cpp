// Placeholder until the system layer lands.
#include "documents/system_file.h"

#include <QFileInfo>

OpenedFile open_regular_file(const QString &path)
{
    OpenedFile opened;
    if (QFileInfo(path).isDir()) {
        opened.error = QStringLiteral("It is a folder, not a file");
        return opened;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        opened.error = file->errorString();
        return opened;
    }
    opened.size = file->size();
    opened.file = std::move(file);
    return opened;
}

qint64 available_memory() { return -1; }
