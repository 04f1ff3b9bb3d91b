#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <optional>

// A text handed to another program a piece at a time, in the encoding it asked for: UTF-8, or Latin-1
// (what X11 calls STRING: every character above U+00FF as a '?'). Made from the text itself, or from
// its UTF-8 where that is already made; each piece costs what it holds, never the whole text.
class OutgoingText
{
public:
    enum class Encoding { Utf8, Latin1 };

    OutgoingText(QString text, Encoding encoding);
    // From text already made into UTF-8.
    OutgoingText(QByteArray utf8, Encoding encoding);

    // A number of bytes the whole is at least (what the receiver may reserve before the first piece):
    // every UTF-16 unit gives a byte or more, and so does every character of UTF-8, which has at most
    // three bytes for each Latin-1 byte it gives.
    qint64 least_size() const
    {
        if (!utf8_source) {
            return text.size();
        }
        return encoding == Encoding::Utf8 ? bytes.size() : bytes.size() / 3;
    }
    // The next piece, of at most `max_bytes` bytes (4 at least); empty once everything was given.
    QByteArray next(qsizetype max_bytes);
    bool at_end() const { return at >= (utf8_source ? bytes.size() : text.size()); }

private:
    QString text;
    QByteArray bytes;
    bool utf8_source = false;
    Encoding encoding;
    qsizetype at = 0;
};

// The clipboard's and the primary selection's data in this program: plain text (text/plain) and
// nothing else. Another program that asks for a big one is given it in pieces (see
// serve_large_selections()), from what outgoing() gives.
class PlainTextData : public QMimeData
{
    Q_OBJECT

public:
    QStringList formats() const override;
    bool hasFormat(const QString &mime_type) const override;

    // The text to hand over, from its start; nothing where the toolkit had better hand it over itself
    // (there is no text).
    virtual std::optional<OutgoingText> outgoing(OutgoingText::Encoding encoding) const = 0;

protected:
    static bool is_plain_text(const QString &mime_type);
};
