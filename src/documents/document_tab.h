#pragma once

#include "documents/editor/edit_history.h"
#include "documents/files/file_io.h"
#include "documents/files/system_file.h"
#include "documents/jobs/tab_job.h"
#include "settings/app_state.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CopyJob;
class DocumentLoader;
class EditJob;
class HistoryJob;
class Job;
class PlainEditor;
class QTextDocument;
class SaveJob;
struct JobResult;

// One page of the editor: a plain-text editor and the path of the document it shows.
class DocumentTab : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentTab(AppState &state, QWidget *parent = nullptr);
    ~DocumentTab() override;

    void apply_font();
    void apply_word_wrap(bool enabled);

    // Unsaved changes: the document's own, or one a job is making (see is_changing()).
    bool is_dirty() const;
    QString title() const;
    // The last component of `path`, or "Untitled".
    QString name() const;
    // The file the tab shows: the one it opens while an open runs, else `path`.
    std::optional<QString> file_shown() const;

    // The editor's text exactly as typed or loaded, lines joined by LF. (toPlainText() turns
    // no-break spaces into spaces and U+2028 into LF, which would change characters on save.)
    QString text() const;

    // Starts reading the document at `path` into the editor. It comes in over many turns of the event
    // loop, a few milliseconds of work each, so the window stays usable meanwhile; the text shows from
    // its first piece, and the editor is read-only until it is all in. `load_progress` reports how far
    // it got, and `load_finished` how it ended, once. A file that cannot be opened or is too large is
    // reported before anything in the tab changes, before load_file() returns. On success the text,
    // the path and the modified flag are the document's, and `changed` is emitted; on failure or
    // cancel the tab is as it was before.
    void load_file(const QString &path);
    // Ends a running load at once, as a failed one without a message.
    void cancel_load();
    bool is_loading() const;
    // While a load runs: the file it reads, and how long it has run.
    QString loading_path() const;
    qint64 load_elapsed_ms() const;
    // While a load runs: bytes read, and the size the file had when it was opened (0 when the file
    // reports none, as pseudo-files do).
    qint64 load_done() const;
    qint64 load_total() const;
    // Writes the editor's text to `path`, here and now. On failure the path and the modified flag stay.
    IoResult save_to(const QString &path);
    // Starts writing the editor's text to `path`: a document of `save_in_steps_from` characters or
    // more as a job, in steps (the document read-only meanwhile), a smaller one at once.
    // `save_finished` tells how it ended, also when it ended before this returned.
    void start_save(const QString &path);
    bool is_saving() const;
    int save_in_steps_from = 1 << 22;

    // Long work on the document (an open, a big edit) runs as a job of the tab, a few milliseconds at a
    // time; one at a time. While one runs, the document can be read, not changed.
    bool is_busy() const;
    // What the status bar says of it ("Opening notes.txt…", "Editing notes.txt…").
    QString busy_text() const;
    // How long it has run, and how far it came of how much (0: cannot tell).
    qint64 job_elapsed_ms() const;
    qint64 job_done() const;
    qint64 job_total() const;
    // Ends the job at once: an open as a failed one without a message, an edit with the document as
    // it was before it.
    void cancel_job();
    // The job under way, unless it is an open, runs to its end now (a cut's deletion after its copy);
    // the caller waits for it. True when it succeeded, or when there was none.
    bool finish_job();
    // A save or a copy under way runs to its end now: each takes a fraction of a second, and ends the
    // same whatever the window does next. An edit and an open go on.
    void finish_quick_jobs();
    // The window closes, agreed: a save under way ends whole, a document still opening is not
    // opened, an edit answered No is not made.
    void end_jobs_for_close();
    // A job runs that is to change the document (a big edit or paste, a cut): until it is made or
    // ended, it counts as an unsaved change.
    bool is_changing() const;

    // The editing commands. An edit of many characters at once (a paste, or deleting, cutting or typing
    // over a large selection) runs as a job that changes the document in place a slice at a time, and
    // Undo and Redo of it run as a job too, so that none of them changes a large document in one call
    // and each costs what it changes.
    void undo();
    void redo();
    // Whether Undo and Redo have something to do (also across big edits).
    bool can_undo() const;
    bool can_redo() const;
    // The characters that the big edits Undo and Redo can reach removed and put in (see EditHistory).
    qint64 history_characters() const { return history->held_characters(); }
    void cut();
    void copy();
    void paste();
    // Starts replacing the text between `from` and `to` by `text` as a job; false when it cannot
    // start (another job runs, or there is not enough memory; `edit_refused` or a message says so).
    bool start_edit(int from, int to, const QString &text);
    // Starts copying the selection to the clipboard as a job when it is big, and deleting it after
    // that when `cut`; false when it is not big.
    bool start_copy(bool cut);
    PlainEditor *plain_editor() const;

    // True when a regular file is at `path` that is not the file this tab last read or wrote: another
    // program changed or replaced it since, or the file could not be looked at after that read or
    // write, so that nothing shows it is the same. False for a new document and for a file that is gone.
    bool changed_on_disk() const;

    AppState &state;
    std::optional<QString> path;
    QPlainTextEdit *editor;
    // The file at `path` as this tab last read or wrote it; nothing for a new document.
    FileStamp file_stamp;
    // How many bytes of the file last read were not UTF-8, and show as U+FFFD.
    qint64 malformed_bytes = 0;
    // Bytes read from the file at a time while a document opens.
    qint64 piece_size = qint64(64) * 1024;

