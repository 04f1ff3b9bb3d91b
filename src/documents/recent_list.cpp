/*
 * Gives paths one spelling and keeps a capped list with the latest entry first.
 */
#include "documents/recent_list.h"

#include <QDir>
#include <QFileInfo>

QString canonical_path(const QString &path)
{
    const QFileInfo info(path);
    QString result = info.canonicalFilePath();
    if (result.isEmpty()) {
        result = QDir::cleanPath(info.absoluteFilePath());
    }
    return QDir::toNativeSeparators(result);
}

void add_recent_entry(QStringList &list, const QString &entry)
{
    // Must come before the prepend, or it would remove the new entry.
    list.removeOne(entry);
    list.prepend(entry);
    while (list.size() > MAX_RECENT_FILES) {
        list.removeLast();
    }
}
