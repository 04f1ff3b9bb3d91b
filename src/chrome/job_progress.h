#pragma once

#include <QObject>
#include <QString>

class DocumentTab;
class QProgressBar;
class QStatusBar;
class QToolButton;

// The status bar's part in the tabs' jobs (an open, a big edit, a copy, a save). Once the job of the tab
// being looked at has run for a moment, the status bar shows its title in the temporary area ("Opening
// notes.txt…", "Saving notes.txt…") and, beside the labels, a progress bar with a "Cancel" button. It
// follows the tab being looked at: every tab's job has its own progress, and a tab without a job shows
// none. Its parent is the status bar it shows in.
class JobProgress : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

public:
    explicit JobProgress(QStatusBar *status);

    // Shows how far `tab`'s job has come; nothing when there is no tab, it has no job, or the job
    // began only a moment ago. Another temporary message keeps its place until it goes.
    void show_for(const DocumentTab *tab);
    // Shows nothing.
    void hide();

    QProgressBar *bar;
    QToolButton *btn_cancel;

Q_SIGNALS:
    // The "Cancel" button was clicked: the job shown is to end.
    void cancel_requested();

private:
    QStatusBar *status;
    QString message; // the message shown, while shown
};
