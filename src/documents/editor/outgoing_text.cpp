#include "documents/editor/outgoing_text.h"

#include <algorithm>

namespace {

constexpr QLatin1StringView PLAIN_TEXT("text/plain");

} // namespace

OutgoingText::OutgoingText(QString text, Encoding encoding)
    : text(std::move(text))
    , encoding(encoding)
{
}

OutgoingText::OutgoingText(QByteArray utf8, Encoding encoding)
    : bytes(std::move(utf8))
    , utf8_source(true)
    , encoding(encoding)
{
}

QByteArray OutgoingText::next(qsizetype max_bytes)
{
    max_bytes = std::max<qsizetype>(max_bytes, 4);
    // Each piece ends where a character does, and is made as the whole would be: the pieces together
    // are the bytes the whole gives.
    if (utf8_source) {
        qsizetype count = std::min(max_bytes, bytes.size() - at);
        // Back over the continuation bytes (10xxxxxx) of a character the piece would cut.
        for (qsizetype back = 0; at + count < bytes.size() && back < 3; ++back) {
            if ((static_cast<unsigned char>(bytes.at(at + count)) & 0xC0) != 0x80 || count <= 1) {
                break;
            }
            --count;
        }
        const QByteArrayView part(bytes.constData() + at, count);
        at += count;
        return encoding == Encoding::Utf8 ? part.toByteArray() : QString::fromUtf8(part).toLatin1();
    }
    // Every UTF-16 unit gives at most three bytes of UTF-8 (a surrogate pair four for the two).
    qsizetype count = std::min(encoding == Encoding::Utf8 ? max_bytes / 3 : max_bytes, text.size() - at);
    if (at + count < text.size() && text.at(at + count - 1).isHighSurrogate()) {
        // Never half a pair: one unit fewer, or, for a piece of one unit, the whole pair (four bytes).
        count += count > 1 ? -1 : 1;
    }
    const QStringView part = QStringView(text).mid(at, count);
    at += count;
    return encoding == Encoding::Utf8 ? part.toUtf8() : part.toLatin1();
}

QStringList PlainTextData::formats() const { return { QString(PLAIN_TEXT) }; }

bool PlainTextData::hasFormat(const QString &mime_type) const { return is_plain_text(mime_type); }

bool PlainTextData::is_plain_text(const QString &mime_type) { return mime_type == PLAIN_TEXT; }
