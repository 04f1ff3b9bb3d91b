#include "documents/editor/prepared_text.h"

#include <QElapsedTimer>
#include <QTextDocument>

#include <new>

namespace {

// Characters read at once, and the time a turn reads for at most.
constexpr qsizetype SLICE = qsizetype(1) << 16;
constexpr qint64 TURN_MS = 4;

} // namespace

PreparedText::PreparedText(const QTextDocument *document, int from, int to, QObject *parent)
    : QObject(parent)
    , document(document)
    , reader(document, from, to)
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
            made += encoder.encode(part);
        }
        if (!more) {
            made_all = true;
            timer->stop();
        }
    } catch (const std::bad_alloc &) {
        // Without it, the text is made when asked for, as ever.
        stop();
    }
}

void PreparedText::stop()
{
    timer->stop();
    made_all = false;
    made = QByteArray();
}
