#pragma once

#include "documents/editor/font_warmup.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

class PlainLayout;
class QTimer;

// The editing widget of a document tab: the toolkit's plain-text editor, with
// - a document of its own, laid out by a PlainLayout, which never walks the whole document;
// - width changes (a window resize, a scroll bar appearing) passed to that layout, which lays out
//   again only what is shown, instead of letting the widget forget every block's lines (nor does it
//   when it takes the document or changes its wrap mode);
// - the layout's signal of a size change held back while the widget adjusts its scroll bars on
//   being resized or shown, as the widget holds back its own layout's;
// - Shift+Return breaking the line like Return. (The toolkit inserts U+2028 there, an invisible
//   character that does not end a line in a text file.)
// - plain text for Copy, Cut, drags and the primary selection, made without a copy of the selection
//   as a second document, and only when asked for (see SelectionData); pasted as plain text.
//   (The toolkit's own makes a rich-text fragment of the whole selection at every change of it.)
// - edits of many characters at once (a paste, or deleting, cutting or typing over a large selection)
//   and Undo and Redo handed to whoever sets `big_edit`, `undo_command` and `redo_command` (its tab,
//   which runs them in steps).
// - long lines kept as segments (see line_segments.h) edited as the one line they are: Backspace and
//   Delete at a segment's edge delete the character beyond it, Return and pastes start real lines,
//   and a segment that typing made far longer than a segment is cut again once the event loop runs,
//   as an undo step that Undo and Redo take together with the step before it; Left and Right step
//   over an edge as over no character, and Ctrl+Left, Ctrl+Right and a double click take a word
//   that an edge cuts as the one word it is.
// No Q_OBJECT: it adds no signals, slots or properties, and nothing looks it up by type.
class PlainEditor : public QPlainTextEdit // clazy:exclude=missing-qobject-macro
{
public:
    explicit PlainEditor(QWidget *parent = nullptr);
    ~PlainEditor() override;
    PlainEditor(const PlainEditor &) = delete;
    PlainEditor &operator=(const PlainEditor &) = delete;

    PlainLayout *text_layout() const { return plain_layout; }

    // A new, empty document as this editor lays out text, with the current document's font and text
    // options, owned by `owner`.
    QTextDocument *new_document(QObject *owner);
    // Shows `document` (made by new_document()) instead of the current one, which stays as it is.
    void show_document(QTextDocument *document);

    // An edit that would replace `removed` characters by `added` characters is a big one from this
    // size on (their sum).
    int big_edit_size = 1 << 17;
    // Offered every big edit: it replaces the text between `from` and `to` by `text`; true when it took
    // the edit, false to let the editor make it at once.
    std::function<bool(int from, int to, const QString &text)> big_edit;
    // Offered every Copy and Cut (`cut`): true when it took it, false to let the editor copy at once.
    std::function<bool(bool cut)> big_copy;
    // Undo and Redo, from the keyboard and the context menu; the document's own when not set.
    std::function<void()> undo_command;
    std::function<void()> redo_command;

    // While a job of its tab runs: the text can be read, scrolled, selected and copied, not changed.
    // `filling` when the job puts a whole document in from its start (an open): the editor then lays
    // out no last page after each piece of text to size its scroll bars, and is told of the pieces by
    // text_grew().
    void hold(bool filling = false);
    // Ends hold(): editable as before, and a filled document's size shown as it is now.
    void release();
    // Text went in at the end of the document held for filling: repaints if any of it shows, and sizes
    // the scroll bars to the document now and then.
    void text_grew();
    // The page waits for the fonts its new text needs: until they are in, a paint shows no text.
    bool waiting_for_fonts() const { return font_warmup.busy(); }
    // Loads the fonts that the page's worth of `text` at its start falls back to, a turn of the event
    // loop each: true once they are in (at once when there are none). Asked before an open puts its
    // first text in, so that nothing that lays that text out (a paint, the cursor's focus, an input
    // method's question) loads a font meanwhile.
    bool fonts_ready(QStringView text);

    // The editor's own commands, offered to `big_edit` first when they are big.
    void copy_selection();
    void cut_selection();
    void delete_selection();
    void paste_clipboard();
    void undo_edit();
    void redo_edit();
    // Deletes from the cursor to the end of its line, across the line's segments (the key for it, on
    // X11, is Ctrl+K); true when it did, false with a selection or at the line's end, where the
    // toolkit's key does what it does.
    bool delete_to_end_of_line();
    // What a drag that moves the selection within this editor does when it drops at `position`: the
    // selection's `text` goes there, in one edit, and the cursor after it.
    void move_selection_to(int position, const QString &text);

    // The document's own Undo and Redo, which take a cut of a grown segment along with the edit that
    // made it grow.
    void undo_document();
    void redo_document();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PlainLayout *plain_layout;
    // The widget that took the document first; see the constructor.
    std::unique_ptr<QPlainTextEdit> first_view;

    // A new, empty document laid out by a PlainLayout for this editor's viewport, owned by `owner`.
    QTextDocument *made_document(
        QObject *owner, const QFont &font, const QTextOption &option, qreal text_width);

    // Replaces the selection by `text` as a big edit, if it is one and it is taken.
    bool offer_big_edit(const QString &text);

    // Copy of a selection too small for a job: its text, taken now, onto the clipboard.
    void put_selection_on_clipboard();

    // Follows the changes of `shown` for segments that grow too long.
    void watch_segments(QTextDocument *shown);
    // Cuts a segment that grew too long, one per turn of the event loop.
    void split_grown_segment();
    // The keys that edit at a segment's edge; true when the key was handled.
    bool edit_at_edge(QKeyEvent *event);
    // Ctrl+Left and Ctrl+Right across an edge inside a word; true when the key was handled.
    bool move_by_word(QKeyEvent *event);
    // Left and Right (with Shift too) across an edge, which is no character; true when handled.
    bool move_by_character(QKeyEvent *event);

    // The undo steps of `document` (counted as availableUndoSteps() gives them) whose last edit is a cut
    // made by split_grown_segment().
    static QList<int> split_steps(const QTextDocument *document);

    // What hold() changed, to be put back.
    bool held = false;
    bool read_only_before = false;
    Qt::TextInteractionFlags flags_before;
    bool filling = false;
    bool center_before = false;
    // While filling: the blocks the document had at the last text_grew(), and when the scroll bars
    // last followed it.
    int filled_blocks = 0;
    QElapsedTimer since_size_shown;
    // Loads the fonts new text needs before it shows; repaints once they are in.
    FontWarmup font_warmup;
    // The text of the page shown, about as much as it holds.
    QString page_text() const;
    // Rows of text a page shows, the last in part; about how many characters it shows at most.
    int page_rows() const;
    qsizetype page_characters() const;

    QTimer *split_timer;
    // Where the last edit was: the blocks at its start and its end may have grown.
    int grown_from = 0;
    int grown_to = 0;

    // A drop is under way: the widget inserts the text and then, for a move, removes the text dragged
    // from this document, at once; it goes in at once too.
    bool dropping = false;
};
