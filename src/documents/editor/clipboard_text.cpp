#include "documents/editor/clipboard_text.h"

ClipboardText::ClipboardText(QString text)
    : plain(std::move(text))
{
}

std::optional<OutgoingText> ClipboardText::outgoing(OutgoingText::Encoding encoding) const
{
    return OutgoingText(plain, encoding);
}

QVariant ClipboardText::retrieveData(const QString &mime_type, QMetaType type) const
{
    if (!is_plain_text(mime_type)) {
        return {};
    }
    if (type.id() == QMetaType::QByteArray) {
        return plain.toUtf8();
    }
    return plain;
}
