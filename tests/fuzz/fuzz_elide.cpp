// Fuzz target: elide_middle. The first byte gives the limit (-8 to 247), the rest is the text as
// UTF-16 units, lone surrogates included. A text that fits comes back unchanged; a longer one
// comes back as exactly `limit` code points (3 at least: "..." itself), its first max_len / 2 - 2
// and its last code points around "...", never with a surrogate pair cut in half.
#include "chrome/elide.h"
#include "fuzz/fuzz_check.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The text cut into code points: a high surrogate followed by a low one is one code point, any
// other unit (a lone surrogate too) is one of its own.
QList<QStringView> code_points(QStringView text)
{
    QList<QStringView> points;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        points.append(text.mid(i, length));
        i += length;
    }
    return points;
}

QString joined(const QList<QStringView> &points)
{
    QString out;
    for (const QStringView point : points) {
        out += point;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const int max_len = static_cast<int>(data[0]) - 8;
    QString path;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        path.append(QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8))));
    }

    const QString result = elide_middle(path, max_len);
    const QList<QStringView> points = code_points(path);
    if (points.size() <= max_len) {
        FUZZ_CHECK(result == path);
        return 0;
    }
    const qsizetype limit = std::max(max_len, 3);
    FUZZ_CHECK(code_points(result).size() == limit);
    const qsizetype head = std::max(0, max_len / 2 - 2);
    const qsizetype tail = limit - head - 3;
    FUZZ_CHECK(result == joined(points.first(head)) + QStringLiteral("...") + joined(points.last(tail)));
    return 0;
}
