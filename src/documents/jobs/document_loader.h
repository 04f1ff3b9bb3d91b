#pragma once

#include "documents/files/system_file.h"
#include "documents/jobs/tab_job.h"
#include "documents/text/text_codec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QTextDocument;
class SegmentWriter;

// What an open reads at most: the editor counts positions in its text with an int.
constexpr qint64 MAX_DOCUMENT_BYTES = qint64(2047) * 1024 * 1024;

// Reads one document into an editor a slice of time at a time, so that the event loop runs between
// slices: the window repaints and answers input, the document's first page shows while the rest comes
// in. Its owner calls step() until it returns false.
//
// It fills the document the editor shows, a new and empty one beside the document shown before, which
// its owner shows again should the open not succeed (no copy of the old text is made). While it lives
// the document keeps no undo history, and its layout tells nobody of the pieces that go in: the
// editor's tab holds the editor for filling meanwhile (see PlainEditor::hold()). Whatever ends it
// (success, failure, cancel, an exception, the editor's tab closing), its destruction gives the
// document its undo back; unless commit() was called, what was read of the file stays in it, for its
// owner to let go.
class DocumentLoader : public TabJob
{
public:
    // `file` is open at offset 0; `piece_size` bytes are read at a time into the editor's document,
    // which is empty. The document may take
    // `memory_budget` bytes of memory at most (-1: no limit known); it is expected to take
    // `expected_memory`, which other jobs leave to it until it is in (see memory_budget.h).
    DocumentLoader(QPlainTextEdit *editor, OpenedFile file, QString path, qint64 piece_size,
        qint64 memory_budget, qint64 expected_memory);
    ~DocumentLoader() override;

    Kind kind() const override { return Kind::Open; }

    // Reads and puts text into the editor for about `budget_ms` milliseconds (always at least one
    // piece or a few lines). True while there is more to do; false once the whole file is in or the
    // load failed (error() then says why).
    bool step(qint64 budget_ms) override;

    // Why the load failed; null while it has not.
    QString error() const override { return failure; }
    // Bytes read so far, and the size the file had when it was opened (0 for a file that reports no
    // size, such as a pseudo-file; less than `done` for a file that grew meanwhile).
    qint64 done() const override { return bytes_read; }
    qint64 total() const override { return opened.size; }
    // The file as it was read: once the whole file is in, as it was at its end (its size the bytes
    // read, should more have come since); before, as it was when it was opened.
    const FileStamp &stamp() const { return read_stamp; }
    // Bytes that were not UTF-8 and show as U+FFFD.
    qint64 malformed_bytes() const { return decoder.malformed_bytes(); }

    // The load succeeded: the editor keeps its new text when this goes.
    void commit() override { committed = true; }

    // Before the first text goes in, `ready` is asked about it at every step until it agrees (once the
    // fonts it needs are loaded, say); the reading waits meanwhile.
    void wait_before_first_text(std::function<bool(QStringView text)> ready)
    {
        first_text_ready = std::move(ready);
    }

    // What it still expects to take is what it was expected to, less what the document takes so far.
    void renew_claim() override;

private:
    // Each gives false when the load cannot go on (with `failure` set) or is over.
    // Reads and puts text in until the time is up.
    bool read_and_put(qint64 budget_ms, QElapsedTimer clock);
    // Puts the next few lines of `lines` into the editor.
    bool put_lines();
    // Reads and decodes the next piece of the file.
    bool read_piece();
    // At the end of the file: checks that it was one file, read whole.
    bool finish_reading();
    bool check_memory();
    // What the document takes so far, the text waiting to go in included.
    qint64 memory_used() const;
    bool fail(QString reason);

    QPlainTextEdit *editor;
    // Puts the text in at the end of the document, a long line in segments.
    std::unique_ptr<SegmentWriter> end;
    OpenedFile opened;
    QString path;
    std::vector<char> piece;
    PieceDecoder decoder;

    // Decoded text of whole lines not yet in the editor, from `lines_from` on.
    QString lines;
    qsizetype lines_from = 0;
    // The text after the last line break read so far. It goes in with the rest of its line, or, once it
    // is longer than a few segments, as it comes: a long line goes in segment by segment.
    QString line_start;

    qint64 bytes_read = 0;
    qint64 characters = 0; // in the editor so far
    qint64 line_count = 0;
    qint64 longest_line = 0; // in the editor so far, in characters
    qint64 memory_budget = -1;
    qint64 expected_memory = 0;
    bool at_end = false;
    FileStamp read_stamp;
    QString failure;
    bool committed = false;
    std::function<bool(QStringView)> first_text_ready;

    QTextDocument *document = nullptr;
    bool previous_undo = true;
};

// The text of `document` exactly as typed or loaded, lines joined by LF. (toPlainText() turns no-break
// spaces into spaces and U+2028 into LF; the raw text keeps every character and separates lines with
// U+2029.)
QString document_text(const QTextDocument &document);

// What an editor holds a document in, in bytes, for `characters` of text in `lines` lines whose
// longest has `longest_line` characters: the text, a block per line, and what laying out the longest
// line takes at its peak (a line is laid out whole when it shows). Each count is at most
// MAX_DOCUMENT_BYTES.
qint64 document_memory(qint64 characters, qint64 lines, qint64 longest_line);

// "2.0 GB" and "2.5 GB", with as many digits as it takes for two different sizes to read differently.
QString data_size(qint64 bytes, qint64 other);
