#include "documents/editor/plain_editor.h"

#include "documents/editor/disposal.h"
#include "documents/editor/plain_layout.h"
#include "documents/editor/selection_data.h"
#include "documents/editor/selection_transfer.h"
#include "documents/text/line_segments.h"
#include "documents/text/text_codec.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The document property that keeps PlainEditor::split_steps().
constexpr char SPLIT_STEPS[] = "quillo_split_steps";
// How often the scroll bars follow a document that is filling.
constexpr qint64 FILL_SIZE_INTERVAL_MS = 50;

// Holds back the layout's signal of a size change while the widget adjusts its scroll bars: the
// widget reads the size itself when it is done.
class SizeSignalHold
{
public:
    explicit SizeSignalHold(PlainLayout *layout)
        : layout(layout)
    {
        layout->hold_size_signal(true);
    }
    ~SizeSignalHold() { layout->hold_size_signal(false); }
    SizeSignalHold(const SizeSignalHold &) = delete;
    SizeSignalHold &operator=(const SizeSignalHold &) = delete;

private:
    PlainLayout *layout;
};

} // namespace

PlainEditor::PlainEditor(QWidget *parent)
    : QPlainTextEdit(parent)
    , first_view(std::make_unique<QPlainTextEdit>())
    , font_warmup([this] { viewport()->update(); })
    , split_timer(new QTimer(this))
{
    // What this editor offers other programs may be big.
    serve_large_selections();
    split_timer->setSingleShot(true);
    split_timer->setInterval(0);
    connect(split_timer, &QTimer::timeout, this, &PlainEditor::split_grown_segment);
    // The widget lays out every block of its document again, at the width of its viewport, when it
    // takes the document and when its wrap mode changes, unless the document was first taken by
    // another widget whose viewport is at least as wide. That one is this hidden widget, never shown,
    // as wide as a widget can be; it lets each document go again at once, but lives as long as the
    // editor, as the documents' layouts remember it.
    first_view->viewport()->resize(QWIDGETSIZE_MAX, 1);
    // What the widget does for the document it makes itself: its font.
    QTextDocument *document = made_document(this, font(), QTextDocument().defaultTextOption(), 0);
    plain_layout = static_cast<PlainLayout *>(document->documentLayout());
    setDocument(document);
    watch_segments(document);
}

QTextDocument *PlainEditor::made_document(
    QObject *owner, const QFont &font, const QTextOption &option, qreal text_width)
{
    auto *made = new QTextDocument(owner);
    auto *layout = new PlainLayout(made);
    made->setDocumentLayout(layout);
    made->setDefaultFont(font);
    made->setDefaultTextOption(option);
    // The viewport is the device the text is measured for.
    layout->setPaintDevice(viewport());
    layout->set_text_width(text_width);
    // The hidden widget takes it first while it is empty (see the constructor): when this editor
    // shows it, the widget lays out none of its blocks.
    first_view->setDocument(made);
    first_view->setDocument(nullptr);
    return made;
}

QTextDocument *PlainEditor::new_document(QObject *owner)
{
    const QTextDocument *current = document();
    return made_document(
        owner, current->defaultFont(), current->defaultTextOption(), plain_layout->text_width());
}

void PlainEditor::show_document(QTextDocument *shown)
{
    auto *layout = qobject_cast<PlainLayout *>(shown->documentLayout());
    Q_ASSERT(layout);
    // The width may have changed while the document was not shown.
    layout->set_text_width(plain_layout->text_width());
    plain_layout = layout;
    const SizeSignalHold hold(plain_layout);
    // Not through the hidden widget again: a widget that takes a document a second time lays out
    // every block of it.
    setDocument(shown);
    watch_segments(shown);
}

void PlainEditor::watch_segments(QTextDocument *shown)
{
    if (shown->property("quillo_watched").toBool()) {
        return;
    }
    shown->setProperty("quillo_watched", true);
    // A new edit ends the steps that Redo could have brought back, cuts among them.
    connect(shown, &QTextDocument::undoCommandAdded, this, [shown] {
        QList<int> steps = split_steps(shown);
        const int now = shown->availableUndoSteps();
        if (steps.removeIf([now](int step) { return step >= now; }) > 0) {
            shown->setProperty(SPLIT_STEPS, QVariant::fromValue(steps));
        }
    });
    connect(shown, &QTextDocument::contentsChange, this, [this, shown](int from, int, int added) {
        if (shown != document()) {
            return;
        }
        const int limit = split_length();
        const QTextBlock first = shown->findBlock(from);
        const QTextBlock last = shown->findBlock(from + added);
        if ((first.isValid() && first.length() - 1 > limit)
            || (last.isValid() && last.length() - 1 > limit)) {
            grown_from = from;
            grown_to = from + added;
            split_timer->start();
        }
    });
}

