// The document decoder against the toolkit's own UTF-8 decoder, on text in memory.
#include "cases.h"
#include "documents/text/text_codec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

constexpr qsizetype INPUT_SIZE = 50 * 1000 * 1000;
constexpr int RUNS = 5;

// A log of ASCII lines, every other one with accented letters, CJK, a dash and an emoji.
QByteArray log_text(bool multibyte)
{
    const QByteArray ascii_line =
        "2024-05-01 12:00:00.123 INFO  [worker-3] request id=7f3a9c served in 12 ms, "
        "status 200, bytes 5120\n";
    const QByteArray mixed_line =
        "2024-05-01 12:00:00.123 INFO  caf\xC3\xA9 na\xC3\xAFve \xE6\x96\x87\xE5\xAD\x97 "
        "\xE2\x80\x94 \xF0\x9F\x98\x80 r\xC3\xA9sum\xC3\xA9 id=7f3a9c status 200\n";
    QByteArray out;
    out.reserve(INPUT_SIZE + 200);
    for (int i = 0; out.size() < INPUT_SIZE; ++i) {
        out += multibyte && i % 2 ? mixed_line : ascii_line;
    }
    return out;
}

// Best of RUNS timings of `work`, in milliseconds.
double best_ms(const std::function<void()> &work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int run_decode_case()
{
    const QByteArray valid = log_text(true);
    // A stray Latin-1 byte about every 5 MB sends the decoder down its careful path.
    QByteArray few_bad = valid;
    for (qsizetype at = 1000; at < few_bad.size(); at += 5 * 1000 * 1000) {
        few_bad[at] = '\xE9';
    }
    // Latin-1 text: every "e" an E9 byte, about 6 % of the bytes malformed.
    QByteArray latin1 = log_text(false);
    latin1.replace('e', '\xE9');

    qsizetype sink = 0; // keeps the results alive
    const struct
    {
        const char *key;
        const char *fromutf8_key;
        const QByteArray &input;
    } inputs[] = {
        { "decode_valid_ms", "decode_valid_fromutf8_ms", valid },
        { "decode_few_bad_ms", "decode_few_bad_fromutf8_ms", few_bad },
        { "decode_latin1_ms", "decode_latin1_fromutf8_ms", latin1 },
    };
    for (const auto &input : inputs) {
        print_figure(input.key, best_ms([&] { sink += decode_utf8_lossy(input.input).size(); }));
        print_figure(input.fromutf8_key, best_ms([&] { sink += QString::fromUtf8(input.input).size(); }));
    }
    return sink > 0 ? 0 : 1;
}
