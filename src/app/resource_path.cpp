/*
 * Picks the folder for delivered files and joins names to it, afresh on each call, so outside an
 * installed tree the result follows the working directory.
 */
#include "app/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resource_base_dir(const QString &app_dir, const QString &working_dir)
{
    if (!app_dir.isEmpty()) {
        // For example, /opt/bin gives /opt/share/quillo.
        QString data_dir = QDir::cleanPath(QDir(app_dir).filePath(QString::fromLatin1(PACKAGED_DATA_DIR)));
        if (QFileInfo(QDir(data_dir).filePath(QStringLiteral("assets"))).isDir()) {
            return data_dir;
        }
    }
    return QDir(working_dir).absolutePath();
}

QString resource_path(const QString &relative_path)
{
    // The executable's folder is known only once the application object exists.
    const QString app_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return QDir::cleanPath(QDir(resource_base_dir(app_dir, QDir::currentPath())).filePath(relative_path));
}