Q_SIGNALS:
    void changed();
    // `done` of `total` bytes are read, a few times a second while a load runs.
    void load_progress(qint64 done, qint64 total);
    // The load that load_file() started is over: `result` says whether it failed or was cancelled.
    void load_finished(const IoResult &result);
    // The reader tried to change the document while a job runs (typing, deleting); nothing changed.
    void edit_refused();
    // A job made progress, started or ended: its progress shown is to be renewed.
    void job_progress();
    // A big edit could not be made: `message` says why.
    void edit_failed(const QString &message);
    // The save that start_save() started is over: `result` says whether it failed or was cancelled.
    void save_finished(const IoResult &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Starts `work` as the tab's job, its first step now or on the next turn of the event loop;
    // `handle_end` hears how it ended, once, with the work still there to read.
    void start_job(
        std::unique_ptr<TabJob> work, bool at_once, const std::function<void(const JobResult &)> &handle_end);
    bool job_is(TabJob::Kind kind) const;
    // While a job runs, the document is not to change: says so (`edit_refused`) and gives true.
    bool refused_while_busy();
    // The job is over: its work goes and the editor is free again; its progress hears of it first.
    void drop_job();
    // Each kind of job's end, in one place: what it made is taken, then it goes.
    void end_load(const JobResult &ended, DocumentLoader *loading);
    void end_edit(const JobResult &ended, EditJob *edit);
    void end_history(const JobResult &ended, HistoryJob *stepping, bool undoing, int position);
    // Undo or Redo of a big edit, as a job.
    void start_history(const EditHistory::Step &step, bool undoing);
    // Takes the document's history back to `steps`, after a job that changed it stopped half-way: here
    // and now when that is cheap (`at_once`), else as a job that cannot stop half-way; then the cursor
    // is where it was before that job. `drop_redo`: what Redo could make again goes too (what the job
    // did, which no one asked for).
    void take_back(int steps, bool at_once, bool drop_redo);
    // Where the cursor is before a job that edits, and where it goes after one.
    void remember_cursor();
    void place_cursor(int anchor, int position);
    void end_copy(const JobResult &ended, CopyJob *copy);
    void end_save(const JobResult &ended, SaveJob *saving);
    // The document is now what `file_path` holds, as `written` shows it.
    void record_save(const QString &file_path, const FileStamp &written);
    // Shows the document shown before the open again; the one it filled goes apart.
    void show_previous_document();
    // The open under way, if that is the job.
    DocumentLoader *loader() const;

    std::unique_ptr<Job> job;
    // The file an open under way reads, and the document shown before it, which comes back should it
    // not succeed.
    QString load_path;
    QTextDocument *shown_before = nullptr;

    // The big edits, with their Undo and Redo.
    std::unique_ptr<EditHistory> history;
    // The edit that runs, as its Undo will take it back.
    EditHistory::Step edit_step;
    // The cursor before the job that edits.
    int cursor_anchor_before = 0;
    int cursor_position_before = 0;
    // The copy that runs is a Cut's: its text goes once it is on the clipboard.
    bool cutting = false;
    // The window closes, agreed: nothing more changes the document.
    bool closing = false;
    // Whether the last job to end succeeded.
    bool last_job_done = true;
};
