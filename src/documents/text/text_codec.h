#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// UTF-8 to text, never failing: each malformed sequence becomes one U+FFFD (the longest
// well-formed prefix of a sequence counts as one malformed sequence, the "maximal subpart"
// practice), and a leading byte-order mark is kept as U+FEFF. `malformed`, when given, grows by the
// number of bytes that were replaced.
QString decode_utf8_lossy(QByteArrayView bytes, qint64 *malformed = nullptr);

// CR LF and lone CR become LF.
QString unify_line_breaks(QString text);

// The same decoding and line-break unification for a document that arrives in pieces: the text of
// all pieces joined equals unify_line_breaks(decode_utf8_lossy(<all bytes>)) wherever the pieces
// were cut, also inside a CR LF pair or a multi-byte sequence.
class PieceDecoder
{
public:
    // The text that the bytes so far complete. Up to three bytes of a sequence that the next piece
    // may finish are held back, and a CR at the end is given as LF at once (an LF that follows it
    // in the next piece is then dropped).
    QString decode(QByteArrayView piece);
    // The rest at the end of the input: a sequence left unfinished becomes one U+FFFD.
    QString finish();
    // How many bytes so far were not UTF-8 and became U+FFFD.
    qint64 malformed_bytes() const { return malformed; }

private:
    QString unify(QString text);

    QByteArray pending;
    bool after_cr = false;
    qint64 malformed = 0;
};

// Four characters are the toolkit's document's own marks: U+2029 and the frame marks U+FDD0 and
// U+FDD1 end a block when they go in, and U+2028 ends a row where it shows. A document keeps each of
// them as a stand-in, a low surrogate of its own that no text can hold (a surrogate without its other
// half is no character, and no UTF-8 holds it; after a high surrogate, it is the pair's low half),
// one character for one, so that positions and
// columns stay those of the text; everything that takes text out gives them back.
//
// Whether `text` goes into a document as it is: it holds none of the four, and no surrogate without
// its other half.
bool stored_as_is(QStringView text);
// `text` as a document keeps it: each of the four as its stand-in, a surrogate without its other half
// as U+FFFD (it could not be saved).
QString stored_text(QStringView text);
// The stand-ins in `text` from `from` on given back as the characters they stand for, in place.
void restore_characters(QString &text, qsizetype from = 0);
// The same for the characters of `data` from `from` to `to` (the one before `from` is read too).
void restore_characters(QChar *data, qsizetype from, qsizetype to);

// The line separator documents are written with: CR LF on Windows, LF elsewhere.
QString platform_line_separator();

// LF replaced by `separator`.
QString with_line_separator(QString text, const QString &separator);
