#pragma once

#include <QString>

// `path` shortened to `max_len` characters (Unicode code points) by replacing its middle with
// "...": the first max_len / 2 - 2 characters, "...", and the rest from the end. A path that fits
// is returned unchanged. A limit below 3 still gives "..." for a path that does not fit.
QString elide_middle(const QString &path, int max_len);
