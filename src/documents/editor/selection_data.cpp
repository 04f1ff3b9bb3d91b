#include "documents/editor/selection_data.h"

#include "documents/editor/prepared_text.h"
#include "documents/text/line_segments.h"
#include "documents/text/memory_budget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

QString plain_selected_text(const QTextCursor &cursor)
{
    // The selected text separates paragraphs with U+2029, and keeps every other character; a line's
    // segments are joined.
    return joined_text(cursor);
}

SelectionData::SelectionData(const QPlainTextEdit *editor)
    : editor(editor)
    , document(editor->document())
{
    const QTextCursor cursor = editor->textCursor();
    from = cursor.selectionStart();
    to = cursor.selectionEnd();
    connect(editor->document(), &QTextDocument::contentsChanged, this, [this] { document_changed = true; });
    if (to - from >= PREPARE_FROM) {
        QTimer::singleShot(PREPARE_AFTER_MS, this, &SelectionData::prepare);
    }
}

void SelectionData::prepare()
{
    // Not for the clipboard, which took its text; and never at the cost of the memory a document needs.
    const qint64 free_memory = memory_free();
    if (!taken && !document_changed && document && !prepared && !same_on_clipboard
        && (free_memory < 0 || 3 * qint64(to - from) <= free_memory)) {
        prepared = new PreparedText(document, from, to, this);
    }
}

void SelectionData::copied(const QMimeData *copy, const QTextDocument *source, int from, int to)
{
    if (!copy || taken || document_changed || !document || document != source || this->from != from
        || this->to != to) {
        return;
    }
    same_on_clipboard = copy;
    if (prepared) {
        prepared->stop();
        delete prepared;
    }
    connect(copy, &QObject::destroyed, this, &SelectionData::prepare);
}

void SelectionData::copied_to_clipboard(const QMimeData *copy, const QTextDocument *source, int from, int to)
{
    const QMimeData *primary = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
    if (const auto *ours = qobject_cast<const SelectionData *>(primary)) {
        // The clipboard hands out its data as const; the data is this program's own.
        const_cast<SelectionData *>(ours)->copied(copy, source, from, to);
    }
}

void SelectionData::take_text()
{
    if (!taken) {
        taken_text = current_text();
        taken = true;
    }
}

QString SelectionData::current_text() const
{
    if (!editor) {
        return {};
    }
    if (document_changed || editor->document() != document) {
        return plain_selected_text(editor->textCursor());
    }
    QTextCursor offered(const_cast<QTextDocument *>(document.data()));
    offered.setPosition(from);
    offered.setPosition(to, QTextCursor::KeepAnchor);
    return plain_selected_text(offered);
}

bool SelectionData::still_offered() const
{
    return !taken && !document_changed && editor && editor->document() == document;
}

bool SelectionData::prepared_ready() const { return still_offered() && prepared && prepared->ready(); }

const PlainTextData *SelectionData::same_text_on_clipboard() const
{
    return still_offered() ? qobject_cast<const PlainTextData *>(same_on_clipboard.data()) : nullptr;
}

std::optional<OutgoingText> SelectionData::outgoing(OutgoingText::Encoding encoding) const
{
    if (const PlainTextData *same = same_text_on_clipboard()) {
        return same->outgoing(encoding);
    }
    if (prepared_ready()) {
        return OutgoingText(prepared->bytes(), encoding);
    }
    return OutgoingText(taken ? taken_text : current_text(), encoding);
}

QVariant SelectionData::retrieveData(const QString &mime_type, QMetaType type) const
{
    if (!is_plain_text(mime_type)) {
        return {};
    }
    if (const PlainTextData *same = same_text_on_clipboard()) {
        return type.id() == QMetaType::QByteArray ? QVariant(same->data(mime_type)) : QVariant(same->text());
    }
    if (type.id() == QMetaType::QByteArray && prepared_ready()) {
        return prepared->bytes();
    }
    const QString result = taken ? taken_text : current_text();
    if (type.id() == QMetaType::QByteArray) {
        return result.toUtf8();
    }
    return result;
}
