#pragma once

#include "documents/file_io.h"
#include "documents/system_file.h"
#include "settings/app_state.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QWidget>

#include <optional>

// One page of the editor: a plain-text editor and the path of the document it shows.
class DocumentTab : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentTab(AppState &state, QWidget *parent = nullptr);

    void apply_font();
    void apply_word_wrap(bool enabled);

    bool is_dirty() const;
    QString title() const;

    // The editor's text exactly as typed or loaded, lines joined by LF. (toPlainText() turns
    // no-break spaces into spaces and U+2028 into LF, which would change characters on save.)
    QString text() const;

    // Reads the document at `path` into the editor, in pieces: between pieces the event loop runs
    // (repaints, timers), `load_progress` reports how far it got, and `cancel_load()` ends it. The
    // text, the path and the modified flag change only when the whole document is in; `changed` is
    // emitted once, at the end. On failure or cancel the tab is as it was before.
    IoResult load_file(const QString &path);
    // Ends a running load_file() at its next piece, as a failed open.
    void cancel_load();
    bool is_loading() const;
    // Writes the editor's text to `path`. On failure the path and the modified flag stay.
    IoResult save_to(const QString &path);

    // True when a regular file is at `path` that is not the file this tab last read or wrote: another
    // program changed or replaced it since. False for a new document and for a file that is gone.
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
    // `done` of `total` bytes are read (and in the editor, but for the last line begun).
    void load_progress(qint64 done, qint64 total);

private:
    QString read_pieces(QFile &file, qint64 size, qint64 &malformed);

    bool loading = false;
    bool cancel_requested = false;
};
