#include "documents/editor/plain_layout.h"

#include <QFontMetrics>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>

namespace {

// What the widget asks to repaint when anything may have moved: everything below the top margin.
QRectF everything(const QTextDocument *document)
{
    return QRectF(0., -document->documentMargin(), 1000000000., 1000000000.);
}

// A range of changed blocks longer than this has its lines forgotten through the list of laid-out
// blocks rather than block by block.
constexpr int WALK_LIMIT = int(PlainLayout::LAID_OUT_KEPT);

} // namespace

PlainLayout::PlainLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
    , wrap_mode(document->defaultTextOption().wrapMode())
    , block_count(document->blockCount())
{
}

qreal PlainLayout::line_width(const QTextBlock &block) const
{
    const QTextDocument *doc = document();
    qreal available = (width > 0 ? width : qreal(INT_MAX)) - 2 * doc->documentMargin();
    if (doc->defaultTextOption().flags().testFlag(QTextOption::AddSpaceForLineAndParagraphSeparators)) {
        // Room for the mark drawn at the end of the paragraph.
        available -= QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    }
    return available;
}

QTextOption::WrapMode PlainLayout::wrap_mode_of(const QTextBlock &block) const
{
    // With lines not wrapped, the segments of a long line still show wrapped at the width: a row of
    // every segment whole would lay out thousands of characters a row for every row on the screen,
    // most of them out of sight, and scroll sideways over millions of characters.
    if (wrap_mode == QTextOption::NoWrap && segment_index.enabled()
        && (is_continuation(block) || is_continuation(block.next()))) {
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    }
    return wrap_mode;
}

QRectF PlainLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid()) {
        return {};
    }
    QTextLayout *layout = block.layout();
    // Lines laid out elsewhere (the base class's ensureBlockLayout(), which is not virtual, lays out
    // at a width of its own) are laid out again.
    if (layout->lineCount() == 0 || layout->lineAt(0).width() != line_width_given
        || layout->textOption().wrapMode() != wrap_mode_of(block)) {
        const_cast<PlainLayout *>(this)->lay_out(block);
    }
    if (!block.isVisible()) {
        return {};
    }
    // From the origin to the lines' far corner, the right margin added; a single line as wide as its
    // text even where trailing spaces make it narrower than its bounding rectangle; the bottom margin
    // under the last block.
    QRectF rect(QPointF(0, 0), layout->boundingRect().bottomRight());
    if (layout->lineCount() == 1) {
        rect.setWidth(std::max(rect.width(), layout->lineAt(0).naturalTextWidth()));
    }
    const qreal margin = document()->documentMargin();
    rect.setRight(rect.right() + margin);
    if (!block.next().isValid()) {
        rect.setBottom(rect.bottom() + margin);
    }
    return rect;
}

QSizeF PlainLayout::documentSize() const
{
    // The widget scrolls by lines: the height is the number of lines laid out (a block not laid out
    // since its text changed counts the lines it had; since the width changed, one).
    return QSizeF(widest(), document()->lineCount());
}

QRectF PlainLayout::frameBoundingRect(QTextFrame *) const
{
    return QRectF(0, 0, std::max(width, widest()), qreal(INT_MAX));
}

void PlainLayout::set_text_width(qreal new_width)
{
    if (new_width == width) {
        return;
    }
    width = new_width;
    start_over();
    Q_EMIT update();
}

void PlainLayout::start_over()
{
    // Until a block is laid out, the document is as wide as the width (as with the toolkit's
    // layout).
    least_width = width;
    line_width_given = -1;
    wide_blocks.clear();
    reset_line_counts();
    release_all();
}

void PlainLayout::hold_size_signal(bool hold) { holds += hold ? 1 : -1; }

