#pragma once

#include <QByteArray>
#include <QString>

// Outcome of reading or writing a whole file. `error` tells the user, in their terms, which
// file and what went wrong; it is empty on success.
struct [[nodiscard]] IoResult
{
    bool ok = true;
    QString error;
    bool cancelled = false; // the user ended it: nothing to report

    static IoResult success() { return {}; }
    static IoResult failure(QString message) { return { false, std::move(message), false }; }
    static IoResult cancelled_by_user() { return { false, QString(), true }; }
};

// The failure "Could not <what> “<path>”." with `reason` as a sentence after it; `what` is
// "open" or "save".
IoResult io_failure(const char *what, const QString &path, const QString &reason);

// Reads every byte of `path` into `bytes` (binary: no newline or encoding translation).
// `bytes` is left alone on failure.
IoResult read_whole_file(const QString &path, QByteArray &bytes);

// Replaces the content of `path` by `bytes` without ever leaving a half-written file behind:
// the data goes to a temporary file in the same folder that takes the file's place only once it
// is completely written. The file keeps its permissions, a symbolic link keeps pointing at the
// file it names (which receives the data), and a file nobody may write is not replaced. When the
// folder allows no temporary file but the file itself is writable, it is written in place.
IoResult write_whole_file(const QString &path, const QByteArray &bytes);
