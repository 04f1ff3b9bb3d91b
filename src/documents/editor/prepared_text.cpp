#include "documents/editor/prepared_text.h"

#include "documents/editor/disposal.h"

#include <QElapsedTimer>
#include <QTextDocument>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Characters read at once, and the time a turn reads for at most.
constexpr qsizetype SLICE = qsizetype(1) << 16;
constexpr qint64 TURN_MS = 4;

} // namespace

PreparedText::PreparedText(const QTextDocument *document, int from, int to, QObject *parent)
    : QObject(parent)
    , document(document)
    , reader(document, from, to)
    , expected(to - from)
    , timer(new QTimer(this))
{
    connect(document, &QTextDocument::contentsChanged, this, &PreparedText::stop);
    connect(timer, &QTimer::timeout, this, &PreparedText::step);
    timer->start(0);
}

void PreparedText::step()
{
    if (!document) {
        stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        bool more = true;
        while (more && clock.elapsed() < TURN_MS) {
            QString part;
            more = reader.read(part, SLICE);
            append(part);
        }
        if (!more) {
            made.squeeze();
            made_all = true;
            timer->stop();
        }
    } catch (const std::bad_alloc &) {
        // Without it, the text is made when asked for, as ever.
        stop();
    }
}

void PreparedText::append(QStringView part)
{
    // Encoded straight into the room made for it, at first about what most text takes (a byte a
    // character). The room grows only through reserve(), which has the memory allocator enlarge the
    // block in place: appending past its end would move all of it to a new block instead, at once
    // (30 ms at 64 MB).
    QByteArray bytes = std::exchange(made, QByteArray());
    const qsizetype room = encoder.requiredSpace(part.size());
    if (bytes.capacity() - bytes.size() < room) {
        bytes.reserve(std::max({ 2 * bytes.capacity(), bytes.size() + room, expected }));
    }
    const qsizetype at = bytes.size();
    bytes.resize(at + room);
    const char *end = encoder.appendToBuffer(bytes.data() + at, part);
    bytes.resize(end - bytes.constData());
    made = std::move(bytes);
}

void PreparedText::stop()
{
    timer->stop();
    made_all = false;
    dispose_of(std::exchange(made, QByteArray()));
}
