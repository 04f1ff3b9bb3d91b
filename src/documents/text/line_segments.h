#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <vector>

class QTextDocument;

// A line of more than a few thousand characters is kept in the document as several blocks, its
// segments: the toolkit lays out, shapes and measures a block whole, on the open and after every
// change of it, so a block of a million characters costs a second a key. The blocks after a line's
// first carry a mark in their block format that makes them continuations of the block before: the
// line's text is its segments joined without a break. Everything the reader gets (a save, Copy, Cut,
// drags, the status bar's line and column) treats a line's segments as that one line.
//
// The mark is a property of the block format because the document keeps block formats in its undo
// history: a block that Undo or Redo puts back is a continuation again if it was one. A split of a
// block (Return, a paste with line breaks) gives the new block the format it is handed, which is
// always a line's here (see SegmentWriter and PlainEditor); the toolkit's own split would copy the
// format of the block it splits.

// The number of characters a segment holds at most (a cut after a space may end it a little sooner).
int segment_size();
// For tests, which use small segments to keep their fixtures small. At least 2.
void set_segment_size(int size);

// The block formats of a line's first block and of a continuation.
QTextBlockFormat line_format();
QTextBlockFormat continuation_format();
// Whether `block` continues the line of the block before it (the document's first block never does).
bool is_continuation(const QTextBlock &block);
// Whether any block of `document` is, or once was, a continuation.
bool has_segments(const QTextDocument *document);

// The text of `document` from `from` to `to` as the reader has it: a line's segments joined, lines
// joined by LF, every other character as it was written (stand-ins given back, see stored_text()). (Most of a
// document without segments is taken in one call of the toolkit's, five times faster: see
// TextSnapshot::take_at_once().)
QString joined_text(const QTextDocument *document, int from, int to);
// The joined text of the cursor's selection.
QString joined_text(const QTextCursor &cursor);

// Reads the joined text of a document between two positions in order, a part at a time, block by
// block. Finding a position in a large document is slow next to reading a block's text (the toolkit
// looks it up in a tree, fragment by fragment), so the reader walks from one block to the next and
// keeps count of where each begins. The document must not change while it reads.
class TextReader
{
public:
    TextReader(const QTextDocument *document, int from, int to);
    // Appends at least `count` characters of the text (whole blocks, so a little more) to `out`, or
    // what is left. True while text remains.
    bool read(QString &out, qsizetype count);
    // The position in the document up to which it has read.
    int position() const { return at; }

private:
    QTextBlock block;
    int block_start = 0;
    int at = 0;
    const int to;
    const bool segments;
};

// Where `cursor` is as the reader counts: the line (from 0) and the characters before the cursor in
// that line.
struct LinePosition
{
    int line = 0;
    int column = 0;
};
LinePosition line_position(const QTextCursor &cursor);
// The first block of the line that `block` is a segment of.
QTextBlock line_start(const QTextBlock &block);

// Where the first segment of `text` ends when it may hold `room` characters and `text` is longer:
// after the last space or tab among the last eighth of the room, or else after the last punctuation
// there (text without spaces, such as minified data, still ends a word there), or else at the room's
// end; never between the two halves of a surrogate pair, nor, as far as the last eighth allows,
// before a combining mark. 0 only when `room` is 0 or less.
qsizetype segment_cut(QStringView text, qsizetype room);

// Writes text into a document at a cursor, cutting lines longer than a segment into segments. Line
// breaks are LF, CR and CR LF, and each makes a block of a line's format, whatever the format of the
// block it splits; the characters the toolkit would take for its own marks go in as their stand-ins
// (see stored_text()). Each write() is one edit
// (one step of Undo, when the document keeps a history).
class SegmentWriter
{
public:
    explicit SegmentWriter(const QTextCursor &at);
    void write(QStringView text);
    // The writer's cursor: where the next text goes in.
    const QTextCursor &cursor() const { return at; }
    // Made any segments so far.
    bool segmented() const { return made_segments; }

private:
    void put_in_line(QStringView part);

    QTextCursor at;
    qsizetype in_block = 0; // characters before the cursor in its block
    bool made_segments = false;
};

// Removes the cursor's selection, as one edit, keeping the mark of the block it starts in: a line's
// start stays one, and so does a continuation. (Removed from the start of a block, which then goes
// whole, the toolkit gives what is left of the blocks the format of the block the selection ends in.)
void remove_selection(QTextCursor &cursor);

// Replaces the cursor's selection by `text` as one edit, as SegmentWriter writes it.
void insert_plain_text(QTextCursor &cursor, QStringView text);

// If the block holding `position` is longer than a segment by far (typing made it grow), cuts its
// first segment off. True when it did.
bool split_long_block(QTextDocument *document, int position, bool join_previous_edit);
// How long a block may grow before it is cut again.
int split_length();

// The continuations of a document, by block number, kept up to date by its layout as the document
// changes, so that the status bar finds the line of a block without walking the document. Off (and
// empty) until the document has segments.
class SegmentIndex
{
public:
    bool enabled() const { return on; }
    // Turns the index on. It reads every block once, when it is first asked: the change under way
    // (the one that made the first segment) may not have been told yet.
    void enable(const QTextDocument *document);
    // The blocks from `first` to `old_last` (numbers before the change) are now those from `first` to
    // `new_last`.
    void changed(const QTextDocument *document, int first, int old_last, int new_last);
    // How many continuations there are before block `block`.
    int continuations_before(int block) const;
    // The first block of the line holding block `block`.
    int line_first_block(int block) const;

private:
    // Reads every block, if it has not since it was turned on.
    void read_all() const;

    const QTextDocument *document = nullptr;
    mutable std::vector<int> blocks; // sorted
    mutable bool unread = false;
    bool on = false;
};

// What a document's layout is when it keeps the document's SegmentIndex: the segments find the index
// through it, whatever the layout is.
class SegmentIndexKeeper
{
public:
    virtual ~SegmentIndexKeeper() = default;
    SegmentIndexKeeper(const SegmentIndexKeeper &) = delete;
    SegmentIndexKeeper &operator=(const SegmentIndexKeeper &) = delete;
    virtual SegmentIndex &segments() = 0;

protected:
    SegmentIndexKeeper() = default;
};
Q_DECLARE_INTERFACE(SegmentIndexKeeper, "Quillo.SegmentIndexKeeper")
