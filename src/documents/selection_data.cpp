#include "documents/selection_data.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

const QString PLAIN_TEXT = QStringLiteral("text/plain");

} // namespace

QString plain_selected_text(const QTextCursor &cursor)
{
    // The selected text separates paragraphs with U+2029, and keeps every other character.
    QString text = cursor.selectedText();
    text.replace(QChar(QChar::ParagraphSeparator), u'\n');
    return text;
}

SelectionData::SelectionData(const QPlainTextEdit *editor)
    : editor(editor)
{
}

QStringList SelectionData::formats() const { return { PLAIN_TEXT }; }

bool SelectionData::hasFormat(const QString &mime_type) const { return mime_type == PLAIN_TEXT; }

void SelectionData::take_text()
{
    if (!taken) {
        taken_text = current_text();
        taken = true;
    }
}

QString SelectionData::current_text() const
{
    return editor ? plain_selected_text(editor->textCursor()) : QString();
}

QVariant SelectionData::retrieveData(const QString &mime_type, QMetaType type) const
{
    if (mime_type != PLAIN_TEXT) {
        return {};
    }
    // Tests the flag, not the text, as a taken text may be empty.
    const QString result = taken ? taken_text : current_text();
    if (type.id() == QMetaType::QByteArray) {
        return result.toUtf8();
    }
    return result;
}