void PlainLayout::lay_out(const QTextBlock &block)
{
    QTextDocument *doc = document();
    const qreal margin = doc->documentMargin();
    QTextLayout *layout = block.layout();
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(wrap_mode_of(block));
    layout->setTextOption(option);

    const qreal available = line_width(block);
    qreal y = 0;
    qreal text_width = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        line.setPosition(QPointF(margin, y));
        y += line.height();
        if (line.leading() < 0) {
            y += qCeil(line.leading());
        }
        text_width = std::max(text_width, line.naturalTextWidth());
    }
    layout->endLayout();
    if (layout->lineCount() > 0) {
        line_width_given = layout->lineAt(0).width();
    }

    const int lines_before = doc->lineCount();
    const qreal widest_before = widest();
    QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    const int number = block.blockNumber();
    note_width(number, text_width + 2 * margin);
    if (laid_out.empty() || laid_out.back() != number) {
        laid_out.push_back(number);
    }
    if (block.lineCount() > 1 && (multi_line.empty() || multi_line.back() != number)) {
        multi_line.push_back(number);
        if (multi_line.size() > 2 * multi_line_compact + 64) {
            // Lines typed into by turns add a block again and again.
            std::sort(multi_line.begin(), multi_line.end());
            multi_line.erase(std::unique(multi_line.begin(), multi_line.end()), multi_line.end());
            multi_line_compact = multi_line.size();
        }
    }
    if (laid_out.size() > LAID_OUT_KEPT && !release_pending) {
        release_pending = true;
        // Not now: whoever asked for this block may still use the lines of the blocks before it.
        QMetaObject::invokeMethod(this, &PlainLayout::release_oldest, Qt::QueuedConnection);
    }
    if (doc->lineCount() != lines_before || widest() != widest_before) {
        signal_size();
    }
}

void PlainLayout::note_width(int block, qreal block_width)
{
    const auto known = std::find_if(
        wide_blocks.begin(), wide_blocks.end(), [block](WideBlock wide) { return wide.block == block; });
    if (known != wide_blocks.end()) {
        if (known == wide_blocks.begin() && block_width < known->width) {
            least_width = 0; // the widest line got narrower: the next widest now counts
        }
        known->width = block_width;
    } else if (wide_blocks.size() < WIDEST_KEPT || block_width > wide_blocks.back().width) {
        wide_blocks.push_back({ block, block_width });
    } else {
        return;
    }
    std::stable_sort(
        wide_blocks.begin(), wide_blocks.end(), [](WideBlock a, WideBlock b) { return a.width > b.width; });
    if (wide_blocks.size() > WIDEST_KEPT) {
        wide_blocks.pop_back();
    }
}

qreal PlainLayout::widest() const
{
    return wide_blocks.empty() ? least_width : std::max(least_width, wide_blocks.front().width);
}

void PlainLayout::renumber(int first, int old_last, int shift)
{
    const auto gone = [first, old_last](int block) { return block > first && block <= old_last; };
    if (!wide_blocks.empty() && gone(wide_blocks.front().block)) {
        least_width = 0;
    }
    std::erase_if(wide_blocks, [&gone](WideBlock wide) { return gone(wide.block); });
    for (WideBlock &wide : wide_blocks) {
        if (wide.block > old_last) {
            wide.block += shift;
        }
    }
    if (shift == 0) {
        return;
    }
    // A changed block keeps its count until laid out again; what is left of the changed range keeps
    // its blocks of more than one line.
    const int new_last = std::max(first, old_last + shift);
    for (int &block : multi_line) {
        if (block > old_last) {
            block += shift;
        } else if (block > new_last) {
            block = new_last;
        }
    }
    // The lines of the changed blocks are forgotten; the list may drop them too.
    std::erase_if(laid_out, [first, old_last](int block) { return block >= first && block <= old_last; });
    for (int &block : laid_out) {
        if (block > old_last) {
            block += shift;
        }
    }
}

void PlainLayout::forget_lines(const QTextBlock &first, const QTextBlock &last)
{
    if (last.blockNumber() - first.blockNumber() > WALK_LIMIT) {
        // Every block that has lines is among the laid-out ones.
        release_all();
        return;
    }
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        block.clearLayout();
        // A block hidden or shown again takes its lines (none when hidden) into the document's count.
        if (block.isVisible() ? block.lineCount() == 0 : block.lineCount() > 0) {
            block.setLineCount(block.isVisible() ? 1 : 0);
        }
        if (block == last) {
            break;
        }
    }
}