QList<int> PlainEditor::split_steps(const QTextDocument *document)
{
    return document->property(SPLIT_STEPS).value<QList<int>>();
}

void PlainEditor::undo_document()
{
    QTextDocument *shown = document();
    const QList<int> cuts = split_steps(shown);
    while (cuts.contains(shown->availableUndoSteps()) && shown->isUndoAvailable()) {
        undo();
    }
    undo();
}

void PlainEditor::redo_document()
{
    QTextDocument *shown = document();
    const QList<int> cuts = split_steps(shown);
    redo();
    while (cuts.contains(shown->availableUndoSteps() + 1) && shown->isRedoAvailable()) {
        redo();
    }
}

void PlainEditor::split_grown_segment()
{
    QTextDocument *shown = document();
    // The cut goes with the last edit, the one that made the segment grow: never after an Undo (it would
    // take away what Redo could bring back), never as an edit of its own.
    if (isReadOnly() || !shown->isUndoRedoEnabled() || shown->isRedoAvailable()
        || !shown->isUndoAvailable()) {
        return;
    }
    const bool modified = shown->isModified();
    const int end = std::min(grown_to, shown->characterCount() - 1);
    const bool cut = split_long_block(shown, end, false) || split_long_block(shown, grown_from, false);
    if (cut) {
        shown->setModified(modified);
        QList<int> steps = split_steps(shown);
        steps.append(shown->availableUndoSteps());
        shown->setProperty(SPLIT_STEPS, QVariant::fromValue(steps));
        // The rest of a very long block is cut at the next turn.
        split_timer->start();
    }
}

namespace {

// Whether the edge before the continuation `block` falls inside a word.
bool edge_in_word(const QTextBlock &block)
{
    if (!is_continuation(block)) {
        return false;
    }
    const QString before = block.previous().text();
    const QString after = block.text();
    const auto in_word = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; };
    return !before.isEmpty() && !after.isEmpty() && in_word(before.back()) && in_word(after.front());
}

} // namespace

