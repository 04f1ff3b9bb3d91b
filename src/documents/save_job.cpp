#include "documents/save_job.h"

#include "documents/line_segments.h"
#include "documents/text_codec.h"

#include <QStringEncoder>
#include <QTextDocument>

#include <utility>

// The document's text as UTF-8, lines joined by `separator`, given about `slice` characters at a time
// (whole lines) and an empty piece at the end. Every other character is as typed or loaded (no-break
// spaces, U+2028).
class EncodedText
{
public:
    EncodedText(const QTextDocument *document, QString separator, int slice)
        : length(document->characterCount() - 1) // without the end's own paragraph mark
        , reader(document, 0, length)
        , separator(std::move(separator))
        , slice_size(qMax(slice, 1))
    {
    }

    QByteArray next()
    {
        QString slice;
        reader.read(slice, slice_size);
        if (slice.isEmpty()) {
            return {};
        }
        slice = with_line_separator(std::move(slice), separator);
        QByteArray piece(encoder.requiredSpace(slice.size()), Qt::Uninitialized);
        piece.truncate(encoder.appendToBuffer(piece.data(), slice) - piece.constData());
        return piece;
    }

    qint64 characters() const { return length; }
    qint64 encoded() const { return reader.position(); }

private:
    const int length;
    TextReader reader;
    const QString separator;
    const int slice_size;
    QStringEncoder encoder { QStringEncoder::Utf8 };
};

SaveJob::SaveJob(const QTextDocument *document, QString path, QString separator, int slice)
    : file_path(std::move(path))
    , text(std::make_unique<EncodedText>(document, std::move(separator), slice))
    , save(file_path, [text = text.get()] { return text->next(); })
{
}

SaveJob::~SaveJob() = default;

bool SaveJob::step(qint64 budget_ms) { return save.step(budget_ms); }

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
