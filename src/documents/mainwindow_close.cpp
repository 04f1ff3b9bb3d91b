// MainWindow: closing tabs and the window, with the unsaved-changes question.
#include "app/mainwindow.h"
#include "chrome/plain_text.h"
#include "documents/document_tab.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QSessionManager>
#include <QTabWidget>

int MainWindow::_ask_unsaved(DocumentTab *tab)
{
    const QString name = tab->path ? QFileInfo(*tab->path).fileName() : QStringLiteral("Untitled");
    return show_message(this, QMessageBox::Question, QStringLiteral("Unsaved changes"),
        QStringLiteral("Save changes to ") + name + u'?',
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
}

void MainWindow::close_tab(int index)
{
    if (index < 0) {
        return;
    }
    auto *tab = qobject_cast<DocumentTab *>(tabs->widget(index));
    if (!tab) {
        return;
    }
    // A document that is still opening is simply not opened: nothing to ask.
    tab->cancel_load();
    if (tab->is_dirty()) {
        const int answer = _ask_unsaved(tab);
        if (answer == QMessageBox::Cancel) {
            return;
        }
        if (answer == QMessageBox::Yes && !_save_tab(tab)) {
            return;
        }
    }
    // The question may have let other events run: find the tab again rather than trust `index`.
    tabs->removeTab(tabs->indexOf(tab));
    tab->deleteLater();
    if (tabs->count() == 0) {
        show_start();
    } else {
        update_status_bar();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Documents still opening are not opened: nothing half-read is saved or asked about.
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i))) {
            tab->cancel_load();
        }
    }
    if (!session_answered && !_ask_about_unsaved_tabs()) {
        event->ignore();
        return;
    }
    save_state(state);
    event->accept();
}

bool MainWindow::_ask_about_unsaved_tabs()
{
    for (int i = 0; i < tabs->count(); ++i) {
        auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i));
        // A tab still opening its document holds part of it: nothing to ask about or to save.
        if (!tab || tab->is_loading() || !tab->is_dirty()) {
            continue;
        }
        tabs->setCurrentIndex(i);
        const int answer = _ask_unsaved(tab);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !_save_tab(tab))) {
            return false;
        }
    }
    return true;
}

void MainWindow::_end_session(QSessionManager &manager)
{
    // Without the session manager's leave to ask, nothing is saved unasked: the user may have left
    // those changes on purpose.
    if (manager.allowsInteraction() && !_ask_about_unsaved_tabs()) {
        manager.cancel();
    } else {
        // The session manager closes the program next (on X11 the toolkit closes the window): the
        // answers are in, and asking again would hold up the session's end.
        session_answered = true;
    }
    save_state(state);
}
