#include "documents/editor/selection_data.h"

#include "documents/editor/prepared_text.h"
#include "documents/text/line_segments.h"
#include "documents/text/memory_budget.h"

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
    if (!taken && !document_changed && document
        && (free_memory < 0 || 3 * qint64(to - from) <= free_memory)) {
        prepared = new PreparedText(document, from, to, this);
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

bool SelectionData::prepared_ready() const
{
    return !taken && prepared && prepared->ready() && !document_changed && editor
        && editor->document() == document;
}

std::optional<OutgoingText> SelectionData::outgoing(OutgoingText::Encoding encoding) const
{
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
    if (type.id() == QMetaType::QByteArray && prepared_ready()) {
        return prepared->bytes();
    }
    const QString result = taken ? taken_text : current_text();
    if (type.id() == QMetaType::QByteArray) {
        return result.toUtf8();
    }
    return result;
}
