// Throughput of decoding documents and the time to open a large one in a tab.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_BUILD_BENCH=ON -DQUILLO_BUILD_TESTS=OFF
//   cmake --build build-bench --target bench_decode && build-bench/bench/bench_decode

#include "documents/document_tab.h"
#include "documents/text_codec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>

namespace {

constexpr qsizetype TARGET_SIZE = 50 * 1000 * 1000;

// A log of mostly ASCII lines with accented letters, CJK and an emoji mixed in.
QByteArray log_text(bool multibyte)
{
    const QByteArray ascii_line =
        "2024-05-01 12:00:00.123 INFO  [worker-3] request id=7f3a9c served in 12 ms, "
        "status 200, bytes 5120\n";
    const QByteArray mixed_line =
        "2024-05-01 12:00:00.123 INFO  caf\xC3\xA9 na\xC3\xAFve \xE6\x96\x87\xE5\xAD\x97 "
        "\xE2\x80\x94 \xF0\x9F\x98\x80 r\xC3\xA9sum\xC3\xA9 id=7f3a9c status 200\n";
    QByteArray out;
    out.reserve(TARGET_SIZE + 200);
    for (int i = 0; out.size() < TARGET_SIZE; ++i) {
        out += multibyte && i % 2 ? mixed_line : ascii_line;
    }
    return out;
}

// The same text with a few malformed bytes (a stray Latin-1 byte about every 5 MB), which
// sends it down the decoder's careful path.
QByteArray with_malformed_bytes(QByteArray text)
{
    for (qsizetype at = 1000; at < text.size(); at += 5 * 1000 * 1000) {
        text[at] = '\xE9';
    }
    return text;
}

struct Timing
{
    double wall; // seconds, by the clock on the wall
    double cpu; // seconds of processor time: steadier on a machine shared with other work
};

// Best of `runs` timings of `work`.
Timing best_of(int runs, const std::function<void()> &work)
{
    Timing best { std::numeric_limits<double>::max(), std::numeric_limits<double>::max() };
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const std::clock_t cpu_start = std::clock();
        timer.start();
        work();
        best.wall = std::min(best.wall, double(timer.nsecsElapsed()) / 1e9);
        best.cpu = std::min(best.cpu, double(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    }
    return best;
}

void report(const char *what, qsizetype bytes, Timing time)
{
    const double mb = double(bytes) / 1e6;
    std::printf("%-46s %7.1f MB/s %7.0f ms   cpu: %7.1f MB/s %7.0f ms\n", what, mb / time.wall,
        time.wall * 1e3, mb / time.cpu, time.cpu * 1e3);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    constexpr int RUNS = 10;

    const QByteArray valid = log_text(true);
    const QByteArray malformed = with_malformed_bytes(valid);
    std::printf("input: %.1f MB of UTF-8 (ASCII with multibyte), best of %d runs\n",
        double(valid.size()) / 1e6, RUNS);

    qsizetype sink = 0; // keeps the results alive
    report("decode_utf8_lossy, valid", valid.size(),
        best_of(RUNS, [&] { sink += decode_utf8_lossy(valid).size(); }));
    report("QString::fromUtf8, valid", valid.size(),
        best_of(RUNS, [&] { sink += QString::fromUtf8(valid).size(); }));
    report("decode_utf8_lossy, a few malformed bytes", malformed.size(),
        best_of(RUNS, [&] { sink += decode_utf8_lossy(malformed).size(); }));
    report("QString::fromUtf8, a few malformed bytes", malformed.size(),
        best_of(RUNS, [&] { sink += QString::fromUtf8(malformed).size(); }));

    QByteArray latin1 = log_text(false);
    latin1.replace('e', '\xE9');
    report("decode_utf8_lossy, Latin-1, 6% of bytes bad", latin1.size(),
        best_of(RUNS, [&] { sink += decode_utf8_lossy(latin1).size(); }));
    report("QString::fromUtf8, Latin-1, 6% of bytes bad", latin1.size(),
        best_of(RUNS, [&] { sink += QString::fromUtf8(latin1).size(); }));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.log"));
    const QByteArray log = log_text(false);
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(log) != log.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    file.close();
    AppState state;
    report("DocumentTab::load_file, log file", log.size(), best_of(3, [&] {
        DocumentTab tab(state);
        if (!tab.load_file(path).ok) {
            std::fprintf(stderr, "load failed\n");
        }
        sink += tab.editor->blockCount();
    }));
    // The share of the editor itself in that time.
    const QString log_string = decode_utf8_lossy(log);
    report("  of which QPlainTextEdit::setPlainText", log.size(), best_of(3, [&] {
        QPlainTextEdit editor;
        editor.setPlainText(log_string);
        sink += editor.blockCount();
    }));
    return sink > 0 ? 0 : 1;
}
