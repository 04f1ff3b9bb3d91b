// Fuzz target: PieceDecoder, a document read in pieces. The first byte says how many piece sizes
// follow (1 to 8), each size a byte (0 to 255, used in turn until the input ends); the rest is the
// document. Whatever the cuts, the pieces' texts joined, with finish() at the end, equal the
// one-shot unify_line_breaks(decode_utf8_lossy(bytes)), and no piece's text holds a CR.
#include "documents/text/text_codec.h"
#include "fuzz/fuzz_check.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::size_t count = data[0] % 8 + 1;
    if (size < 1 + count) {
        return 0;
    }
    const std::uint8_t *sizes = data + 1;
    const QByteArrayView bytes(data + 1 + count, static_cast<qsizetype>(size - 1 - count));

    PieceDecoder decoder;
    QString joined;
    qsizetype at = 0;
    for (std::size_t turn = 0; at < bytes.size(); ++turn) {
        const qsizetype length = std::min<qsizetype>(sizes[turn % count], bytes.size() - at);
        const QString text = decoder.decode(bytes.sliced(at, length));
        FUZZ_CHECK(!text.contains(u'\r'));
        joined += text;
        at += length;
        // Sizes of zero only: the input would never end.
        if (turn >= count && at == 0) {
            return 0;
        }
    }
    const QString rest = decoder.finish();
    FUZZ_CHECK(!rest.contains(u'\r'));
    joined += rest;

    FUZZ_CHECK(joined == unify_line_breaks(decode_utf8_lossy(bytes)));
    return 0;
}
