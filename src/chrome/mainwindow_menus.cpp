// MainWindow: actions, the menu bar and the About box.
#include "app/mainwindow.h"
#include "documents/document_tab.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>

namespace {

QAction *make_action(const QString &text, QObject *parent, std::optional<QKeySequence::StandardKey> key)
{
    auto *action = new QAction(text, parent);
    if (key) {
        // Every binding the platform has for the key, not only the first.
        action->setShortcuts(*key);
    }
    return action;
}

} // namespace

void MainWindow::_build_actions()
{
    act_new = make_action(QStringLiteral("New File"), this, QKeySequence::New);
    act_open = make_action(QStringLiteral("Open\u2026"), this, QKeySequence::Open);
    act_save = make_action(QStringLiteral("Save"), this, QKeySequence::Save);
    act_save_as = make_action(QStringLiteral("Save As\u2026"), this, QKeySequence::SaveAs);
    act_quit = make_action(QStringLiteral("Quit"), this, QKeySequence::Quit);
    act_about = make_action(QStringLiteral("About Quillo"), this, std::nullopt);

    connect(act_new, &QAction::triggered, this, &MainWindow::on_start_new_file);
    connect(act_open, &QAction::triggered, this, &MainWindow::open_file);
    connect(act_save, &QAction::triggered, this, &MainWindow::save_current);
    connect(act_save_as, &QAction::triggered, this, &MainWindow::save_current_as);
    connect(act_quit, &QAction::triggered, this, &MainWindow::close);
    connect(act_about, &QAction::triggered, this, &MainWindow::_about);
}

void MainWindow::_build_menus()
{
    QMenuBar *bar = menuBar();
    QMenu *file_menu = bar->addMenu(QStringLiteral("File"));
    QMenu *edit_menu = bar->addMenu(QStringLiteral("Edit"));
    QMenu *view_menu = bar->addMenu(QStringLiteral("View"));
    bar->addMenu(QStringLiteral("Window"));
    QMenu *about_menu = bar->addMenu(QStringLiteral("About"));

    file_menu->addAction(act_new);
    file_menu->addAction(act_open);
    menu_recent = file_menu->addMenu(QStringLiteral("Open Recent"));
    _rebuild_recent_menu();
    file_menu->addSeparator();
    file_menu->addAction(act_save);
    file_menu->addAction(act_save_as);
    file_menu->addSeparator();
    file_menu->addAction(act_quit);

    // The editing commands act on the tab widget's current tab, also while the start page
    // shows, and do nothing when there is no tab.
    // A document that is opening can be copied from, not changed.
    // The tab's commands: a big edit runs in steps, and Undo and Redo reach past it.
    const auto add_edit = [this, edit_menu](const QString &text, QKeySequence::StandardKey key,
                              void (DocumentTab::*command)(), bool changes) {
        QAction *action = make_action(text, this, key);
        connect(action, &QAction::triggered, this, [this, command, changes] {
            if (DocumentTab *tab = current_tab()) {
                if (changes && tab->is_busy()) {
                    _say_busy(tab);
                    return;
                }
                (tab->*command)();
            }
        });
        edit_menu->addAction(action);
    };
    add_edit(QStringLiteral("Undo"), QKeySequence::Undo, &DocumentTab::undo, true);
    add_edit(QStringLiteral("Redo"), QKeySequence::Redo, &DocumentTab::redo, true);
    edit_menu->addSeparator();
    add_edit(QStringLiteral("Cut"), QKeySequence::Cut, &DocumentTab::cut, true);
    add_edit(QStringLiteral("Copy"), QKeySequence::Copy, &DocumentTab::copy, false);
    add_edit(QStringLiteral("Paste"), QKeySequence::Paste, &DocumentTab::paste, true);

    QAction *home = make_action(QStringLiteral("Home"), this, std::nullopt);
    connect(home, &QAction::triggered, this, &MainWindow::show_start);
    view_menu->addAction(home);

    about_menu->addAction(act_about);
}

void MainWindow::_about()
{
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About Quillo"));
    // Loaded from the working directory, as the About box always has; without the file the box
    // simply shows no picture.
    const QString icon_file = QStringLiteral("assets/quillo.ico");
    box.setWindowIcon(QIcon(icon_file));
    const QPixmap picture(icon_file);
    if (!picture.isNull()) {
        box.setIconPixmap(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>Quillo</b><br>\n"
                               "A notepad app built by Wrenfield<br>\n"
                               "Version " QUILLO_VERSION "<br><br>\n"
                               "<a href=\"%1\">GitHub</a>")
                    .arg(QStringLiteral(QUILLO_SOURCE_URL).toHtmlEscaped()));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
