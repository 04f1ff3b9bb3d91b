#include "documents/jobs/edit_job.h"

#include "documents/editor/disposal.h"
#include "documents/files/system_file.h"
#include "documents/text/line_segments.h"
#include "documents/text/text_snapshot.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QTextDocument>

#include <new>

namespace {

// Characters written into the new document in one insertion: about 1 ms of the toolkit's work in
// lines of a typical length, so that a step ends close to its budget. (With 64 K characters, one
// insertion took 3 to 4 ms, and a ping sent to the window while an edit ran waited up to 20 ms and
// more, against 15 ms with these.)
constexpr int SLICE = 1 << 14;
// Characters a copy reads at once: reading is far cheaper than inserting.
constexpr int COPY_SLICE = 1 << 16;

} // namespace

EditJob::EditJob(const QTextDocument *source, QTextDocument *target, int from, int to, QString text)
    : source(source)
    , target(target)
    , from(from)
    , to(to)
    , text(std::move(text))
    , length(qint64(source->characterCount() - 1) - (to - from) + this->text.size())
{
    // Nothing written here enters the new document's undo history, which starts with the edit done.
    target->setUndoRedoEnabled(false);
    end = std::make_unique<SegmentWriter>(QTextCursor(target));
}

EditJob::~EditJob()
{
    end.reset();
    if (!committed) {
        // Stopped late, it may have written a large document: freed apart, the window does not wait.
        dispose_of(target);
    }
}

QTextDocument *EditJob::take_result()
{
    QTextDocument *result = std::exchange(target, nullptr);
    end.reset();
    result->setUndoRedoEnabled(true);
    result->setModified(true);
    return result;
}

bool EditJob::step(qint64 budget_ms)
{
    if (!source) {
        failure = QStringLiteral("The document it was made from is gone");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Nobody shows the new document yet: what it and its layout would tell of each insertion is news
    // to no one.
    const QSignalBlocker quiet(target);
    const QSignalBlocker quiet_layout(target->documentLayout());
    try {
        do {
            if (!put_next()) {
                return false;
            }
        } while (clock.elapsed() < budget_ms);
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("There is not enough memory to make it");
        return false;
    }
    return true;
}

CopyJob::CopyJob(const QTextDocument *source, int from, int to)
    : source(source)
    , from(from)
    , to(to)
    , reader(source, from, to)
{
    if (TextSnapshot::suits(source, from, to)) {
        // The snapshot claims its memory itself.
        snapshot = std::make_unique<TextSnapshot>(source, from, to);
    } else {
        claim_memory(qint64(to - from) * qint64(sizeof(QChar)));
    }
}

// Waits for the snapshot's thread, which reads the document.
CopyJob::~CopyJob() = default;

bool CopyJob::step(qint64 budget_ms)
{
    if (!source) {
        failure = QStringLiteral("The document is gone");
        return false;
    }
    if (snapshot) {
        // A step only waits for the thread, as long as a step of reading would take.
        if (!snapshot->wait(budget_ms)) {
            return true;
        }
        std::optional<QString> made = snapshot->take();
        snapshot.reset();
        if (made) {
            text = std::move(*made);
            taken = true;
            return false;
        }
    }
    QElapsedTimer clock;
    clock.start();
    try {
        if (text.isEmpty()) {
            text.reserve(to - from);
            advise_large_pages(text.constData(), text.capacity() * qsizetype(sizeof(QChar)));
        }
        while (reader.read(text, COPY_SLICE)) {
            if (clock.elapsed() >= budget_ms) {
                return true;
            }
        }
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("There is not enough memory to copy it");
    }
    return false;
}

bool EditJob::put_next()
{
    const int source_end = source->characterCount() - 1; // without the last paragraph's own mark
    const auto copy = [this](int stop) {
        if (!reader) {
            reader.emplace(source.data(), position, stop);
        }
        // The old document's lines as the reader has them: the new one cuts them into segments anew.
        QString part;
        const bool more = reader->read(part, SLICE);
        end->write(part);
        written += part.size();
        position = reader->position();
        if (!more) {
            reader.reset();
        }
        return !more;
    };
    switch (stage) {
    case 0:
        if (position >= from || copy(from)) {
            stage = 1;
        }
        return true;
    case 1:
        if (position < from) {
            position = from;
        }
        // The new text goes in a slice at a time, as the old one does.
        {
            const qsizetype at = text_at;
            const qsizetype count = qMin<qsizetype>(SLICE, text.size() - at);
            if (count > 0) {
                qsizetype cut = count;
                // A pair of surrogates, and a CR LF (one line break), go whole into the next slice.
                const bool splits = at + cut < text.size()
                    && (text.at(at + cut - 1).isHighSurrogate() || text.at(at + cut - 1) == u'\r');
                if (splits && cut > 1) {
                    --cut;
                }
                end->write(QStringView(text).sliced(at, cut));
                written += cut;
                text_at += cut;
            }
            if (text_at >= text.size()) {
                stage = 2;
                position = to;
                cursor_after = end->cursor().position();
            }
        }
        return true;
    case 2:
        if (position >= source_end || copy(source_end)) {
            stage = 3;
        }
        return true;
    default:
        return false;
    }
}