bool PlainEditor::move_by_word(QKeyEvent *event)
{
    const bool forward =
        event->matches(QKeySequence::MoveToNextWord) || event->matches(QKeySequence::SelectNextWord);
    const bool backward =
        event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::SelectPreviousWord);
    if (!forward && !backward) {
        return false;
    }
    const QTextCursor::MoveMode mode =
        event->matches(QKeySequence::SelectNextWord) || event->matches(QKeySequence::SelectPreviousWord)
        ? QTextCursor::KeepAnchor
        : QTextCursor::MoveAnchor;
    QTextCursor cursor = textCursor();
    if (forward) {
        cursor.movePosition(QTextCursor::NextWord, mode);
        // Stopped at an edge inside a word: on past the rest of it.
        while (cursor.atBlockEnd() && edge_in_word(cursor.block().next())) {
            cursor.movePosition(QTextCursor::NextWord, mode);
            cursor.movePosition(QTextCursor::NextWord, mode);
        }
    } else {
        cursor.movePosition(QTextCursor::PreviousWord, mode);
        while (cursor.atBlockStart() && edge_in_word(cursor.block())) {
            cursor.movePosition(QTextCursor::PreviousWord, mode);
            cursor.movePosition(QTextCursor::PreviousWord, mode);
        }
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

bool PlainEditor::move_by_character(QKeyEvent *event)
{
    const bool select =
        event->matches(QKeySequence::SelectPreviousChar) || event->matches(QKeySequence::SelectNextChar);
    const bool left =
        event->matches(QKeySequence::MoveToPreviousChar) || event->matches(QKeySequence::SelectPreviousChar);
    const bool right =
        event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::SelectNextChar);
    QTextCursor cursor = textCursor();
    // Without Shift, a selection ends on its side: the widget's own business.
    if ((!left && !right) || (!select && cursor.hasSelection())) {
        return false;
    }
    const auto at_edge = [left](const QTextCursor &at) {
        return left ? at.atBlockStart() && is_continuation(at.block())
                    : at.atBlockEnd() && is_continuation(at.block().next());
    };
    if (!at_edge(cursor)) {
        return false;
    }
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    while (at_edge(cursor)) {
        cursor.movePosition(left ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter, mode);
    }
    cursor.movePosition(left ? QTextCursor::Left : QTextCursor::Right, mode);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void PlainEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    QTextCursor cursor = textCursor();
    if (!has_segments(document()) || !cursor.hasSelection()) {
        return;
    }
    // The word goes on across an edge inside it.
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    for (QTextBlock block = document()->findBlock(end);
         end == block.position() + block.length() - 1 && edge_in_word(block.next()); block = block.next()) {
        QTextCursor word(block.next());
        word.movePosition(QTextCursor::EndOfWord);
        end = word.position();
    }
    for (QTextBlock block = document()->findBlock(start); start == block.position() && edge_in_word(block);
         block = block.previous()) {
        QTextCursor word(block.previous());
        word.movePosition(QTextCursor::EndOfBlock);
        word.movePosition(QTextCursor::StartOfWord);
        start = word.position();
    }
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool PlainEditor::edit_at_edge(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    const bool backward =
        event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord);
    const bool forward =
        event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord);
    const bool breaks = event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator);
    if (breaks) {
        // A line break, whatever the block it splits: the text after it starts a line.
        cursor.beginEditBlock();
        remove_selection(cursor);
        cursor.insertBlock(line_format());
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }
    if (event->matches(QKeySequence::DeleteEndOfLine) && !cursor.hasSelection()) {
        return delete_to_end_of_line();
    }
    if (cursor.hasSelection() || (!backward && !forward)) {
        return false;
    }
    // The edge between two segments is no character: the key acts on the one beyond it.
    QTextBlock block = cursor.block();
    bool moved = false;
    if (backward) {
        while (cursor.atBlockStart() && is_continuation(block)) {
            block = block.previous();
            cursor.setPosition(block.position() + block.length() - 1);
            moved = true;
        }
    } else {
        while (cursor.atBlockEnd() && is_continuation(block.next())) {
            block = block.next();
            cursor.setPosition(block.position());
            moved = true;
        }
    }
    // A line break to delete: the block the line goes on in keeps its mark (see remove_selection()).
    if (backward ? cursor.atBlockStart() && block.blockNumber() > 0
                 : cursor.atBlockEnd() && block.next().isValid()) {
        cursor.movePosition(
            backward ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        remove_selection(cursor);
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }
    if (moved) {
        setTextCursor(cursor);
    }
    return false;
}

