#pragma once

#include <QByteArray>
#include <QString>

// The test documents: log-like lines of 60 to 100 characters, mostly ASCII with accented letters,
// CJK, dashes, no-break spaces and emoji mixed in, the same for every run (a fixed seed).

// About `bytes` bytes of such lines, each ended by `line_end` ("\n" or "\r\n"); the count of
// lines does not depend on `line_end`, so the CR LF document holds the LF one's text.
QByteArray document_lines(qsizetype bytes, const QByteArray &line_end);

// One line of about `bytes` bytes, words and spaces with no line break at all.
QByteArray document_single_line(qsizetype bytes);

// Writes `data` to `path`; false when that did not happen.
bool write_document(const QString &path, const QByteArray &data);
