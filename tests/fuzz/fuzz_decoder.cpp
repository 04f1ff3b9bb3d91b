// Fuzz target: reading a document's bytes, unify_line_breaks(decode_utf8_lossy(bytes)). Checked
// for every input: no CR is left; valid UTF-8 gives exactly the toolkit's decode (BOM kept) with
// CR LF and lone CR turned into LF, and encodes back to the same bytes; malformed bytes give at
// least one U+FFFD per three of them and never more U+FFFD than there are malformed bytes; and the
// text equals that of a slow decoder built on the toolkit's UTF-8 validator instead of a table.
#include "documents/text/text_codec.h"
#include "fuzz/fuzz_check.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace {

constexpr QChar REPLACEMENT(0xFFFD);

// CR LF and lone CR to LF, one unit at a time.
QString reference_unify(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// One U+FFFD per maximal subpart, found by asking the toolkit's validator, one sequence at a time,
// whether the bytes seen so far can still be completed into a well-formed sequence.
QString reference_decode(QByteArrayView bytes)
{
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The length the lead byte announces (C0, C1 and F5 to F7 announce one no sequence has).
        const qsizetype length = lead < 0x80 ? 1
            : lead >= 0xF0 && lead <= 0xF7   ? 4
            : lead >= 0xE0 && lead <= 0xEF   ? 3
            : lead >= 0xC0 && lead <= 0xDF   ? 2
                                             : 0;
        if (length > 0 && i + length <= bytes.size() && bytes.sliced(i, length).isValidUtf8()) {
            char32_t point = length == 1 ? lead : lead & (0x7F >> length);
            for (qsizetype k = 1; k < length; ++k) {
                point = (point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            }
            out += QStringView(QChar::fromUcs4(point));
            i += length;
            continue;
        }
        // Only the second byte of a sequence has narrowed bounds, so a prefix of two or three
        // bytes can be completed exactly when completing it with 80s gives a valid sequence.
        qsizetype subpart = 1;
        for (qsizetype k = 2; k < length && i + k <= bytes.size(); ++k) {
            const QByteArray probe = bytes.sliced(i, k).toByteArray() + QByteArray(length - k, '\x80');
            if (!QByteArrayView(probe).isValidUtf8()) {
                break;
            }
            subpart = k;
        }
        out += REPLACEMENT;
        i += subpart;
    }
    return out;
}

// U+FFFD spelled out in the input (EF BF BD): always a well-formed sequence of its own, since EF
// cannot continue another sequence.
qsizetype spelled_replacements(QByteArrayView bytes)
{
    qsizetype count = 0;
    for (qsizetype at = bytes.indexOf("\xEF\xBF\xBD"); at >= 0; at = bytes.indexOf("\xEF\xBF\xBD", at + 3)) {
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString decoded = decode_utf8_lossy(bytes);
    const QString text = unify_line_breaks(decoded);

    FUZZ_CHECK(!text.contains(u'\r'));
    FUZZ_CHECK(text == reference_unify(decoded));

    // The decoder never makes a lone surrogate, so its text encodes and decodes back to itself.
    const QByteArray encoded = decoded.toUtf8();
    FUZZ_CHECK(decode_utf8_lossy(encoded) == decoded);

    const bool valid = QByteArrayView(bytes).isValidUtf8();
    if (valid) {
        const QString bom = bytes.startsWith("\xEF\xBB\xBF") ? QStringLiteral("\uFEFF") : QString();
        FUZZ_CHECK(text == reference_unify(bom + QString::fromUtf8(bytes)));
        FUZZ_CHECK(encoded == bytes);
    }

    // Each U+FFFD the decoder made stands for 1 to 3 malformed bytes (a maximal subpart is at most
    // 3 bytes long), and the rest of the input came through: its length is what remains of the
    // re-encoded text once each made U+FFFD (3 bytes in UTF-8) is taken out.
    const qsizetype made = decoded.count(REPLACEMENT) - spelled_replacements(bytes);
    const qsizetype malformed = bytes.size() - (encoded.size() - 3 * made);
    FUZZ_CHECK(made >= 0);
    FUZZ_CHECK(made <= malformed && malformed <= 3 * made);
    FUZZ_CHECK((malformed == 0) == valid);

    FUZZ_CHECK(decoded == reference_decode(bytes));
    return 0;
}
