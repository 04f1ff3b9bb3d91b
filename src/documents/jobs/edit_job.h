#pragma once

#include "documents/jobs/tab_job.h"
#include "documents/text/line_segments.h"

#include <QPointer>
#include <QString>
#include <QTextCursor>

#include <memory>
#include <optional>

class QTextDocument;
class SegmentWriter;
class TextSnapshot;

// Replaces the text between `from` and `to` of a document by `text`, in place, a few milliseconds at a
// time: it removes the old text a slice at a time, then puts the new text in a slice at a time, so that
// it costs what it changes, not what the document holds. Each slice is a step of the document's undo
// history, which keeps what it removed and put in (see EditHistory). Long lines go in as segments, and a
// line that the edit joined into one far longer than a segment is cut again (see line_segments.h).
// Stopped before commit(), it leaves its steps for its owner to take back (see steps_before()).
class EditJob : public TabJob
{
public:
    EditJob(QTextDocument *document, int from, int to, QString text);
    ~EditJob() override;

    Kind kind() const override { return Kind::Edit; }
    bool step(qint64 budget_ms) override;
    QString error() const override { return failure; }
    // Characters removed and put in so far, and in all.
    qint64 done() const override { return removed + text_at; }
    qint64 total() const override { return qint64(to - from) + text.size(); }
    void commit() override { }

    // The document's undo steps before the edit began.
    int steps_before() const { return first_step; }
    // Where the cursor goes once it is done: after the new text, as after a paste or typing.
    int cursor_position() const { return after.position(); }

private:
    void remove_next();
    bool insert_next();
    // Cuts the block holding `position` into segments while it is far longer than one.
    void cut_long_block(int position);

    QPointer<QTextDocument> document;
    const int from;
    const int to;
    const QString text;
    const int first_step;
    int removed = 0; // characters of the old text
    qsizetype text_at = 0; // in `text`
    std::unique_ptr<SegmentWriter> writer;
    QTextCursor after;
    QString failure;
};

// Takes a document's undo history back or forward to `target` steps (see
// QTextDocument::availableUndoSteps()): the big edit that Undo takes back or Redo makes again, a
// slice at a time, or what a job stopped half-way did.
// Stopped before it is done, it leaves the steps it took for its owner to take back; once `reverting`
// (it takes back what a stopped job did), it cannot stop half-way.
class HistoryJob : public TabJob
{
public:
    HistoryJob(QTextDocument *document, int target, bool reverting = false);

    Kind kind() const override { return Kind::Edit; }
    bool finishes_when_cancelled() const override { return reverting; }
    bool step(qint64 budget_ms) override;
    QString error() const override { return failure; }
    qint64 done() const override;
    qint64 total() const override { return qAbs(target - first_step); }
    void commit() override { }

    int steps_before() const { return first_step; }
    // Where the document's own Undo or Redo left the cursor.
    int cursor_position() const { return cursor.position(); }

private:
    QPointer<QTextDocument> document;
    const int target;
    const int first_step;
    const bool reverting;
    QTextCursor cursor;
    QString failure;
};

// Takes a document's undo history back or forward to `target` steps here and now.
void step_history_to(QTextDocument *document, int target);

// Takes the text between `from` and `to` of a document as plain text (lines joined by LF, every
// other character as it is), for the clipboard: most of a document as a snapshot made apart (see
// TextSnapshot), less of it, or what the snapshot could not take, a slice at a time.
class CopyJob : public TabJob
{
public:
    CopyJob(const QTextDocument *source, int from, int to);
    ~CopyJob() override;

    Kind kind() const override { return Kind::Copy; }
    bool step(qint64 budget_ms) override;
    QString error() const override { return failure; }
    qint64 done() const override { return taken ? to - from : reader.position() - from; }
    qint64 total() const override { return to - from; }
    void commit() override { }

    QString take_text() { return std::move(text); }
    const QTextDocument *document() const { return source; }
    int start() const { return from; }
    int end() const { return to; }

private:
    QPointer<const QTextDocument> source;
    const int from;
    const int to;
    std::unique_ptr<TextSnapshot> snapshot;
    TextReader reader;
    QString text;
    bool taken = false; // all of it, from the snapshot
    QString failure;
};
