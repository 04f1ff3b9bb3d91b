#include "documents/text/text_codec.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

// Bounds that the second byte of a sequence must lie in, by lead byte; later bytes are always
// 80..BF. These exclude overlong forms, surrogates and values above U+10FFFF.
struct LeadInfo
{
    int length; // 0: the byte cannot start a sequence
    unsigned char low;
    unsigned char high;
};

constexpr LeadInfo lead_info(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF) {
        return { 2, 0x80, 0xBF };
    }
    if (b == 0xE0) {
        return { 3, 0xA0, 0xBF };
    }
    if (b == 0xED) {
        return { 3, 0x80, 0x9F };
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return { 3, 0x80, 0xBF };
    }
    if (b == 0xF0) {
        return { 4, 0x90, 0xBF };
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return { 4, 0x80, 0xBF };
    }
    if (b == 0xF4) {
        return { 4, 0x80, 0x8F };
    }
    return { 0, 0, 0 };
}

// Length of the well-formed sequence starting at `at`, or, when it is malformed, minus the
// length of its maximal subpart (the bytes that one U+FFFD replaces).
qsizetype sequence_length(const unsigned char *data, qsizetype at, qsizetype size)
{
    const LeadInfo lead = lead_info(data[at]);
    if (lead.length == 0) {
        return -1;
    }
    qsizetype k = 1;
    for (; k < lead.length && at + k < size; ++k) {
        const unsigned char c = data[at + k];
        const unsigned char low = k == 1 ? lead.low : 0x80;
        const unsigned char high = k == 1 ? lead.high : 0xBF;
        if (c < low || c > high) {
            break;
        }
    }
    return k == lead.length ? k : -k;
}

QString decode_malformed(QByteArrayView bytes, qint64 &malformed)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    // No byte yields more than one UTF-16 unit (a four-byte sequence yields two units), so the
    // text fits in as many units as there are bytes.
    QString out(size, Qt::Uninitialized);
    QChar *end = out.data();
    // Stretches of well-formed sequences go to the toolkit's decoder in one piece, which keeps
    // this path close to the speed of valid input when only a few bytes are bad.
    QStringDecoder stretch(
        QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    qsizetype stretch_start = 0;
    const auto copy_stretch = [&](qsizetype stretch_end) {
        end = stretch.appendToBuffer(end, QByteArrayView(data + stretch_start, stretch_end - stretch_start));
    };
    qsizetype i = 0;
    while (i < size) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = sequence_length(data, i, size);
        if (length > 0) {
            i += length;
            continue;
        }
        copy_stretch(i);
        *end++ = QChar(REPLACEMENT);
        malformed -= length;
        i -= length;
        stretch_start = i;
    }
    copy_stretch(size);
    out.truncate(end - out.constData());
    return out;
}

// Where the bytes that a later piece may complete begin: the start of a final sequence that is
// well-formed so far but shorter than its lead byte announces; `size` when there is none. Any byte
// from C2 on starts a sequence (it is never a continuation byte), so decoding the bytes before it
// gives what decoding everything would give for them.
qsizetype unfinished_tail(const unsigned char *data, qsizetype size)
{
    for (qsizetype at = size - 1; at >= 0 && at >= size - 3; --at) {
        if (data[at] < 0x80) {
            return size;
        }
        if (data[at] >= 0xC0) {
            const qsizetype length = sequence_length(data, at, size);
            const bool prefix = length < 0 && at - length == size;
            return prefix && lead_info(data[at]).length > size - at ? at : size;
        }
    }
    return size;
}

} // namespace

QString decode_utf8_lossy(QByteArrayView bytes, qint64 *malformed)
{
    // Valid input, the usual case, goes through the toolkit's fast decoder, told to keep the BOM.
    if (bytes.isValidUtf8()) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    qint64 replaced = 0;
    QString text = decode_malformed(bytes, replaced);
    if (malformed) {
        *malformed += replaced;
    }
    return text;
}

