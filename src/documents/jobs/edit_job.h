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

// Replaces the text between `from` and `to` of a document by `text`, a few milliseconds at a time, by
// writing a new document: the text before `from`, then `text`, then the text after `to`. The old
// document is only read, and stays as it was: the new one takes its place when the job is done (and
// the old one comes back for Undo), so that neither the edit nor its Undo and Redo ever change a
// large document in one call. Long lines go into the new document in segments (see line_segments.h).
// Destroyed before commit(), it deletes the new document (see dispose_of()).
class EditJob : public TabJob
{
public:
    // `target` is empty, made for the old document's editor (its layout, font and options); the job
    // owns it until result() is taken.
    EditJob(const QTextDocument *source, QTextDocument *target, int from, int to, QString text);
    ~EditJob() override;

    Kind kind() const override { return Kind::Edit; }
    bool step(qint64 budget_ms) override;
    QString error() const override { return failure; }
    // Characters of the new document written so far, and in all.
    qint64 done() const override { return written; }
    qint64 total() const override { return length; }
    void commit() override { committed = true; }

    // After commit(): the new document, now the caller's, and where its cursor goes (after the new
    // text, as after a paste or typing).
    QTextDocument *take_result();
    int cursor_position() const { return cursor_after; }

private:
    // Copies the next slice of the old document's text between `copy_from` and `copy_to`, or of `text`.
    bool put_next();

    QPointer<const QTextDocument> source;
    QTextDocument *target;
    std::unique_ptr<SegmentWriter> end;
    const int from;
    const int to;
    const QString text;
    const qint64 length;
    // What comes next: 0 the text before `from`, 1 `text`, 2 the text after `to`, 3 done.
    int stage = 0;
    int position = 0; // in the old document, within the stage
    // Reads the old document's text while a stage copies it.
    std::optional<TextReader> reader;
    qsizetype text_at = 0; // in `text`
    qint64 written = 0;
    int cursor_after = 0;
    QString failure;
    bool committed = false;
};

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
