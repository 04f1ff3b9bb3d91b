// MainWindow: the "Open…", "Save" and "Save As…" commands.
#include "app/app_constants.h"
#include "app/mainwindow.h"
#include "chrome/plain_text.h"
#include "documents/document_tab.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>
#include <QTabWidget>

namespace {

// How long a notice about an open or a save stays in the status bar: long enough to read two lines.
constexpr int NOTICE_MS = 15000;

} // namespace

void MainWindow::open_file()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), home_folder(),
        QStringLiteral("Text Files (*.txt *.md *.log *.json *.py);;"
                       "All Files (*.*)"));
    if (path.isEmpty()) {
        return;
    }
    show_editor();
    for (int i = 0; i < tabs->count(); ++i) {
        const auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i));
        // A tab that is opening the document already counts as showing it.
        if (tab && (tab->path == path || tab->file_shown() == path)) {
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
    // The tab is the context: should it close while it opens, the connection goes with it.
    connect(
        tab, &DocumentTab::load_finished, tab,
        [this, tab, path, remember](const IoResult &result) { _open_finished(tab, path, remember, result); },
        Qt::SingleShotConnection);
    tab->load_file(path);
    // Named after its file while it opens (or already open).
    _set_tab_text(tab);
    update_status_bar();
}

void MainWindow::_open_finished(DocumentTab *tab, const QString &path, bool remember, const IoResult &result)
{
    _set_tab_text(tab);
    if (!result.ok) {
        // The new, empty tab stays open. A cancelled open needs no message.
        update_status_bar();
        if (!result.cancelled) {
            show_message(this, QMessageBox::Critical, QStringLiteral("Open failed"), result.error);
        }
        return;
    }
    if (remember) {
        _add_recent(path);
    }
    refresh_tab_title();
    _report_lossy_open(tab);
}

void MainWindow::_report_lossy_open(const DocumentTab *tab)
{
    const qint64 count = tab->malformed_bytes;
    if (count <= 0 || !tab->path) {
        return;
    }
    const QString name = QFileInfo(*tab->path).fileName();
    const QString text = count == 1
        ? QStringLiteral(
            "1 byte of \u201c%1\u201d is not UTF-8: it shows as U+FFFD (\uFFFD), and a save writes "
            "U+FFFD in its place.")
              .arg(name)
        : QStringLiteral("%1 bytes of \u201c%2\u201d are not UTF-8: they show as U+FFFD (\uFFFD), and a save "
                         "writes U+FFFD in their place.")
              .arg(QString::number(count), name);
    statusBar()->showMessage(text, NOTICE_MS);
}

void MainWindow::save_current()
{
    DocumentTab *tab = current_tab();
    if (!tab) {
        return;
    }
    if (tab->is_busy()) {
        _say_busy(tab);
        return;
    }
    if (!tab->path) {
        save_current_as();
        return;
    }
    if (_may_save_over(tab)) {
        _start_write(tab, *tab->path);
    }
}

void MainWindow::save_current_as()
{
    DocumentTab *tab = current_tab();
    if (!tab) {
        return;
    }
    if (tab->is_busy()) {
        _say_busy(tab);
        return;
    }
    const QString path = _choose_save_path();
    if (path.isEmpty()) {
        return;
    }
    _start_write(tab, path);
}

bool MainWindow::_save_tab(DocumentTab *tab)
{
    // A job under way (a save, an edit) ends first: this save writes what the tab holds then. An edit
    // that failed leaves the document as it was, and its message says why: nothing is saved.
    if (!tab->finish_job()) {
        return false;
    }
    if (tab->is_busy()) {
        _say_busy(tab);
        return false;
    }
    if (tab->path) {
        return _may_save_over(tab) && _write_tab(tab, *tab->path);
    }
    const QString path = _choose_save_path();
    if (path.isEmpty()) {
        return false;
    }
    return _write_tab(tab, path);
}

bool MainWindow::_may_save_over(DocumentTab *tab)
{
    // A file that is gone is simply written again; one that another program changed is not lost
    // without a word.
    return !tab->changed_on_disk() || _ask_save_over(*tab->path);
}

bool MainWindow::_ask_save_over(const QString &path)
{
    const QString text =
        QStringLiteral("\u201c%1\u201d was changed by another program since %2 opened or last "
                       "saved it.\nSave over it?")
            .arg(QDir::toNativeSeparators(path), QString::fromLatin1(APP_NAME));
    return show_message(this, QMessageBox::Question, QStringLiteral("File changed on disk"), text,
               QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Save;
}

QString MainWindow::_choose_save_path()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save As"),
        QDir(home_folder()).filePath(QStringLiteral("Untitled.txt")),
        QStringLiteral("Text Files (*.txt);;Markdown (*.md);;All Files (*.*)"));
}

void MainWindow::_start_write(DocumentTab *tab, const QString &path)
{
    // The tab is the context: should it close while it saves, the connection goes with it.
    connect(
        tab, &DocumentTab::save_finished, tab,
        [this, tab, path](const IoResult &result) {
            // Another program changed the file while the save ran: asked, the save begins again over
            // the file as it is now; otherwise both stay, theirs on disk and this one unsaved.
            if (result.changed_on_disk) {
                if (_ask_save_over(path)) {
                    _start_write(tab, path);
                }
                return;
            }
            if (_write_finished(path, result)) {
                refresh_tab_title();
            }
        },
        Qt::SingleShotConnection);
    tab->start_save(path);
}

bool MainWindow::_write_tab(DocumentTab *tab, const QString &path)
{
    IoResult result = tab->save_to(path);
    while (result.changed_on_disk) {
        if (!_ask_save_over(path)) {
            return false;
        }
        result = tab->save_to(path);
    }
    return _write_finished(path, result);
}

bool MainWindow::_write_finished(const QString &path, const IoResult &result)
{
    if (result.cancelled) {
        return false;
    }
    if (!result.ok) {
        // The tab keeps its text, its path and its unsaved marker; the file on disk is untouched.
        show_message(this, QMessageBox::Critical, QStringLiteral("Save failed"), result.error);
        return false;
    }
    _add_recent(path);
    if (!result.warning.isEmpty()) {
        statusBar()->showMessage(result.warning, NOTICE_MS);
    }
    return true;
}
