#include "documents/save_job.h"

#include "documents/line_segments.h"
#include "documents/text_codec.h"

#include <QStringEncoder>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

// The document's text as UTF-8, lines joined by `separator`, given `slice` characters at a time (an
// empty piece at the end). The raw text keeps every character as typed or loaded (no-break spaces,
// U+2028) and separates lines with U+2029.
class EncodedText
{
public:
    EncodedText(const QTextDocument *document, QString separator, int slice)
        // The cursor only reads: it selects and copies, never edits.
        : cursor(const_cast<QTextDocument *>(document))
        , length(document->characterCount() - 1) // without the end's own paragraph mark
        , separator(std::move(separator))
        , slice_size(qMax(slice, 1))
    {
    }

    QByteArray next()
    {
        if (from >= length) {
            return {};
        }
        int to = qMin(length, from + slice_size);
        QString slice = select(to);
        if (to < length && slice.back().isHighSurrogate()) {
            if (slice.size() > 1) {
                slice.chop(1); // the pair goes whole into the next slice
            } else {
                slice = select(++to); // a slice of one character takes the whole pair
            }
        }
        const int start = from;
        from += int(slice.size());
        // A line's segments join without a break.
        slice = with_line_separator(joined_text(cursor.document(), start, slice), separator);
        QByteArray piece(encoder.requiredSpace(slice.size()), Qt::Uninitialized);
        piece.truncate(encoder.appendToBuffer(piece.data(), slice) - piece.constData());
        return piece;
    }

    qint64 characters() const { return length; }
    qint64 encoded() const { return from; }

private:
    QString select(int to)
    {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        return cursor.selectedText();
    }

    QTextCursor cursor;
    const int length;
    const QString separator;
    const int slice_size;
    int from = 0;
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
