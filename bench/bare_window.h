#pragma once

#include <QMainWindow>

class QPlainTextEdit;
class QTabWidget;

// The baseline: the plainest editor window the toolkit makes, a main window holding a tab widget
// with one plain-text editor, opening and saving the obvious way.
class BareWindow : public QMainWindow
{
public:
    BareWindow();

    // Asks with the toolkit's open chooser, then reads the whole file, decodes it with
    // QString::fromUtf8, turns CR LF and lone CR into LF and hands the text to setPlainText.
    void open_file();
    // Writes toPlainText().toUtf8() over the opened file with QFile: truncated first, no flush to
    // the disk, no check of a short write, and toPlainText() turns no-break spaces into spaces.
    void save_file();

    QTabWidget *tabs;
    QPlainTextEdit *editor;
    QString path;
};
