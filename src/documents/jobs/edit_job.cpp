#include "documents/jobs/edit_job.h"

#include "documents/files/system_file.h"
#include "documents/text/line_segments.h"
#include "documents/text/text_snapshot.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <new>

namespace {

// Characters removed or put in at once: about 1 ms of the toolkit's work in lines of a typical
// length, so that a step ends close to its budget. (With 64 K characters, one insertion took 3 to
// 4 ms, and a ping sent to the window while an edit ran waited up to 20 ms and more, against 15 ms
// with these.)
constexpr int SLICE = 1 << 14;
// Characters a copy reads at once: reading is far cheaper than inserting.
constexpr int COPY_SLICE = 1 << 16;

// The widget hears of the size and the looks of the document once a step of a job, not after every
// slice of it (each time, it lays out its last page again to size its scroll bars): the layout's
// signals are held back while it lives, and given once as it goes.
class LayoutNewsPerStep
{
public:
    explicit LayoutNewsPerStep(const QTextDocument *document)
        : layout(document->documentLayout())
        , quiet(layout)
    {
    }
    ~LayoutNewsPerStep()
    {
        quiet.unblock();
        Q_EMIT layout->documentSizeChanged(layout->documentSize());
        Q_EMIT layout->update();
    }
    LayoutNewsPerStep(const LayoutNewsPerStep &) = delete;
    LayoutNewsPerStep &operator=(const LayoutNewsPerStep &) = delete;

private:
    QAbstractTextDocumentLayout *layout;
    QSignalBlocker quiet;
};

} // namespace

EditJob::EditJob(QTextDocument *document, int from, int to, QString text)
    : document(document)
    , from(from)
    , to(to)
    , text(std::move(text))
    , first_step(document->availableUndoSteps())
    , after(document)
{
}

EditJob::~EditJob() = default;

bool EditJob::step(qint64 budget_ms)
{
    if (!document) {
        failure = QStringLiteral("The document is gone");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    const LayoutNewsPerStep news(document);
    try {
        do {
            if (removed < to - from) {
                remove_next();
            } else {
                more = insert_next();
            }
        } while (more && clock.elapsed() < budget_ms);
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("There is not enough memory to make it");
        more = false;
    }
    return more;
}

void EditJob::remove_next()
{
    // Always at `from`: what follows the removed part moves up.
    int end = from + qMin(SLICE, to - from - removed);
    // A pair of surrogates goes whole.
    if (end < from + (to - from - removed) && document->characterAt(end - 1).isHighSurrogate()) {
        ++end;
    }
    QTextCursor slice(document);
    slice.setPosition(from);
    slice.setPosition(end, QTextCursor::KeepAnchor);
    remove_selection(slice);
    removed += end - from;
}

bool EditJob::insert_next()
{
    if (!writer) {
        QTextCursor at(document);
        at.setPosition(from);
        writer = std::make_unique<SegmentWriter>(at);
    }
    const qsizetype count = qMin<qsizetype>(SLICE, text.size() - text_at);
    if (count > 0) {
        qsizetype cut = count;
        // A pair of surrogates, and a CR LF (one line break), go whole into the next slice.
        const bool splits = text_at + cut < text.size()
            && (text.at(text_at + cut - 1).isHighSurrogate() || text.at(text_at + cut - 1) == u'\r');
        if (splits && cut > 1) {
            --cut;
        }
        writer->write(QStringView(text).sliced(text_at, cut));
        text_at += cut;
        return true;
    }
    // The lines at both ends of the edit may have been joined into one far longer than a segment.
    after = writer->cursor();
    cut_long_block(from);
    cut_long_block(after.position());
    return false;
}

void EditJob::cut_long_block(int position)
{
    QTextBlock block = document->findBlock(position);
    while (block.isValid() && block.length() - 1 > split_length()) {
        const int start = block.position();
        split_long_block(document, start, false);
        block = document->findBlock(start).next();
    }
}

HistoryJob::HistoryJob(QTextDocument *document, int target, bool reverting)
    : document(document)
    , target(target)
    , first_step(document->availableUndoSteps())
    , reverting(reverting)
    , cursor(document)
{
}

qint64 HistoryJob::done() const { return document ? qAbs(document->availableUndoSteps() - first_step) : 0; }

namespace {

// One step of the document's own Undo or Redo towards `target`; false once there, or when it cannot.
bool step_towards(QTextDocument *document, int target, QTextCursor &cursor)
{
    const int now = document->availableUndoSteps();
    if (now > target && document->isUndoAvailable()) {
        document->undo(&cursor);
    } else if (now < target && document->isRedoAvailable()) {
        document->redo(&cursor);
    } else {
        return false;
    }
    return document->availableUndoSteps() != now;
}

} // namespace

bool HistoryJob::step(qint64 budget_ms)
{
    if (!document) {
        failure = QStringLiteral("The document is gone");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    const LayoutNewsPerStep news(document);
    try {
        do {
            if (!step_towards(document, target, cursor)) {
                if (document->availableUndoSteps() != target) {
                    failure = QStringLiteral("The document's history has changed");
                }
                return false;
            }
        } while (clock.elapsed() < budget_ms);
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("There is not enough memory to make it");
        return false;
    }
    return document->availableUndoSteps() != target;
}

void step_history_to(QTextDocument *document, int target)
{
    QTextCursor cursor(document);
    while (step_towards(document, target, cursor)) { }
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
