// Placeholder until the system layer lands.
#include "documents/system_file.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenedFile open_regular_file(const QString &path)
{
    OpenedFile opened;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        opened.error = qt_error_string(errno);
        return opened;
    }
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const auto mode = info.st_mode;
        opened.error = S_ISDIR(mode) ? QStringLiteral("It is a folder, not a file")
            : S_ISFIFO(mode)         ? QStringLiteral("It is not a regular file (a named pipe)")
            : S_ISCHR(mode)          ? QStringLiteral("It is not a regular file (a character device)")
                                     : QStringLiteral("It is not a regular file");
        ::close(fd);
        return opened;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        opened.error = file->errorString();
        ::close(fd);
        return opened;
    }
    opened.size = info.st_size;
    opened.file = std::move(file);
    return opened;
}

qint64 available_memory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> lines = meminfo.readAll().split('\n');
    qint64 total = -1;
    for (const QByteArray &line : lines) {
        if (line.startsWith("MemAvailable:") || line.startsWith("SwapFree:")) {
            total = qMax<qint64>(total, 0) + line.simplified().split(' ').value(1).toLongLong() * 1024;
        }
    }
    return total;
}
