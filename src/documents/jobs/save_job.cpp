#include "documents/jobs/save_job.h"

#include "documents/editor/disposal.h"
#include "documents/text/line_segments.h"
#include "documents/text/text_codec.h"
#include "documents/text/text_snapshot.h"

#include <QStringEncoder>
#include <QTextDocument>

#include <memory>
#include <optional>
#include <utility>

// The document's text as UTF-8, lines joined by `separator`, given about `slice` characters at a time
// (whole lines when read block by block) and an empty piece at the end. Every other character is as
// typed or loaded (no-break spaces, U+2028). The text comes from a snapshot made apart where one
// suits (see TextSnapshot), and block by block otherwise.
class EncodedText
{
public:
    EncodedText(const QTextDocument *document, QString separator, int slice)
        : document(document)
        , length(document->characterCount() - 1) // without the end's own paragraph mark
        , separator(std::move(separator))
        , slice_size(qMax(slice, 1))
    {
        if (TextSnapshot::suits(document, 0, length)) {
            snapshot = std::make_unique<TextSnapshot>(document, 0, length);
        } else {
            reader.emplace(document, 0, length);
        }
    }

    // Whether pieces can be given: the snapshot, if there is one, was made (or could not be, and the
    // text is read block by block). Waits for it up to `ms` milliseconds (a negative wait: until then).
    bool ready(qint64 ms)
    {
        if (!snapshot) {
            return true;
        }
        if (!snapshot->wait(ms)) {
            return false;
        }
        std::optional<QString> made = snapshot->take();
        snapshot.reset();
        if (made) {
            whole = std::move(*made);
        } else {
            reader.emplace(document, 0, length);
        }
        return true;
    }

    QByteArray next()
    {
        QString slice = reader ? next_read() : next_taken();
        if (slice.isEmpty()) {
            return {};
        }
        slice = with_line_separator(std::move(slice), separator);
        QByteArray piece(encoder.requiredSpace(slice.size()), Qt::Uninitialized);
        piece.truncate(encoder.appendToBuffer(piece.data(), slice) - piece.constData());
        return piece;
    }

    qint64 characters() const { return length; }
    qint64 encoded() const { return reader ? reader->position() : taken; }

private:
    QString next_read()
    {
        QString slice;
        reader->read(slice, slice_size);
        return slice;
    }

    QString next_taken()
    {
        if (whole.isNull()) {
            return {}; // all given
        }
        qsizetype count = qMin<qsizetype>(slice_size, whole.size() - taken);
        // A pair of surrogates goes whole into one slice.
        if (taken + count < whole.size() && whole.at(taken + count - 1).isHighSurrogate()) {
            ++count;
        }
        QString slice(whole.constData() + taken, count);
        taken += count;
        if (taken >= whole.size()) {
            // All of it given: a hundred megabytes let go at once would hold the window up.
            dispose_of(std::exchange(whole, QString()));
        }
        return slice;
    }

    const QTextDocument *const document;
    const int length;
    std::unique_ptr<TextSnapshot> snapshot;
    std::optional<TextReader> reader;
    QString whole; // the snapshot's text
    qsizetype taken = 0; // of `whole`
    const QString separator;
    const int slice_size;
    QStringEncoder encoder { QStringEncoder::Utf8 };
};

SaveJob::SaveJob(const QTextDocument *document, QString path, QString separator, int slice)
    : file_path(std::move(path))
    , text(std::make_unique<EncodedText>(document, std::move(separator), slice))
    , save(file_path, [text = text.get()] { return text->next(); })
{
    // What the save writes over is the file as it is now: should another program change it before
    // the save puts its own in place, the save stops and asks.
    save.keep_changes_since(stamp_of(file_path));
}

SaveJob::~SaveJob() = default;

bool SaveJob::step(qint64 budget_ms)
{
    // Until the text is there, a step only waits for it (as long as a step of work would take).
    return !text->ready(budget_ms) || save.step(budget_ms);
}

QString SaveJob::error() const
{
    if (!save.finished()) {
        return {};
    }
    IoResult outcome = save.result();
    return outcome.ok ? QString() : std::move(outcome.error);
}

qint64 SaveJob::done() const { return text->encoded(); }

qint64 SaveJob::total() const { return text->characters(); }
