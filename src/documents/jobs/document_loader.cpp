#include "documents/jobs/document_loader.h"

#include "documents/text/line_segments.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Lines put into the editor in one call: a fraction of a step's work.
constexpr int LINES_PER_INSERT = 128;
// The text of a line without its end yet goes in once it is this many segments long.
constexpr int LINE_START_SEGMENTS = 16;
// What the editor takes for a document: two bytes per character (UTF-16) and about this much per
// line (its block and the fragment of text in it), measured with this toolkit.
constexpr qint64 MEMORY_PER_LINE = 170;
// What opening and laying out a line takes at its peak, per character, beyond its text in the document:
// the text once more while it goes in, its glyphs with their advances and offsets, the shaper's buffers
// and the line's breaks. Measured with this toolkit at 41 to 46 bytes a character in all (peak resident
// memory, one line of 1, 4 and 10 MB shown in a window, wrapped and not).
constexpr qint64 LAYOUT_MEMORY_PER_CHARACTER = 44;

QString size_text(qint64 bytes, int decimals)
{
    return QLocale::c().formattedDataSize(bytes, decimals, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QString document_text(const QTextDocument &document)
{
    // In one call of the toolkit's where it can (see TextSnapshot::take_at_once()).
    return joined_text(&document, 0, document.characterCount() - 1);
}

qint64 document_memory(qint64 characters, qint64 lines, qint64 longest_line)
{
    return 2 * characters + MEMORY_PER_LINE * lines + LAYOUT_MEMORY_PER_CHARACTER * longest_line;
}

QString data_size(qint64 bytes, qint64 other)
{
    for (int decimals = 1; decimals <= 3; ++decimals) {
        QString text = size_text(bytes, decimals);
        if (bytes == other || text != size_text(other, decimals)) {
            return text;
        }
    }
    // So close that only the bytes tell them apart.
    QLocale english(QLocale::English);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("%1 bytes").arg(english.toString(bytes));
}

DocumentLoader::DocumentLoader(QPlainTextEdit *editor, OpenedFile file, QString path, qint64 piece_size,
    qint64 memory_budget, qint64 expected_memory)
    : editor(editor)
    , opened(std::move(file))
    , path(std::move(path))
    , piece(size_t(qMax<qint64>(1, piece_size)))
    , memory_budget(memory_budget)
    , expected_memory(expected_memory)
    , read_stamp(opened.stamp)
{
    memory.set(expected_memory);
    document = editor->document();
    previous_undo = document->isUndoRedoEnabled();

    // Nothing that happens to the text while it loads is news to anyone: `changed` comes once, when
    // the document is in, and assistive technology is not sent every piece of a document it can read
    // when it wants to.
    const QSignalBlocker quiet_editor(editor);
    const QSignalBlocker quiet_document(document);
    // Turning undo off clears the history, and nothing put in while loading enters it.
    document->setUndoRedoEnabled(false);
    end = std::make_unique<SegmentWriter>(QTextCursor(document));
}

DocumentLoader::~DocumentLoader()
{
    const QSignalBlocker quiet_editor(editor);
    const QSignalBlocker quiet_document(document);
    end.reset();
    document->setModified(false);
    document->setUndoRedoEnabled(previous_undo);
}

void DocumentLoader::renew_claim() { memory.set(expected_memory - memory_used()); }

bool DocumentLoader::step(qint64 budget_ms)
{
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    {
        const QSignalBlocker quiet(document);
        // The editor is told of the new text once a step (PlainEditor::text_grew()), not after every
        // insertion.
        const QSignalBlocker quiet_layout(document->documentLayout());
        // Putting text in marks the document modified; a document that is opening is not.
        const auto unmodified = qScopeGuard([this] { document->setModified(false); });
        more = read_and_put(budget_ms, clock);
    }
    return more;
}

bool DocumentLoader::read_and_put(qint64 budget_ms, QElapsedTimer clock)
{
    try {
        do {
            if (lines_from < lines.size()) {
                if (characters == 0 && first_text_ready
                    && !first_text_ready(QStringView(lines).sliced(lines_from))) {
                    return true;
                }
                if (!put_lines()) {
                    return false;
                }
            } else if (at_end) {
                return finish_reading();
            } else if (!read_piece()) {
                return false;
            }
        } while (clock.elapsed() < budget_ms);
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("There is not enough memory to hold it"));
    }
    return true;
}

bool DocumentLoader::put_lines()
{
    qsizetype to = lines_from;
    int count = 0;
    // As much text at most as the start of a line that is still being read.
    const qsizetype most = qsizetype(LINE_START_SEGMENTS) * segment_size();
    while (count < LINES_PER_INSERT && to < lines.size()) {
        const qsizetype line_break = lines.indexOf(u'\n', to);
        const qsizetype next = line_break < 0 ? lines.size() : line_break + 1;
        if (next - lines_from > most) {
            if (count == 0) {
                // A long line goes in a part at a time (never between the halves of a pair of
                // surrogates); its end, with a later insert, counts it.
                to = lines_from + most;
                to += lines.at(to - 1).isHighSurrogate() ? 1 : 0;
                longest_line = qMax<qint64>(longest_line, segment_size());
            }
            break;
        }
        // A longer line goes in as segments: its blocks are laid out one by one.
        longest_line = qMax<qint64>(longest_line, qMin<qint64>(next - to, segment_size()));
        to = next;
        ++count;
    }
    QStringView text = QStringView(lines).sliced(lines_from, to - lines_from);
    if (characters == 0 && !text.isEmpty()) {
        // The editor's cursor is where the text goes in, and moves along with it: it goes back to the
        // start, where it stays while the rest goes in after it (unless the reader moves it), once the
        // first character is in. Put back after more, it would have the editor lay out the first line
        // as far as it came, a page of text for a long line's segments.
        const qsizetype first = text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1;
        end->write(text.first(first));
        editor->setTextCursor(QTextCursor(editor->document()));
        text = text.sliced(first);
    }
    end->write(text);
    characters += to - lines_from;
    line_count += count;
    lines_from = to;
    if (lines_from == lines.size()) {
        lines.clear();
        lines_from = 0;
    }
    return check_memory();
}

bool DocumentLoader::read_piece()
{
    const qint64 count = opened.file->read(piece.data(), qint64(piece.size()));
    if (count < 0) {
        return fail(opened.file->errorString());
    }
    if (count == 0) {
        at_end = true;
        line_start += decoder.finish();
        lines = std::exchange(line_start, QString());
        lines_from = 0;
        return check_memory();
    }
    bytes_read += count;
    if (bytes_read > MAX_DOCUMENT_BYTES) {
        return fail(QStringLiteral("It is larger than the editor can hold: at most %1 of text")
                        .arg(size_text(MAX_DOCUMENT_BYTES, 3)));
    }
    QString text = decoder.decode(QByteArrayView(piece.data(), count));
    const qsizetype last_break = text.lastIndexOf(u'\n');
    if (last_break < 0) {
        line_start += text;
        if (line_start.size() >= qsizetype(LINE_START_SEGMENTS) * segment_size()) {
            lines = std::exchange(line_start, QString());
            lines_from = 0;
        }
    } else {
        line_start += QStringView(text).first(last_break + 1);
        text.remove(0, last_break + 1);
        lines = std::exchange(line_start, std::move(text));
        lines_from = 0;
    }
    return check_memory();
}

bool DocumentLoader::finish_reading()
{
    // What was read is the file only if the file stayed the same file, no shorter than it was and, if
    // it is as long as it was, not rewritten. A file that grew (a log being written) gives what it
    // held when the reading reached its end.
    const FileStamp &then = opened.stamp;
    const FileStamp now = stamp_of(*opened.file);
    const bool replaced = !stamp_of(path).same_file(then) || !now.same_file(then);
    const bool shorter = bytes_read < then.size || now.size < then.size;
    const bool rewritten =
        (now.modified_ns != then.modified_ns || now.changed_ns != then.changed_ns) && now.size <= then.size;
    if (replaced || shorter || rewritten) {
        return fail(QStringLiteral("It changed while it was being read (another program wrote, replaced "
                                   "or removed it); open it again to read it as it is now"));
    }
    read_stamp = now;
    // What came after the reading reached the end is not in the document: a save must not take the
    // file for the one read.
    read_stamp.size = qMin(now.size, bytes_read);
    return false;
}

qint64 DocumentLoader::memory_used() const
{
    const qint64 waiting = lines.size() - lines_from + line_start.size();
    // The line still being read counts as the longest once it is.
    return document_memory(characters + waiting, line_count, qMax<qint64>(longest_line, line_start.size()));
}

bool DocumentLoader::check_memory()
{
    if (memory_budget >= 0 && memory_used() > memory_budget) {
        return fail(QStringLiteral("There is not enough memory: it would take more than the %1 available")
                        .arg(size_text(memory_budget, 1)));
    }
    return true;
}

bool DocumentLoader::fail(QString reason)
{
    failure = std::move(reason);
    return false;
}
