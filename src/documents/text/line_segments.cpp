#include "documents/text/line_segments.h"

#include "documents/files/system_file.h"
#include "documents/text/text_codec.h"
#include "documents/text/text_snapshot.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// The block format property that marks a continuation.
constexpr int CONTINUATION = QTextFormat::UserProperty + 1;
// The document property set once a document has had segments.
constexpr char SEGMENTED[] = "quillo_segmented";

int &size_setting()
{
    static int size = 4096;
    return size;
}

// The next line break in `text` from `from` on (LF or CR: the writer stores the toolkit's other breaks
// as characters); `only_lf`: the text holds no CR.
qsizetype next_break(QStringView text, qsizetype from, bool only_lf)
{
    const qsizetype n = text.size();
    if (only_lf) {
        const qsizetype found = text.indexOf(u'\n', from);
        return found < 0 ? n : found;
    }
    const QChar *data = text.data();
    for (qsizetype i = from; i < n; ++i) {
        if (data[i] == u'\n' || data[i] == u'\r') {
            return i;
        }
    }
    return n;
}

// After the break at `at`: a CR LF is one break.
qsizetype after_break(QStringView text, qsizetype at)
{
    return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? at + 2 : at + 1;
}

SegmentIndex *index_of(const QTextDocument *document)
{
    auto *keeper = qobject_cast<SegmentIndexKeeper *>(document->documentLayout());
    return keeper ? &keeper->segments() : nullptr;
}

// From now on the document has segments: its index (when it has one) follows them.
void mark_segmented(QTextDocument *document)
{
    if (!document->property(SEGMENTED).toBool()) {
        document->setProperty(SEGMENTED, true);
    }
    if (SegmentIndex *index = index_of(document); index && !index->enabled()) {
        index->enable(document);
    }
}

} // namespace

int segment_size() { return size_setting(); }

void set_segment_size(int size) { size_setting() = std::max(size, 2); }

int split_length() { return 2 * segment_size(); }

QTextBlockFormat line_format() { return {}; }

QTextBlockFormat continuation_format()
{
    QTextBlockFormat format;
    format.setProperty(CONTINUATION, true);
    return format;
}

bool is_continuation(const QTextBlock &block)
{
    return block.isValid() && block.blockNumber() > 0 && block.blockFormat().boolProperty(CONTINUATION);
}

bool has_segments(const QTextDocument *document) { return document->property(SEGMENTED).toBool(); }

TextReader::TextReader(const QTextDocument *document, int from, int to)
    : block(document->findBlock(from))
    , block_start(block.position())
    , at(from)
    , to(to)
    , segments(has_segments(document))
{
}

bool TextReader::read(QString &out, qsizetype count)
{
    const qsizetype enough = out.size() + count;
    while (at < to && out.size() < enough && block.isValid()) {
        // The position of the block's separator, its end.
        const int separator = block_start + block.length() - 1;
        int stop = qMin(to, separator);
        if (stop > at) {
            const QString text = block.text();
            // A block longer than the room left goes in parts, never cut inside a pair of surrogates.
            const qsizetype room = enough - out.size();
            if (stop - at > room) {
                stop = at + int(room);
                stop += text.at(stop - block_start - 1).isHighSurrogate() ? 1 : 0;
            }
            const qsizetype appended_at = out.size();
            out += at == block_start && stop == separator
                ? QStringView(text)
                : QStringView(text).sliced(at - block_start, stop - at);
            restore_characters(out, appended_at);
            at = stop;
        }
        if (at >= to || at < separator) {
            continue;
        }
        block = block.next();
        // A line's segments join without a break.
        if (!segments || !is_continuation(block)) {
            out += u'\n';
        }
        at = separator + 1;
        block_start = at;
    }
    if (!block.isValid()) {
        at = to;
    }
    return at < to;
}

