#pragma once

#include "documents/text/line_segments.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringEncoder>
#include <QTimer>

class QTextDocument;

// The UTF-8 of a document's text between two positions, as joined_text() gives it, read a slice at a
// time from the event loop (a few milliseconds a turn), so that it is there before another program
// asks for it: made when asked for, the text of a large selection would hold the window up for as long
// as it takes to read it. It stops for good, and lets its text go, once the document changes or goes.
class PreparedText : public QObject
{
    Q_OBJECT

public:
    PreparedText(const QTextDocument *document, int from, int to, QObject *parent);

    // Whether all of it is made, from the document as it still is.
    bool ready() const { return made_all && document; }
    QByteArray bytes() const { return made; }
    // Stops for good, its text let go as dispose_of() lets it.
    void stop();

private:
    void step();
    // Appends the UTF-8 of `part`.
    void append(QStringView part);

    QPointer<const QTextDocument> document;
    TextReader reader;
    QStringEncoder encoder { QStringEncoder::Utf8 };
    QByteArray made;
    const qsizetype expected;
    QTimer *timer;
    bool made_all = false;
};
