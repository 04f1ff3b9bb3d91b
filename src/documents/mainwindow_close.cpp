// MainWindow: closing tabs and the window, with the unsaved-changes question.
#include "app/mainwindow.h"
#include "chrome/plain_text.h"
#include "documents/document_tab.h"

#include <QCloseEvent>
#include <QFileInfo>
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
    for (int i = 0; i < tabs->count(); ++i) {
        auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i));
        if (!tab || !tab->is_dirty()) {
            continue;
        }
        tabs->setCurrentIndex(i);
        const int answer = _ask_unsaved(tab);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !_save_tab(tab))) {
            event->ignore();
            return;
        }
    }
    save_state(state);
    event->accept();
}
