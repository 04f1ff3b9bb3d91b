#pragma once

#include "documents/files/file_io.h"
#include "documents/jobs/tab_job.h"

#include <QString>

#include <memory>

class QTextDocument;
class EncodedText;

// Saves a tab's document to a file a few milliseconds at a time: encodes its text as UTF-8 a slice at a
// time and hands each piece to a FileSave as it comes, so that the whole text is never held twice over.
// The document must not change while the job lives; the job only reads it.
//
// Destroyed before the file changes, it leaves the file as it was and nothing beside it; once its new
// file took the old one's place, the file has the new text. A write in place cannot stop halfway: while
// one is under way can_stop() is false, and the job's destruction finishes it first.
class SaveJob : public TabJob
{
public:
    // Characters encoded at a time: small enough that a slice, its line breaks and its bytes stay in
    // the processor's cache (larger slices make the save slower).
    static constexpr int SLICE = 1 << 15;

    // Saves `document` to `path` (a symbolic link leads to its file) with its lines separated by
    // `separator`.
    SaveJob(const QTextDocument *document, QString path, QString separator, int slice = SLICE);
    ~SaveJob() override;

    Kind kind() const override { return Kind::Save; }
    // As TabJob::step(); a negative budget works until the end.
    bool step(qint64 budget_ms) override;
    // The failure "Could not save …"; null while there is none.
    QString error() const override;
    // Characters encoded and handed to the file, of the document's.
    qint64 done() const override;
    qint64 total() const override;
    // The file is saved once the job is done: there is nothing left to keep.
    void commit() override { }

    // Once the file is written over, or all of the text is written (what is left is to sync it and
    // give it the old one's name), it is finished instead of stopped: the file never holds a mix, and
    // the tab knows what it holds.
    bool finishes_when_cancelled() const override { return !can_stop() || done() >= total(); }
    // Whether the job may be destroyed now without a wait (see FileSave::can_stop()).
    bool can_stop() const { return save.can_stop(); }
    bool finished() const { return save.finished(); }
    QString path() const { return file_path; }
    // Once done, how it went (a success may carry a warning) and, after a success, the stamp of the file
    // as written.
    IoResult result() const { return save.result(); }
    const FileStamp &stamp() const { return save.stamp(); }

private:
    const QString file_path;
    // Before `save`, which takes its pieces from it and so goes first.
    std::unique_ptr<EncodedText> text;
    FileSave save;
};