void PlainLayout::release_all()
{
    const QTextDocument *doc = document();
    for (const int number : laid_out) {
        doc->findBlockByNumber(number).clearLayout();
    }
    laid_out.clear();
}

void PlainLayout::reset_line_counts()
{
    const QTextDocument *doc = document();
    for (const int number : multi_line) {
        QTextBlock block = doc->findBlockByNumber(number);
        if (block.isValid()) {
            block.setLineCount(block.isVisible() ? 1 : 0);
        }
    }
    multi_line.clear();
    multi_line_compact = 0;
}

void PlainLayout::release_oldest()
{
    release_pending = false;
    if (laid_out.size() <= LAID_OUT_KEPT) {
        return;
    }
    // The newer half stays laid out; a block among them keeps its lines even if it is also among
    // the older ones.
    const auto newer = laid_out.end() - std::ptrdiff_t(LAID_OUT_KEPT / 2);
    const QSet<int> kept(newer, laid_out.end());
    const QTextDocument *doc = document();
    for (auto it = laid_out.begin(); it != newer; ++it) {
        if (!kept.contains(*it)) {
            doc->findBlockByNumber(*it).clearLayout();
        }
    }
    laid_out.erase(laid_out.begin(), newer);
}

void PlainLayout::signal_size()
{
    // While the widget adjusts its scroll bars to a change of size, it reads the size itself at the
    // end: the blocks it lays out meanwhile do not call it again.
    if (signalling || holds > 0) {
        return;
    }
    signalling = true;
    Q_EMIT documentSizeChanged(documentSize());
    signalling = false;
}

void PlainLayout::documentChanged(int from, int removed, int added)
{
    QTextDocument *doc = document();
    if (doc->defaultTextOption().wrapMode() != wrap_mode) {
        // The wrap mode changed (the whole document is said to have changed): the widget would lay
        // out the document again at its width; here, as after a change of width.
        wrap_mode = doc->defaultTextOption().wrapMode();
        start_over();
    }
    const int new_count = doc->blockCount();
    const int shift = new_count - block_count;
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(std::min(from + added, doc->characterCount() - 1));
    if (!last.isValid()) {
        last = doc->lastBlock();
    }
    if (first.isValid()) {
        segment_index.changed(doc, first.blockNumber(), last.blockNumber() - shift, last.blockNumber());
    }

    if (first == last && shift == 0) {
        // Typing in one line: lay it out again now, and repaint only it unless its height changed.
        if (first.isValid() && first.length() > 0) {
            const qreal height_before = blockBoundingRect(first).height();
            lay_out(first);
            if (blockBoundingRect(first).height() == height_before) {
                Q_EMIT updateBlock(first);
                return;
            }
        }
        Q_EMIT update(everything(doc));
        return;
    }

    forget_lines(first, last);
    const int first_number = first.blockNumber();
    const int last_number = last.blockNumber();
    renumber(first_number, last_number - shift, shift);
    if (shift != 0) {
        block_count = new_count;
        if (new_count == 1) {
            wide_blocks.clear();
            least_width = 0;
        }
        signal_size();
        // A line added whose last changed character is in the document's last block: only the
        // changed blocks need painting. (The widget lays out at once every block it is told to
        // repaint this way, shown or not; otherwise it waits for its next paint.)
        const QTextBlock changed_end = doc->findBlock(std::max(0, from + removed + added - 1));
        if (shift == 1 && changed_end.isValid() && changed_end.blockNumber() == new_count - 1) {
            for (QTextBlock block = first; block.isValid(); block = block.next()) {
                Q_EMIT updateBlock(block);
                if (block == changed_end) {
                    break;
                }
            }
            return;
        }
    }
    Q_EMIT update(everything(doc));
}