QString joined_text(const QTextDocument *document, int from, int to)
{
    if (std::optional<QString> taken = TextSnapshot::take_at_once(document, from, to)) {
        return std::move(*taken);
    }
    QString out;
    if (to > from) {
        out.reserve(to - from);
        advise_large_pages(out.constData(), out.capacity() * qsizetype(sizeof(QChar)));
        TextReader(document, from, to).read(out, to - from);
    }
    return out;
}

QString joined_text(const QTextCursor &cursor)
{
    if (!cursor.document()) {
        return {};
    }
    return joined_text(cursor.document(), cursor.selectionStart(), cursor.selectionEnd());
}

QTextBlock line_start(const QTextBlock &block)
{
    const QTextDocument *document = block.document();
    if (!document || !has_segments(document)) {
        return block;
    }
    if (const SegmentIndex *index = index_of(document); index && index->enabled()) {
        return document->findBlockByNumber(index->line_first_block(block.blockNumber()));
    }
    QTextBlock first = block;
    while (is_continuation(first)) {
        first = first.previous();
    }
    return first;
}

LinePosition line_position(const QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    const QTextDocument *document = cursor.document();
    if (!document || !has_segments(document)) {
        return { block.blockNumber(), cursor.positionInBlock() };
    }
    const QTextBlock first = line_start(block);
    const int first_number = first.blockNumber();
    int before = 0;
    if (const SegmentIndex *index = index_of(document); index && index->enabled()) {
        before = index->continuations_before(first_number);
    } else {
        for (QTextBlock b = document->firstBlock(); b.isValid() && b != first; b = b.next()) {
            before += is_continuation(b) ? 1 : 0;
        }
    }
    // The separators between the line's segments are no characters of the line.
    const int edges = block.blockNumber() - first_number;
    return { first_number - before, cursor.position() - first.position() - edges };
}

qsizetype segment_cut(QStringView text, qsizetype room)
{
    if (room <= 0) {
        return 0;
    }
    const qsizetype lowest = room - room / 8;
    const auto joins_next = [text](qsizetype k) { return k < text.size() && text[k].isMark(); };
    for (qsizetype k = room; k > lowest; --k) {
        if ((text[k - 1] == u' ' || text[k - 1] == u'\t') && !joins_next(k)) {
            return k;
        }
    }
    // Text without spaces (minified data): after a mark of punctuation, where a word ends anyway.
    for (qsizetype k = room; k > lowest; --k) {
        const QChar c = text[k - 1];
        if (c.isPunct() && !joins_next(k)) {
            return k;
        }
    }
    qsizetype k = room;
    // A character stays whole, its combining marks with it, as far as the room allows.
    while (k > 1 && joins_next(k) && k > lowest) {
        --k;
    }
    if (k < text.size() && text[k - 1].isHighSurrogate() && text[k].isLowSurrogate()) {
        // A pair stays whole: in the next segment, or in this one when it is all there is room for.
        k = k > 1 ? k - 1 : k + 1;
    }
    return k;
}

SegmentWriter::SegmentWriter(const QTextCursor &at)
    : at(at)
    , in_block(at.positionInBlock())
{
}

void SegmentWriter::write(QStringView given)
{
    // The characters the toolkit would take for its own marks go in as their stand-ins.
    const QString stored = stored_as_is(given) ? QString() : stored_text(given);
    const QStringView text = stored.isNull() ? given : QStringView(stored);
    const qsizetype size = segment_size();
    const qsizetype n = text.size();
    const bool only_lf = !text.contains(u'\r');
    at.beginEditBlock();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype line_break = next_break(text, i, only_lf);
        put_in_line(text.sliced(i, line_break - i));
        if (line_break == n) {
            break;
        }
        i = after_break(text, line_break);
        at.insertBlock(line_format());
        in_block = 0;
        // Whole lines shorter than a segment that follow go in at once: the breaks in them give their
        // blocks the format of this one, a line's.
        qsizetype run_end = i;
        for (;;) {
            const qsizetype next = next_break(text, run_end, only_lf);
            if (next == n || next - run_end > size) {
                break;
            }
            run_end = after_break(text, next);
        }
        if (run_end > i) {
            at.insertText(text.sliced(i, run_end - i).toString());
            i = run_end;
        }
    }
    at.endEditBlock();
    if (made_segments) {
        mark_segmented(at.document());
    }
}

