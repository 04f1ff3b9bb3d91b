#pragma once

// Whole-file reads and writes for test fixtures and checks on disk (binary, no translation), and
// the other looks at the disk that tests share.

#include "documents/text/text_codec.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// The file's bytes, or "<unreadable>" when it cannot be opened.
inline QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes `data` as the file's whole content; false when that did not happen.
inline bool write_bytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// `data` with each LF turned into the platform's line separator, as a save writes it (CR LF on Windows).
inline QByteArray with_platform_breaks(QByteArray data)
{
    return data.replace('\n', platform_line_separator().toUtf8());
}

// The names in a folder, hidden ones included: shows a temporary file left behind.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs a program (mount, getfacl, ...) with its output kept away from the console; true when it ran
// and succeeded.
inline bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    if (output) {
        *output = process.readAll();
    }
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