QString unify_line_breaks(QString text)
{
    if (!text.contains(u'\r')) {
        return text;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString PieceDecoder::decode(QByteArrayView piece)
{
    QByteArray joined;
    if (!pending.isEmpty()) {
        joined = pending;
        joined.append(piece);
        piece = joined;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(piece.data());
    const qsizetype complete = unfinished_tail(data, piece.size());
    QString text = decode_utf8_lossy(piece.first(complete), &malformed);
    pending = piece.sliced(complete).toByteArray();
    return unify(std::move(text));
}

QString PieceDecoder::finish()
{
    QString text = decode_utf8_lossy(pending, &malformed);
    pending.clear();
    return unify(std::move(text));
}

QString PieceDecoder::unify(QString text)
{
    if (after_cr && text.startsWith(u'\n')) {
        text.remove(0, 1);
        after_cr = false;
    }
    if (text.isEmpty()) {
        return text;
    }
    after_cr = text.endsWith(u'\r');
    return unify_line_breaks(std::move(text));
}

namespace {

// The stand-ins are the last four low surrogates, in the order of the characters they stand for.
constexpr char16_t STAND_IN_BASE = 0xDFFC;
constexpr char16_t STAND_IN_MASK = 0xFFFC;
constexpr char16_t KEPT_APART[] = { 0x2028, 0x2029, 0xFDD0, 0xFDD1 };

// The stand-in of `u`, or 0 when it is none of the four.
char16_t stand_in(char16_t u)
{
    for (int k = 0; k < 4; ++k) {
        if (u == KEPT_APART[k]) {
            return char16_t(STAND_IN_BASE + k);
        }
    }
    return 0;
}

// Whether the surrogate at `at` has its other half beside it.
bool paired(QStringView text, qsizetype at)
{
    const QChar c = text[at];
    if (c.isHighSurrogate()) {
        return at + 1 < text.size() && text[at + 1].isLowSurrogate();
    }
    return at > 0 && text[at - 1].isHighSurrogate();
}

// The first character of `text` from `from` on that does not go in as it is; its size when none.
qsizetype first_to_store(QStringView text, qsizetype from)
{
    const QChar *data = text.data();
    const auto *units = reinterpret_cast<const char16_t *>(data);
    const qsizetype n = text.size();
    constexpr qsizetype BLOCK = 64;
    for (qsizetype i = from; i < n; ++i) {
        // Below U+2028, the usual case, nothing is kept apart: a block at a time is passed over where
        // every character is (its largest found without a branch per character).
        if (n - i >= BLOCK) {
            char16_t largest = 0;
            for (qsizetype k = i; k < i + BLOCK; ++k) {
                largest = qMax(largest, units[k]);
            }
            if (largest < 0x2028) {
                i += BLOCK - 1;
                continue;
            }
        }
        const char16_t u = data[i].unicode();
        if (u < 0x2028) {
            continue;
        }
        if (QChar::isSurrogate(u)) {
            if (QChar::isHighSurrogate(u) && paired(text, i)) {
                ++i;
                continue;
            }
            return i;
        }
        if (stand_in(u) != 0) {
            return i;
        }
    }
    return n;
}

bool is_stand_in(QChar c) { return (c.unicode() & STAND_IN_MASK) == STAND_IN_BASE; }

// The first stand-in's place from `begin` on (or the low half of a pair that looks like one); `end`
// when there is none. Most
// text holds none: a block at a time is looked at without a branch per character, which the compiler
// makes a few vector instructions.
template <typename Char> Char *first_stand_in(Char *begin, Char *end)
{
    constexpr qsizetype BLOCK = 64;
    const auto *units = reinterpret_cast<const char16_t *>(begin);
    const qsizetype n = end - begin;
    for (qsizetype at = 0; at < n; at += BLOCK) {
        const qsizetype block_end = qMin(n, at + BLOCK);
        // The stand-ins are the four units that differ from STAND_IN_BASE in their last two bits only.
        char16_t nearest = 0xFFFF;
        for (qsizetype i = at; i < block_end; ++i) {
            nearest = qMin(nearest, char16_t(units[i] ^ STAND_IN_BASE));
        }
        if (nearest < 4) {
            for (qsizetype i = at;; ++i) {
                if (is_stand_in(begin[i])) {
                    return begin + i;
                }
            }
        }
    }
    return end;
}

} // namespace

bool stored_as_is(QStringView text) { return first_to_store(text, 0) == text.size(); }

QString stored_text(QStringView text)
{
    QString out = text.toString();
    QChar *data = out.data();
    for (qsizetype i = first_to_store(text, 0); i < text.size(); i = first_to_store(text, i + 1)) {
        const char16_t u = text[i].unicode();
        data[i] = QChar::isSurrogate(u) ? QChar(REPLACEMENT) : QChar(stand_in(u));
    }
    return out;
}

void restore_characters(QChar *data, qsizetype from, qsizetype to)
{
    for (const QChar *found = first_stand_in(data + from, data + to); found != data + to;) {
        const qsizetype i = found - data;
        // The low half of a pair is no stand-in: none follows a high surrogate (see stored_text()).
        if (is_stand_in(data[i]) && (i == 0 || !data[i - 1].isHighSurrogate())) {
            data[i] = QChar(KEPT_APART[data[i].unicode() - STAND_IN_BASE]);
        }
        found = i + 1 < to ? first_stand_in(data + i + 1, data + to) : data + to;
    }
}

void restore_characters(QString &text, qsizetype from)
{
    if (from >= text.size()) {
        return;
    }
    // Detaches only when there is a stand-in.
    const QChar *data = text.constData();
    const QChar *found = first_stand_in(data + from, data + text.size());
    if (found != data + text.size()) {
        restore_characters(text.data(), found - data, text.size());
    }
}

QString platform_line_separator()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

QString with_line_separator(QString text, const QString &separator)
{
    if (separator != QStringLiteral("\n")) {
        text.replace(u'\n', separator);
    }
    return text;
}
