// MainWindow: the recent-files list and its "Open Recent" menu.
#include "app/mainwindow.h"
#include "chrome/elide.h"
#include "chrome/plain_text.h"
#include "documents/recent_list.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

void MainWindow::_add_recent(const QString &path)
{
    add_recent_entry(state.recent_files, canonical_path(path));
    save_state(state);
    _rebuild_recent_menu();
}

void MainWindow::_rebuild_recent_menu()
{
    if (!menu_recent) {
        return;
    }
    // The menu is often rebuilt from inside one of its own entries ("Clear recent", a missing
    // file): take the old entries out now, delete them once control is back in the event loop.
    const QList<QAction *> old_entries = menu_recent->actions();
    for (QAction *entry : old_entries) {
        menu_recent->removeAction(entry);
        entry->deleteLater();
    }
    if (state.recent_files.isEmpty()) {
        QAction *none = menu_recent->addAction(QStringLiteral("(No recent files)"));
        none->setEnabled(false);
        return;
    }
    for (const QString &path : std::as_const(state.recent_files)) {
        QAction *entry = menu_recent->addAction(without_mnemonics(elide_middle(path, 64)));
        connect(entry, &QAction::triggered, this, [this, path] { _open_recent(path); });
    }
    menu_recent->addSeparator();
    QAction *clear = menu_recent->addAction(QStringLiteral("Clear recent"));
    connect(clear, &QAction::triggered, this, &MainWindow::_clear_recent);
}

void MainWindow::_open_recent(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        show_message(this, QMessageBox::Warning, QStringLiteral("Missing file"),
            QStringLiteral("That file no longer exists."));
        state.recent_files.removeAll(path);
        save_state(state);
        _rebuild_recent_menu();
        return;
    }
    show_editor();
    _open_in_new_tab(path, false);
}

void MainWindow::_clear_recent()
{
    state.recent_files.clear();
    save_state(state);
    _rebuild_recent_menu();
}
