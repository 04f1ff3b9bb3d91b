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

// The line separator documents are written with: CR LF on Windows, LF elsewhere.
QString platform_line_separator();

// LF replaced by `separator`.
QString with_line_separator(QString text, const QString &separator);
