#include "documents.h"

#include <QFile>

#include <array>
#include <cstdint>

namespace {

// A small generator with a fixed seed: every run writes the same documents.
class Words
{
public:
    // The next word, UTF-8; a few of every hundred hold characters beyond ASCII.
    QByteArray next()
    {
        static constexpr std::array<const char *, 16> plain = { "request", "served", "status", "worker",
            "cache", "miss", "latency", "user", "session", "payload", "retry", "commit", "index", "queue",
            "timeout", "ok" };
        static constexpr std::array<const char *, 8> rich = { "caf\xC3\xA9", "na\xC3\xAFve",
            "Gr\xC3\xBC\xC3\x9F"
            "e",
            "\xE6\x96\x87\xE5\xAD\x97", "\xE2\x80\x94", "10\xC2\xA0km", "\xF0\x9F\x98\x80",
            "r\xC3\xA9sum\xC3\xA9" };
        const std::uint32_t r = step();
        if (r % 100 < 6) {
            return rich[(r / 100) % rich.size()];
        }
        if (r % 100 < 20) {
            return QByteArray::number((r / 100) % 100000);
        }
        return plain[(r / 100) % plain.size()];
    }

    // A number in [low, high].
    int between(int low, int high) { return low + int(step() % std::uint32_t(high - low + 1)); }

private:
    std::uint32_t step()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

    std::uint32_t state = 20240501u;
};

// Characters (code points) in `utf8`.
int characters(const QByteArray &utf8)
{
    int count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

// One line of `length` characters or a few less, without its ending.
QByteArray line(Words &words, int length)
{
    QByteArray out = "2024-05-01 12:00:00 INFO ";
    int used = characters(out);
    for (;;) {
        const QByteArray word = words.next();
        const int size = characters(word);
        if (used + 1 + size > length) {
            break;
        }
        out += word;
        out += ' ';
        used += size + 1;
    }
    while (used < length) {
        out += 'x';
        ++used;
    }
    return out;
}

} // namespace

QByteArray document_lines(qsizetype bytes, const QByteArray &line_end)
{
    Words words;
    QByteArray out;
    out.reserve(bytes + bytes / 30 + 200);
    // Sized by LF lines, so that the CR LF variant holds the same lines.
    qsizetype lf_size = 0;
    while (lf_size < bytes) {
        const QByteArray text = line(words, words.between(60, 100));
        out += text;
        out += line_end;
        lf_size += text.size() + 1;
    }
    return out;
}

QByteArray document_single_line(qsizetype bytes)
{
    Words words;
    QByteArray out;
    out.reserve(bytes + 100);
    while (out.size() < bytes) {
        out += words.next();
        out += ' ';
    }
    return out;
}

bool write_document(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}
