#pragma once

#include "settings/app_state.h"

#include <QMainWindow>

class DocumentTab;
class JobProgress;
struct IoResult;
class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QSessionManager;
class QStackedWidget;
class QTabWidget;
class StartPage;

// The editor's one window: a start page and a page of document tabs, with menus and a status bar.
// Top-level, created without a parent in main(): its constructor takes no arguments.
class MainWindow : public QMainWindow // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

public:
    MainWindow();

    // ---- frame (src/app/mainwindow.cpp) ----
    void show_start();
    void show_editor();
    DocumentTab *current_tab() const;
    void new_tab();
    void refresh_tab_title();
    void on_start_new_file();
    void on_start_open_folder();

    AppState state;
    QTabWidget *tabs = nullptr;
    StartPage *start_page = nullptr;
    QStackedWidget *stack = nullptr;

    // ---- recent files (src/documents/mainwindow_recent.cpp) ----
    void _add_recent(const QString &path);
    void _rebuild_recent_menu();
    void _open_recent(const QString &path);
    void _clear_recent();

    // ---- open and save (src/documents/mainwindow_files.cpp) ----
    void open_file();
    void save_current();
    void save_current_as();
    bool _save_tab(DocumentTab *tab);

    // ---- closing (src/documents/mainwindow_close.cpp) ----
    void close_tab(int index);

    // ---- status bar (src/chrome/mainwindow_statusbar.cpp) ----
    void _build_status_bar();
    void update_status_bar();

    QLabel *lbl_file = nullptr;
    QLabel *lbl_pos = nullptr;
    QLabel *lbl_dirty = nullptr;
    // The progress of the current tab's job, with its "Cancel" button.
    JobProgress *job_progress = nullptr;

    // ---- menus (src/chrome/mainwindow_menus.cpp) ----
    void _build_actions();
    void _build_menus();
    void _about();

    QAction *act_new = nullptr;
    QAction *act_open = nullptr;
    QAction *act_save = nullptr;
    QAction *act_save_as = nullptr;
    QAction *act_quit = nullptr;
    QAction *act_about = nullptr;
    QMenu *menu_recent = nullptr;

    // ---- theme (src/chrome/theme.cpp) ----
    void apply_theme();

protected:
    // ---- closing (src/documents/mainwindow_close.cpp) ----
    void closeEvent(QCloseEvent *event) override;

private:
    // ---- frame ----
    // Sets the text of `tab`'s own tab, current or not.
    void _set_tab_text(DocumentTab *tab);

    // ---- status bar ----
    // Shows the current tab's job in progress, if any and if the editor page shows.
    void _show_job_progress();
    // Says in the status bar that `tab` cannot be changed or saved while its job runs.
    void _say_busy(const DocumentTab *tab);

    // ---- documents: shared by the file commands ----
    // Asks "Save changes to …?" about `tab`; gives Yes, No or Cancel.
    int _ask_unsaved(DocumentTab *tab);
    // Shows the save chooser; empty when cancelled.
    QString _choose_save_path();
    // Writes `tab` to `path` and records it as recent; shows "Save failed" on failure.
    bool _write_tab(DocumentTab *tab, const QString &path);
    // The same, a big document in steps: the window goes on meanwhile.
    void _start_write(DocumentTab *tab, const QString &path);
    // After a save: records `path` as recent, or shows "Save failed"; true when it was written.
    bool _write_finished(const QString &path, const IoResult &result);
    // Starts opening `path` in a new tab (after show_editor); when it is in, it is recorded as recent
    // if `remember`, and a failure shows "Open failed".
    void _open_in_new_tab(const QString &path, bool remember);
    void _open_finished(DocumentTab *tab, const QString &path, bool remember, const IoResult &result);
    // After a successful open: tells in the status bar how many bytes were not UTF-8, if any.
    void _report_lossy_open(const DocumentTab *tab);
    // Before `tab` is written over its own file: asks whether to save over a file that another
    // program changed or replaced since; true to go on.
    bool _may_save_over(DocumentTab *tab);
    // Asks whether to save over `path`, which another program changed or replaced; true for Save.
    bool _ask_save_over(const QString &path);

    // ---- closing (src/documents/mainwindow_close.cpp) ----
    // Asks about every tab with unsaved changes in turn, each made current, and saves where told;
    // false as soon as one answer is Cancel or a chosen save does not happen.
    bool _ask_about_unsaved_tabs();
    // The session is ending (logout, shutdown) or saved at a checkpoint: asks as closing the window
    // does, when the session manager lets the program ask, and cancels the end on Cancel; writes the
    // settings file. While a question is open it asks nothing and cancels the end.
    void _end_session(QSessionManager &manager);
    // Connects the session's end, and watches the program's events for the session manager's quit
    // and for the user's input.
    void _watch_session_end();

    // ---- closing (src/documents/mainwindow_close.cpp) ----
    // The session is ending and its question round is over (or the session manager allowed none):
    // the close that the session manager's quit then brings asks nothing again. Any other close asks
    // as usual and ends this, as do any input and any change in a tab.
    bool session_answered = false;
    // The session manager's quit is being delivered: the close it brings is the session's own.
    bool session_quitting = false;
    // How many questions about unsaved changes are open, with the saves they lead to.
    int questions_open = 0;
    // Counts a question as open for its lifetime.
    struct Asking
    {
        explicit Asking(MainWindow &window);
        ~Asking();
        Asking(const Asking &) = delete;
        Asking &operator=(const Asking &) = delete;
        MainWindow &window;
    };
};
