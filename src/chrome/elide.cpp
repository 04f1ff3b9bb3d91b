/*
 * Shortens text by code points while QString indexes UTF-16 units, so the helpers convert between
 * the two and a surrogate pair is never cut in half.
 */
#include "chrome/elide.h"

#include <QStringView>

#include <algorithm>

namespace {

// UTF-16 index where code point number `n` of `text` starts (text.size() past the end).
qsizetype code_point_offset(QStringView text, qsizetype n)
{
    qsizetype i = 0;
    for (; n > 0 && i < text.size(); --n) {
        // An unpaired surrogate counts as one, here and in code_point_count(), so the two agree.
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    }
    return i;
}

qsizetype code_point_count(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++count) {
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    }
    return count;
}

} // namespace

QString elide_middle(const QString &path, int max_len)
{
    const qsizetype points = code_point_count(path);
    if (points <= max_len) {
        return path;
    }
    // With max_len 20, head is 8 and tail is 9, which with the dots makes 20. With max_len 2 both
    // are 0.
    const qsizetype head = std::max(0, max_len / 2 - 2);
    const qsizetype tail = std::max<qsizetype>(0, max_len - head - 3);
    const qsizetype head_end = code_point_offset(path, head);
    const qsizetype tail_start = code_point_offset(path, points - tail);
    return path.left(head_end) + QStringLiteral("...") + path.mid(tail_start);
}
