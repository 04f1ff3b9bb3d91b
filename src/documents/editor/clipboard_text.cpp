#include "documents/editor/clipboard_text.h"

namespace {

constexpr QLatin1StringView PLAIN_TEXT("text/plain");

} // namespace

ClipboardText::ClipboardText(QString text)
    : plain(std::move(text))
{
    if (plain.size() >= MADE_APART_FROM) {
        // The thread holds a copy of its own: the text stays, whatever becomes of this.
        made = std::async(std::launch::async, [text = plain] { return text.toUtf8(); });
    }
}

ClipboardText::~ClipboardText()
{
    if (made.valid()) {
        made.wait();
    }
}

QStringList ClipboardText::formats() const { return { QString(PLAIN_TEXT) }; }

bool ClipboardText::hasFormat(const QString &mime_type) const { return mime_type == PLAIN_TEXT; }

QByteArray ClipboardText::utf8() const
{
    if (made.valid()) {
        encoded = made.get();
    } else if (encoded.isNull()) {
        encoded = plain.toUtf8();
    }
    return encoded;
}

QVariant ClipboardText::retrieveData(const QString &mime_type, QMetaType type) const
{
    if (mime_type != PLAIN_TEXT) {
        return {};
    }
    if (type.id() == QMetaType::QByteArray) {
        return utf8();
    }
    return plain;
}
