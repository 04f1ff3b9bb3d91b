/*
 * Loads one document at a time into a single editor tab, with the path kept by the last successful
 * open deciding where a save goes.
 */
#include "bare_window.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>

BareWindow::BareWindow()
    : tabs(new QTabWidget(this))
    , editor(new QPlainTextEdit(tabs))
{
    setWindowTitle(QStringLiteral("Bare"));
    resize(1200, 720);
    tabs->addTab(editor, QStringLiteral("Untitled"));
    setCentralWidget(tabs);
}

void BareWindow::open_file()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), QDir::homePath(),
        QStringLiteral("Text Files (*.txt *.md *.log *.json *.py);;All Files (*.*)"));
    if (chosen.isEmpty()) {
        return;
    }
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QString text = QString::fromUtf8(file.readAll());
    // Pairs go first: were lone CRs replaced before them, "a\r\nb" would become "a\n\nb", with an
    // extra blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    editor->setPlainText(text);
    // Set only past both early returns, so a cancelled chooser or failed open leaves the earlier
    // text and save target together.
    path = chosen;
    tabs->setTabText(0, QFileInfo(chosen).fileName());
}

void BareWindow::save_file()
{
    // Before the first open the path is empty, so opening fails and nothing is written.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(editor->toPlainText().toUtf8());
    }
}
