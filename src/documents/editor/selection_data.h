#pragma once

#include "documents/editor/outgoing_text.h"

#include <QPointer>
#include <QString>

class PreparedText;
class QPlainTextEdit;
class QTextCursor;
class QTextDocument;

// The text between the ends of `cursor`'s selection exactly as in the document: every character as
// typed or loaded (no-break spaces, U+2028), lines joined by LF.
QString plain_selected_text(const QTextCursor &cursor);

// What an editor offers of its selection: plain text (text/plain) and nothing else, made only when it
// is asked for. Offered as the X11 primary selection, it costs nothing however large the selection is.
// Asked for while the document is unchanged, it gives what was selected when it was offered, even if
// the cursor moved since (as a middle click in the same editor does before it pastes); once the
// document has changed, the editor's selection as it is then (nothing, when nothing is selected), as
// GTK's editors do. Put on the clipboard (Copy, Cut), it has taken its text first (take_text()): the
// clipboard keeps it whatever happens to the document afterwards.
class SelectionData : public PlainTextData // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

public:
    explicit SelectionData(const QPlainTextEdit *editor);

    std::optional<OutgoingText> outgoing(OutgoingText::Encoding encoding) const override;

    // Takes the text offered now, for good.
    void take_text();

    // `copy` holds the text between `from` and `to` of `source` (lines joined by LF) as it still is.
    // If that is the text offered, it is given from `copy` while `copy` lasts and the document does
    // not change, instead of its UTF-8 made beforehand a second time; that is made again once `copy`
    // goes.
    void copied(const QMimeData *copy, const QTextDocument *source, int from, int to);
    // The same for the primary selection, when it is one of these, once `copy` is on the clipboard.
    static void copied_to_clipboard(const QMimeData *copy, const QTextDocument *source, int from, int to);

protected:
    QVariant retrieveData(const QString &mime_type, QMetaType type) const override;

private:
    QString current_text() const;
    // Whether the text offered is still the selection made in the document as it was (not taken).
    bool still_offered() const;
    // Whether the UTF-8 made beforehand is there, and still the text offered.
    bool prepared_ready() const;
    // The clipboard's data of the text offered, while it is that.
    const PlainTextData *same_text_on_clipboard() const;

    QPointer<const QPlainTextEdit> editor;
    // The document the selection was made in: the editor may show another one since (after a big
    // edit, Undo or Redo).
    QPointer<const QTextDocument> document;
    // The selection offered, while the document has not changed since.
    int from = 0;
    int to = 0;
    bool document_changed = false;
    bool taken = false;
    QString taken_text;

    // A large selection offered as the primary selection is made into UTF-8 from the event loop once
    // it stayed a moment, before another program asks for it (see PreparedText).
    static constexpr int PREPARE_FROM = 1 << 20; // characters
    static constexpr int PREPARE_AFTER_MS = 200;
    void prepare();
    QPointer<PreparedText> prepared;
    // The clipboard's data of the same text, given by copied_to_clipboard().
    QPointer<const QMimeData> same_on_clipboard;
};
