#pragma once

#include "documents/file_io.h"
#include "settings/app_state.h"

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

    // Reads the document at `path` into the editor. On failure nothing in the tab changes.
    IoResult load_file(const QString &path);
    // Writes the editor's text to `path`. On failure the path and the modified flag stay.
    IoResult save_to(const QString &path);

    AppState &state;
    std::optional<QString> path;
    QPlainTextEdit *editor;

Q_SIGNALS:
    void changed();
};
