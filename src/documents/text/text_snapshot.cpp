#include "documents/text/text_snapshot.h"

#include "documents/text/line_segments.h"
#include "documents/text/memory_budget.h"
#include "documents/text/text_codec.h"

#include <QTextBlock>
#include <QTextDocument>

#include <chrono>
#include <new>

namespace {

// Characters turned over between two looks at whether the snapshot is still wanted.
constexpr qsizetype CHECK_EVERY = qsizetype(1) << 20;

// The line breaks between `from` and `to`: one at the end of each block but the last.
int breaks_between(const QTextDocument *document, int from, int to)
{
    return document->findBlock(to).blockNumber() - document->findBlock(from).blockNumber();
}

// The whole text of `document` cut to `from`..`to`, its block separators turned into LF: nothing when
// it holds another number of them than `breaks`, the blocks the range crosses, or when `stopping`.
std::optional<QString> joined_range(
    const QTextDocument *document, int from, int to, int breaks, const std::atomic<bool> &stopping)
{
    try {
        // One character a position: the raw text is the document's characters in order (the four it
        // keeps apart as their stand-ins), with U+2029 at the end of each block but the last.
        QString text = document->toRawText();
        if (to < text.size()) {
            text.truncate(to);
        }
        if (from > 0) {
            text.remove(0, from);
        }
        if (text.capacity() - text.size() > text.size() / 8) {
            text.squeeze();
        }
        int found = 0;
        QChar *const begin = text.data();
        QChar *c = begin;
        for (qsizetype done = 0; done < text.size(); done += CHECK_EVERY) {
            if (stopping.load(std::memory_order_relaxed)) {
                return std::nullopt;
            }
            QChar *const part_end = c + qMin(CHECK_EVERY, text.size() - done);
            for (; c != part_end; ++c) {
                if (*c == QChar::ParagraphSeparator) {
                    *c = u'\n';
                    ++found;
                }
            }
            // The characters kept as stand-ins come back only now: a U+2029 among them is no break.
            restore_characters(begin, done, part_end - begin);
        }
        if (found != breaks) {
            return std::nullopt;
        }
        return text;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace

bool TextSnapshot::suits(const QTextDocument *document, int from, int to)
{
    const qint64 whole = document->characterCount() - 1;
    if (has_segments(document) || 2 * qint64(to - from) < whole) {
        return false;
    }
    // The copy of the whole text, and as much again to spare: the system must not run out on the way.
    const qint64 free_memory = memory_free();
    return free_memory < 0 || 2 * whole * qint64(sizeof(QChar)) <= free_memory;
}

std::optional<QString> TextSnapshot::take_at_once(const QTextDocument *document, int from, int to)
{
    if (!suits(document, from, to)) {
        return std::nullopt;
    }
    const std::atomic<bool> never { false };
    return joined_range(document, from, to, breaks_between(document, from, to), never);
}

TextSnapshot::TextSnapshot(const QTextDocument *document, int from, int to)
{
    // Looked up here, where the document belongs: the thread touches nothing but its text.
    const int breaks = breaks_between(document, from, to);
    memory.set((document->characterCount() - 1) * qint64(sizeof(QChar)));
    made = std::async(std::launch::async,
        [document, from, to, breaks, this] { return joined_range(document, from, to, breaks, stopping); });
}

TextSnapshot::~TextSnapshot()
{
    stopping = true;
    if (made.valid()) {
        made.wait();
    }
}

bool TextSnapshot::wait(qint64 ms)
{
    if (!made.valid()) {
        return true;
    }
    if (ms < 0) {
        made.wait();
        return true;
    }
    return made.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

std::optional<QString> TextSnapshot::take()
{
    if (!made.valid()) {
        return std::nullopt;
    }
    // The text is the caller's now, or gone.
    memory.set(0);
    return made.get();
}