bool PlainEditor::delete_to_end_of_line()
{
    QTextCursor cursor = textCursor();
    QTextBlock last = cursor.block();
    while (is_continuation(last.next())) {
        last = last.next();
    }
    const int line_end = last.position() + last.length() - 1;
    if (cursor.hasSelection() || cursor.position() >= line_end) {
        return false;
    }
    cursor.setPosition(line_end, QTextCursor::KeepAnchor);
    remove_selection(cursor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

QMimeData *PlainEditor::createMimeDataFromSelection() const { return new SelectionData(this); }

bool PlainEditor::offer_big_edit(const QString &text)
{
    const QTextCursor cursor = textCursor();
    const int removed = cursor.selectionEnd() - cursor.selectionStart();
    if (!big_edit || isReadOnly() || qint64(removed) + text.size() < big_edit_size) {
        return false;
    }
    return big_edit(cursor.selectionStart(), cursor.selectionEnd(), text);
}

void PlainEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly() || !source->hasText()) {
        return;
    }
    const QString text = source->text();
    if (!dropping && offer_big_edit(text)) {
        return;
    }
    QTextCursor cursor = textCursor();
    if (has_segments(document()) || text.size() > segment_size()) {
        // Long lines go in as segments, and every line break starts a line.
        insert_plain_text(cursor, text);
    } else {
        cursor.insertText(stored_as_is(text) ? text : stored_text(text));
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PlainEditor::put_selection_on_clipboard()
{
    if (!textCursor().hasSelection()) {
        return;
    }
    // The text is taken now, before anything can change the document: the clipboard keeps what was
    // selected at the command. (When the system tells of the clipboard's change differs: on X11 it is
    // within setMimeData, on Windows at a later turn of the event loop, after a Cut removed the text.)
    replace_clipboard([this] {
        auto *data = new SelectionData(this);
        data->take_text();
        QGuiApplication::clipboard()->setMimeData(data);
    });
}

void PlainEditor::copy_selection()
{
    if (!big_copy || !big_copy(false)) {
        put_selection_on_clipboard();
    }
}

void PlainEditor::cut_selection()
{
    if (isReadOnly() || !textCursor().hasSelection()) {
        return;
    }
    if (big_copy && big_copy(true)) {
        return;
    }
    put_selection_on_clipboard();
    if (!offer_big_edit(QString())) {
        QTextCursor cursor = textCursor();
        remove_selection(cursor);
        ensureCursorVisible();
    }
}

void PlainEditor::delete_selection()
{
    if (!isReadOnly() && textCursor().hasSelection() && !offer_big_edit(QString())) {
        QTextCursor cursor = textCursor();
        remove_selection(cursor);
    }
}

void PlainEditor::paste_clipboard()
{
    if (!isReadOnly()) {
        insertFromMimeData(QGuiApplication::clipboard()->mimeData());
    }
}

void PlainEditor::undo_edit()
{
    if (undo_command) {
        undo_command();
    } else {
        undo_document();
    }
}

void PlainEditor::redo_edit()
{
    if (redo_command) {
        redo_command();
    } else {
        redo_document();
    }
}

void PlainEditor::dropEvent(QDropEvent *event)
{
    // A drag that moves the selection within this editor: the toolkit would remove the selection
    // with its own removal, which takes a block's mark along when it starts at the block's start.
    const QMimeData *data = event->mimeData();
    if (event->source() == viewport() && event->dropAction() == Qt::MoveAction && !isReadOnly()
        && textCursor().hasSelection() && has_segments(document()) && data && data->hasText()) {
        move_selection_to(cursorForPosition(event->position().toPoint()).position(), data->text());
        event->acceptProposedAction();
        return;
    }
    dropping = true;
    QPlainTextEdit::dropEvent(event);
    dropping = false;
}

void PlainEditor::move_selection_to(int position, const QString &text)
{
    QTextCursor dragged = textCursor();
    QTextCursor insertion(document());
    insertion.setPosition(position);
    // One edit; the insertion point follows the removal of text before it.
    insertion.beginEditBlock();
    remove_selection(dragged);
    insert_plain_text(insertion, text);
    insertion.endEditBlock();
    setTextCursor(insertion);
    ensureCursorVisible();
}

void PlainEditor::inputMethodEvent(QInputMethodEvent *event)
{
    // Text from an input method replaces the selection, which the toolkit removes with its own removal
    // (see dropEvent()): it goes first here, in the same edit.
    if (!stored_as_is(event->commitString())) {
        // What it commits goes in as the document keeps it (see stored_text()).
        QInputMethodEvent stored(event->preeditString(), event->attributes());
        stored.setCommitString(
            stored_text(event->commitString()), event->replacementStart(), event->replacementLength());
        inputMethodEvent(&stored);
        event->setAccepted(stored.isAccepted());
        return;
    }
    QTextCursor cursor = textCursor();
    const bool replaces = !isReadOnly() && cursor.hasSelection() && has_segments(document())
        && (!event->commitString().isEmpty() || event->replacementLength() > 0
            || event->preeditString() != cursor.block().layout()->preeditAreaText());
    if (!replaces) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    cursor.beginEditBlock();
    remove_selection(cursor);
    setTextCursor(cursor);
    QPlainTextEdit::inputMethodEvent(event);
    cursor.endEditBlock();
}

void PlainEditor::contextMenuEvent(QContextMenuEvent *event)
{
    // The toolkit's menu, with its Undo, Redo and Cut made the editor's own, as the keys are.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    for (QAction *action : menu->actions()) {
        const QString name = action->objectName();
        void (PlainEditor::*command)() = nullptr;
        if (name == QStringLiteral("edit-undo")) {
            command = &PlainEditor::undo_edit;
            action->setEnabled(!isReadOnly() && (undo_command || document()->isUndoAvailable()));
        } else if (name == QStringLiteral("edit-redo")) {
            command = &PlainEditor::redo_edit;
            action->setEnabled(!isReadOnly() && (redo_command || document()->isRedoAvailable()));
        } else if (name == QStringLiteral("edit-copy")) {
            command = &PlainEditor::copy_selection;
        } else if (name == QStringLiteral("edit-cut")) {
            command = &PlainEditor::cut_selection;
        } else if (name == QStringLiteral("edit-paste")) {
            command = &PlainEditor::paste_clipboard;
        } else if (name == QStringLiteral("edit-delete")) {
            command = &PlainEditor::delete_selection;
        }
        if (command) {
            action->disconnect();
            connect(action, &QAction::triggered, this, command);
        }
    }
    menu->exec(event->globalPos());
}

PlainEditor::~PlainEditor() = default;

void PlainEditor::hold(bool fill)
{
    if (!held) {
        held = true;
        read_only_before = isReadOnly();
        flags_before = textInteractionFlags();
    }
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (fill && !filling) {
        filling = true;
        center_before = centerOnScroll();
        filled_blocks = 0;
        since_size_shown.invalidate();
        // With centring on, the widget does not lay out the document's last page after every piece
        // that goes in to size its scroll bar (which costs as much as putting the piece in).
        setCenterOnScroll(true);
    }
}

void PlainEditor::release()
{
    if (std::exchange(filling, false)) {
        QAbstractTextDocumentLayout *layout = document()->documentLayout();
        Q_EMIT layout->documentSizeChanged(layout->documentSize());
        setCenterOnScroll(center_before);
    }
    if (std::exchange(held, false)) {
        setReadOnly(read_only_before);
        setTextInteractionFlags(flags_before);
    }
}

void PlainEditor::text_grew()
{
    if (!filling) {
        return;
    }
    const QTextDocument *text = document();
    // Where the new text begins: the last block before may have grown as well.
    const int first_new_block = qMax(0, filled_blocks - 1);
    filled_blocks = text->blockCount();
    // The layout's signals are held back while the text goes in: it would have the widget repaint all
    // it shows and resize its scroll bars after every insertion, mostly far below the page shown.
    if (!since_size_shown.isValid() || since_size_shown.hasExpired(FILL_SIZE_INTERVAL_MS)) {
        since_size_shown.start();
        QAbstractTextDocumentLayout *layout = text->documentLayout();
        Q_EMIT layout->documentSizeChanged(layout->documentSize());
    }
    if (!isVisible()) {
        return;
    }
    // A block shows at least one row: new text more rows below the first block shown (the scroll bar
    // counts rows) than the viewport holds is out of sight. That is all a document with segments is
    // asked: finding the last block shown would lay out every segment on the screen here, where the
    // paint that follows lays them out anyway.
    const int rows = viewport()->height() / std::max(1, fontMetrics().height()) + 1;
    const bool shown = has_segments(text)
        ? first_new_block - text->findBlockByLineNumber(verticalScrollBar()->value()).blockNumber() <= rows
        : cursorForPosition(QPoint(0, viewport()->height() - 1)).blockNumber() >= first_new_block;
    // The first page of a document often needs fonts that nothing showed before: they load first,
    // each in a step of its own, then the page shows.
    if (shown && !font_warmup.prepare(page_text(), document()->defaultFont())) {
        viewport()->update();
    }
}

void PlainEditor::paintEvent(QPaintEvent *event)
{
    // The page waits for the fonts of its new text: once they are in, it is painted again.
    if (font_warmup.busy()) {
        return;
    }
    QPlainTextEdit::paintEvent(event);
}

bool PlainEditor::fonts_ready(QStringView text)
{
    // What is loading was sampled from this text already.
    if (font_warmup.busy()) {
        return false;
    }
    return !font_warmup.prepare(text.first(qMin(text.size(), page_characters())), document()->defaultFont());
}

int PlainEditor::page_rows() const
{
    return viewport()->height() / std::max(1, QFontMetrics(document()->defaultFont()).height()) + 1;
}

qsizetype PlainEditor::page_characters() const
{
    const QFontMetrics metrics(document()->defaultFont());
    return qsizetype(page_rows()) * (viewport()->width() / std::max(1, metrics.averageCharWidth()) + 1);
}

QString PlainEditor::page_text() const
{
    const int rows = page_rows();
    const qsizetype room = page_characters();
    QString text;
    int blocks = 0;
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && blocks <= rows && text.size() < room;
         block = block.next(), ++blocks) {
        text += block.text();
    }
    return text;
}

