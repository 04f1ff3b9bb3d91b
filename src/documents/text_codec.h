#pragma once

#include <QByteArray>
#include <QString>

// UTF-8 to text, never failing: each malformed sequence becomes one U+FFFD (the longest
// well-formed prefix of a sequence counts as one malformed sequence, the "maximal subpart"
// practice), and a leading byte-order mark is kept as U+FEFF.
QString decode_utf8_lossy(const QByteArray &bytes);

// CR LF and lone CR become LF.
QString unify_line_breaks(QString text);

// The line separator documents are written with: CR LF on Windows, LF elsewhere.
QString platform_line_separator();

// LF replaced by `separator`.
QString with_line_separator(QString text, const QString &separator);
