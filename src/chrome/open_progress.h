#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QMainWindow;
class QProgressBar;
class QToolButton;

// What the window shows and does while a document opens. After the first moments the status bar
// shows the file's name in its temporary area and a progress bar with a "Cancel" button beside its
// labels. Until it is destroyed, input to the window is dropped, so that nothing changes the
// document, the tabs or the window; only the cancel button and Escape get through, and both ask to
// end the open.
class OpenProgress : public QObject
{
    Q_OBJECT

public:
    OpenProgress(QMainWindow *window, const QString &file_name);
    ~OpenProgress() override;

    void show_progress(qint64 done, qint64 total);

Q_SIGNALS:
    void cancel_requested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMainWindow *window;
    QString file_name;
    QElapsedTimer clock;
    QProgressBar *bar;
    QToolButton *btn_cancel;
};