void SegmentWriter::put_in_line(QStringView part)
{
    const qsizetype size = segment_size();
    while (in_block + part.size() > size) {
        const qsizetype cut = segment_cut(part, size - in_block);
        if (cut > 0) {
            at.insertText(part.first(cut).toString());
        } else if (in_block == 0) {
            break; // cannot happen: an empty block always has room
        }
        at.insertBlock(continuation_format());
        made_segments = true;
        in_block = 0;
        part = part.sliced(cut);
    }
    if (!part.isEmpty()) {
        at.insertText(part.toString());
        in_block += part.size();
    }
}

void remove_selection(QTextCursor &cursor)
{
    QTextDocument *document = cursor.document();
    if (!cursor.hasSelection() || !document || !has_segments(document)) {
        cursor.removeSelectedText();
        return;
    }
    const bool continuation = is_continuation(document->findBlock(cursor.selectionStart()));
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (is_continuation(cursor.block()) != continuation) {
        cursor.setBlockFormat(continuation ? continuation_format() : line_format());
    }
    cursor.endEditBlock();
}

void insert_plain_text(QTextCursor &cursor, QStringView text)
{
    cursor.beginEditBlock();
    remove_selection(cursor);
    SegmentWriter writer(cursor);
    writer.write(text);
    cursor.setPosition(writer.cursor().position());
    cursor.endEditBlock();
}

bool split_long_block(QTextDocument *document, int position, bool join_previous_edit)
{
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid() || block.length() - 1 <= split_length()) {
        return false;
    }
    const qsizetype cut = segment_cut(block.text(), segment_size());
    QTextCursor cursor(document);
    cursor.setPosition(block.position() + int(cut));
    if (join_previous_edit) {
        cursor.joinPreviousEditBlock();
    } else {
        cursor.beginEditBlock();
    }
    cursor.insertBlock(continuation_format());
    cursor.endEditBlock();
    mark_segmented(document);
    return true;
}

void SegmentIndex::enable(const QTextDocument *indexed)
{
    on = true;
    unread = true;
    document = indexed;
    blocks.clear();
}

void SegmentIndex::read_all() const
{
    if (!unread) {
        return;
    }
    unread = false;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (is_continuation(block)) {
            blocks.push_back(block.blockNumber());
        }
    }
}

void SegmentIndex::changed(const QTextDocument *changed_document, int first, int old_last, int new_last)
{
    if (!on || unread) {
        return;
    }
    const auto from = std::lower_bound(blocks.begin(), blocks.end(), first);
    const auto to = std::upper_bound(from, blocks.end(), old_last);
    const auto at = blocks.erase(from, to);
    const int shift = new_last - old_last;
    for (auto it = at; it != blocks.end(); ++it) {
        *it += shift;
    }
    std::vector<int> found;
    QTextBlock block = changed_document->findBlockByNumber(first);
    for (int number = first; number <= new_last && block.isValid(); ++number, block = block.next()) {
        if (is_continuation(block)) {
            found.push_back(number);
        }
    }
    blocks.insert(at, found.begin(), found.end());
}

int SegmentIndex::continuations_before(int block) const
{
    read_all();
    return int(std::lower_bound(blocks.begin(), blocks.end(), block) - blocks.begin());
}

int SegmentIndex::line_first_block(int block) const
{
    read_all();
    const auto it = std::lower_bound(blocks.begin(), blocks.end(), block);
    if (it == blocks.end() || *it != block) {
        return block;
    }
    // The continuations just before it form a run of consecutive numbers; the line starts one
    // block before the run.
    const auto last = qsizetype(it - blocks.begin());
    qsizetype low = 0;
    qsizetype high = last; // blocks[high] is in the run
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (blocks[size_t(last)] - blocks[size_t(mid)] == last - mid) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return std::max(0, blocks[size_t(high)] - 1);
}
