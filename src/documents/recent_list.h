#pragma once

#include <QString>
#include <QStringList>

// How many documents the recent list keeps after an addition.
inline constexpr int MAX_RECENT_FILES = 10;

// Absolute, without "." and ".." components, symbolic links resolved, native separators. A path
// that does not exist (so cannot be resolved) keeps its cleaned absolute form.
QString canonical_path(const QString &path);

// Puts `entry` at the front of `list`, dropping its first earlier occurrence, and cuts the list
// to MAX_RECENT_FILES entries.
void add_recent_entry(QStringList &list, const QString &entry);
