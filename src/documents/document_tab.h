#pragma once

#include "documents/file_io.h"
#include "documents/system_file.h"
#include "settings/app_state.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QWidget>

#include <memory>
#include <optional>

class DocumentLoader;
class QTimer;

// One page of the editor: a plain-text editor and the path of the document it shows.
class DocumentTab : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentTab(AppState &state, QWidget *parent = nullptr);
    ~DocumentTab() override;

    void apply_font();
    void apply_word_wrap(bool enabled);

    bool is_dirty() const;
    QString title() const;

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
    // Writes the editor's text to `path`. On failure the path and the modified flag stay.
    IoResult save_to(const QString &path);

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
    // The reader tried to change the document while it opens (typing, deleting); nothing changed.
    void edit_refused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run_load_step();
    void end_load(const IoResult &result);

    std::unique_ptr<DocumentLoader> loader;
    QTimer *load_timer;
    QString load_path;
    QElapsedTimer load_clock;
    QElapsedTimer since_progress;
};