void PlainEditor::keyPressEvent(QKeyEvent *event)
{
    // The clipboard and history commands are the editor's own (big edits, segments), not the widget's.
    static constexpr struct
    {
        QKeySequence::StandardKey key;
        void (PlainEditor::*command)();
    } own_commands[] = { { QKeySequence::Undo, &PlainEditor::undo_edit },
        { QKeySequence::Redo, &PlainEditor::redo_edit }, { QKeySequence::Copy, &PlainEditor::copy_selection },
        { QKeySequence::Cut, &PlainEditor::cut_selection },
        { QKeySequence::Paste, &PlainEditor::paste_clipboard } };
    for (const auto &own : own_commands) {
        if (event->matches(own.key)) {
            (this->*own.command)();
            return;
        }
    }
    if (!stored_as_is(event->text())) {
        // What the key types goes in as the document keeps it (see stored_text()).
        QKeyEvent stored(event->type(), event->key(), event->modifiers(), stored_text(event->text()),
            event->isAutoRepeat(), static_cast<ushort>(event->count()));
        keyPressEvent(&stored);
        event->setAccepted(stored.isAccepted());
        return;
    }
    if (has_segments(document())) {
        // A selection of nothing but edges (a drag from the end of a segment's last row to the start
        // of the next one) selects no character: for the key, there is none.
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection() && cursor.selectionEnd() - cursor.selectionStart() <= 8
            && joined_text(cursor).isEmpty()) {
            cursor.clearSelection();
            setTextCursor(cursor);
        }
        if (move_by_character(event)) {
            return;
        }
    }
    if (textCursor().hasSelection() && !isReadOnly()) {
        // What the key puts in place of the selection: keys that delete put nothing, the others their
        // text (Return a line break).
        const bool deletes = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
            || event->matches(QKeySequence::DeleteStartOfWord)
            || event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteEndOfLine)
            || event->matches(QKeySequence::DeleteCompleteLine);
        const bool breaks = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const bool types = !event->text().isEmpty()
            && (event->text().at(0).isPrint() || event->text().at(0).isHighSurrogate())
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool tab = event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier;
        if ((deletes || breaks || types || tab)
            && offer_big_edit(deletes ? QString()
                    : breaks          ? QStringLiteral("\n")
                    : tab             ? QStringLiteral("\t")
                                      : event->text())) {
            return;
        }
        if ((deletes || types || tab) && has_segments(document())) {
            // The selection goes, keeping the mark of the block it starts in, and what the key types
            // takes its place, in one edit.
            QTextCursor cursor = textCursor();
            cursor.beginEditBlock();
            remove_selection(cursor);
            if (!deletes) {
                cursor.insertText(tab ? QStringLiteral("\t") : event->text());
            }
            cursor.endEditBlock();
            setTextCursor(cursor);
            ensureCursorVisible();
            return;
        }
    }
    if (has_segments(document()) && ((!isReadOnly() && edit_at_edge(event)) || move_by_word(event))) {
        return;
    }
    const bool is_return = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (is_return && event->modifiers().testFlag(Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
            event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PlainEditor::resizeEvent(QResizeEvent *event)
{
    // The widget would lay out the whole document again at a new width (every block forgets its
    // lines, and gets a text layout if it had none). The layout takes the width instead; the widget
    // then sees no change of width and only adjusts its scroll bars.
    const SizeSignalHold hold(plain_layout);
    if (event->size().width() != event->oldSize().width()) {
        plain_layout->set_text_width(viewport()->width());
    }
    QResizeEvent same_width(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&same_width);
}

void PlainEditor::showEvent(QShowEvent *event)
{
    // As the widget does with its own layout while it adjusts its scroll bars.
    const SizeSignalHold hold(plain_layout);
    QPlainTextEdit::showEvent(event);
}
