// MainWindow: the "Open…", "Save" and "Save As…" commands.
#include "app/mainwindow.h"
#include "chrome/open_progress.h"
#include "chrome/plain_text.h"
#include "documents/document_tab.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>

void MainWindow::open_file()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), QDir::homePath(),
        QStringLiteral("Text Files (*.txt *.md *.log *.json *.py);;"
                       "All Files (*.*)"));
    if (path.isEmpty()) {
        return;
    }
    show_editor();
    for (int i = 0; i < tabs->count(); ++i) {
        const auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i));
        if (tab && tab->path == path) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
    _open_in_new_tab(path, true);
}

void MainWindow::_open_in_new_tab(const QString &path, bool remember)
{
    new_tab();
    DocumentTab *tab = current_tab();
    if (!tab) {
        return;
    }
    IoResult result;
    {
        OpenProgress progress(this, QFileInfo(path).fileName());
        connect(tab, &DocumentTab::load_progress, &progress, &OpenProgress::show_progress);
        connect(&progress, &OpenProgress::cancel_requested, tab, &DocumentTab::cancel_load);
        opening_tab = tab;
        result = tab->load_file(path);
        opening_tab = nullptr;
    }
    if (close_when_opened) {
        // The window was asked to close while the document opened; it closes now, the usual way.
        close_when_opened = false;
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (!result.ok) {
        // The new, empty tab stays open and current. A cancelled open needs no message.
        if (!result.cancelled) {
            show_message(this, QMessageBox::Critical, QStringLiteral("Open failed"), result.error);
        }
        return;
    }
    if (remember) {
        _add_recent(path);
    }
    refresh_tab_title();
}

void MainWindow::save_current()
{
    DocumentTab *tab = current_tab();
    if (!tab) {
        return;
    }
    if (!tab->path) {
        save_current_as();
        return;
    }
    if (_write_tab(tab, *tab->path)) {
        refresh_tab_title();
    }
}

void MainWindow::save_current_as()
{
    DocumentTab *tab = current_tab();
    if (!tab) {
        return;
    }
    const QString path = _choose_save_path();
    if (path.isEmpty()) {
        return;
    }
    if (_write_tab(tab, path)) {
        refresh_tab_title();
    }
}

bool MainWindow::_save_tab(DocumentTab *tab)
{
    const QString path = tab->path ? *tab->path : _choose_save_path();
    if (path.isEmpty()) {
        return false;
    }
    return _write_tab(tab, path);
}

QString MainWindow::_choose_save_path()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save As"),
        QDir(QDir::homePath()).filePath(QStringLiteral("Untitled.txt")),
        QStringLiteral("Text Files (*.txt);;Markdown (*.md);;All Files (*.*)"));
}

bool MainWindow::_write_tab(DocumentTab *tab, const QString &path)
{
    const IoResult result = tab->save_to(path);
    if (!result.ok) {
        // The tab keeps its text, its path and its unsaved marker; the file on disk is untouched.
        show_message(this, QMessageBox::Critical, QStringLiteral("Save failed"), result.error);
        return false;
    }
    _add_recent(path);
    return true;
}
