#pragma once

#include "documents/text/line_segments.h"

#include <QPlainTextDocumentLayout>
#include <QRectF>
#include <QSizeF>
#include <QTextOption>

#include <vector>

class QTextBlock;
class QTextDocument;

// The document layout of the editor: lays out the blocks (lines) of a plain-text document the way the
// toolkit's own plain-text layout does, line for line and pixel for pixel, but without ever visiting
// every block of the document. The toolkit's layout walks the whole document when the widest line
// gets narrower (to find the next widest) and when the width changes (to forget every block's
// lines); in a document of a million lines each walk takes a second or more and gives every block a
// text layout of its own, which it keeps.
//
// Here:
// - a block is laid out when it is first asked for (shown, measured, or the cursor moves into it);
// - the widest blocks laid out so far are kept in a short list, so that when the widest one gets
//   narrower the next one is known without a walk;
// - at most a few thousand blocks hold laid-out lines at a time, and only those are forgotten when
//   the width changes: every other block is laid out at the new width when it is next asked for;
// - when the width changes, every block counts one line until it is laid out again, as with the
//   toolkit's layout (whose estimate the widget's scroll bars and its choice of the top line rest
//   on): only the blocks of more than one line laid out since the last change need setting back;
// - the width comes from set_text_width(), which the editor calls instead of letting the widget
//   lay out the whole document again; the widget never gives the base class a width (see
//   PlainEditor), and a change of wrap mode is taken from the document's text option.
//
// The editing widget accepts only a QPlainTextDocumentLayout, hence the base class; its virtual
// functions are overridden, and its own layout code runs only through its ensureBlockLayout(),
// which is not virtual and which nothing here calls: a block laid out that way (at the base class's
// width, with its walks of the document) is laid out again here when it is next asked for.
class PlainLayout : public QPlainTextDocumentLayout, public SegmentIndexKeeper
{
    Q_OBJECT
    Q_INTERFACES(SegmentIndexKeeper)

public:
    explicit PlainLayout(QTextDocument *document);

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;

    // The width the document is laid out at (the editor's viewport width; 0 or less: unlimited).
    // Blocks laid out at another width are laid out again when they are next asked for.
    void set_text_width(qreal width);
    qreal text_width() const { return width; }

    // While a hold is on, a change of the document's size is not signalled: the caller (the widget,
    // adjusting its scroll bars) reads the size itself when it is done. Holds nest.
    void hold_size_signal(bool hold);

    // The document's continuations (see line_segments.h), followed through every change.
    SegmentIndex &segments() override { return segment_index; }

    // The widest blocks remembered; a narrower block that was among them falls back on the next.
    static constexpr std::size_t WIDEST_KEPT = 16;
    // How many blocks keep their laid-out lines; older ones are released once the event loop runs.
    static constexpr std::size_t LAID_OUT_KEPT = 2048;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    struct WideBlock
    {
        int block;
        qreal width;
    };

    // Lays out `block` at the current width and records its width and line count; signals a change
    // of the document's size.
    void lay_out(const QTextBlock &block);
    void note_width(int block, qreal block_width);
    // The blocks from `first` to `old_last` (numbers before the change) changed: the record moves the
    // blocks after them by `shift`, and forgets those after `first` in the range.
    void renumber(int first, int old_last, int shift);
    void forget_lines(const QTextBlock &first, const QTextBlock &last);
    void release_all();
    // Every block counts one line (none when hidden) until it is laid out at the new width.
    void reset_line_counts();
    void release_oldest();
    qreal widest() const;
    void signal_size();
    // How the lines of `block` wrap: as the document's, but always at the width for a long line's
    // segments.
    QTextOption::WrapMode wrap_mode_of(const QTextBlock &block) const;
    // The width the lines of `block` are given.
    qreal line_width(const QTextBlock &block) const;
    // After a change of width or wrap mode: every block is laid out again when next asked for.
    void start_over();

    qreal width = 0;
    QTextOption::WrapMode wrap_mode;
    // The width of the lines laid out here since the width or the wrap mode changed, as the text
    // engine keeps it (in its own units, and with no more than it can hold); -1 before the first.
    qreal line_width_given = -1;
    // Until the widest block laid out gets narrower, the document is at least as wide as the width it
    // was last laid out at (as with the toolkit's layout).
    qreal least_width = 0;
    int block_count = 1;
    std::vector<WideBlock> wide_blocks; // widest first
    std::vector<int> laid_out; // block numbers, oldest first; may repeat
    // Blocks laid out at the current width into more than one line, laid out or released since: they
    // count one line again when the width changes. May repeat, and after an edit may name a block
    // of one line, which costs nothing but the look.
    std::vector<int> multi_line;
    std::size_t multi_line_compact = 0; // its size after it was last rid of repeats
    bool release_pending = false;
    int holds = 0;
    bool signalling = false;
    SegmentIndex segment_index;
};
