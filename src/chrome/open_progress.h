#pragma once

#include <QObject>
#include <QString>

class DocumentTab;
class QProgressBar;
class QStatusBar;
class QToolButton;

// The status bar's part in opening documents. Once the document of the tab being looked at has been
// opening for a moment, the status bar shows its name in the temporary area ("Opening notes.txt…") and,
// beside the labels, a progress bar with a "Cancel" button. It follows the tab being looked at: every
// tab's open has its own progress, and a tab that is not opening shows none. Its parent is the status
// bar it shows in.
class OpenProgress : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

public:
    explicit OpenProgress(QStatusBar *status);

    // Shows how far `tab`'s open has come; nothing when there is no tab, it is not opening, or it
    // began only a moment ago. Another temporary message keeps its place until it goes.
    void show_for(const DocumentTab *tab);
    // Shows nothing.
    void hide();

    QProgressBar *bar;
    QToolButton *btn_cancel;

Q_SIGNALS:
    // The "Cancel" button was clicked: the open shown is to end.
    void cancel_requested();

private:
    QStatusBar *status;
    QString message; // the message shown, while shown
};
