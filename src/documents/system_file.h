#pragma once

#include <QFile>
#include <QString>

#include <memory>

// A file opened for reading. Only regular files are opened, and opening never blocks (a named pipe with
// no writer, a device). `size` is the size seen right after opening; readers stop there.
struct OpenedFile
{
    std::unique_ptr<QFile> file; // open for reading at offset 0; null on failure
    qint64 size = 0;
    QString error; // on failure: the reason in the user's terms
};
OpenedFile open_regular_file(const QString &path);

// Bytes of memory this process can still take before the system runs out; -1 when unknown.
qint64 available_memory();
