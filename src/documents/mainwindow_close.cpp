// MainWindow: closing tabs and the window, with the unsaved-changes question; the session's end.
#include "app/mainwindow.h"
#include "chrome/plain_text.h"
#include "documents/document_tab.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QSessionManager>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <utility>

// Hands every event of the program to the window before it is delivered; the window may keep it.
class ProgramEventWatch : public QObject
{
    Q_OBJECT

public:
    ProgramEventWatch(std::function<bool(QObject *, QEvent *)> watch, QObject *parent)
        : QObject(parent)
        , watch(std::move(watch))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return watch(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> watch;
};

namespace {

// An event that only a person's hand brings: a key, a click, a touch.
bool is_user_input(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: // a key that is a shortcut comes as this, without a KeyPress
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

MainWindow::Asking::Asking(MainWindow &window)
    : window(window)
{
    ++window.questions_open;
}

MainWindow::Asking::~Asking() { --window.questions_open; }

int MainWindow::_ask_unsaved(DocumentTab *tab)
{
    const int answer = show_message(this, QMessageBox::Question, QStringLiteral("Unsaved changes"),
        QStringLiteral("Save changes to ") + tab->name() + u'?',
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    // Only a No discards: a box that its event loop left without an answer (the program told to quit
    // meanwhile) is a Cancel.
    return answer == QMessageBox::Yes || answer == QMessageBox::No ? answer : int(QMessageBox::Cancel);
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
    // A save or a copy under way ends first. Nothing else ends before the close is agreed: an edit
    // under way counts as an unsaved change, and Cancel leaves it running.
    tab->finish_quick_jobs();
    if (tab->is_dirty()) {
        const Asking asking(*this);
        const int answer = _ask_unsaved(tab);
        if (answer == QMessageBox::Cancel) {
            return;
        }
        if (answer == QMessageBox::Yes && !_save_tab(tab)) {
            return;
        }
    }
    // The question may have let other events run: find the tab again rather than trust `index`. Its
    // job, if any, ends with it.
    tabs->removeTab(tabs->indexOf(tab));
    tab->deleteLater();
    if (tabs->count() == 0) {
        show_start();
        return;
    }
    update_status_bar();
    // The keys go on to the document that shows now.
    if (stack->currentWidget() == tabs) {
        current_tab()->editor->setFocus();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The session's answers hold for the close that the session manager's quit brings, and for no
    // other; either way they are used up now.
    const bool answered = session_answered && session_quitting;
    session_answered = false;
    session_quitting = false;
    // A close while a question is open (its event loop runs) would ask again on top of it; the open
    // question decides. Until the close is agreed, every job goes on: Cancel leaves them running.
    if (questions_open > 0 || (!answered && !_ask_about_unsaved_tabs())) {
        event->ignore();
        return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i))) {
            tab->end_jobs_for_close();
        }
    }
    save_state(state);
    event->accept();
}

bool MainWindow::_ask_about_unsaved_tabs()
{
    const Asking asking(*this);
    for (int i = 0; i < tabs->count(); ++i) {
        auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i));
        // A save or a copy under way ends first, as it would have anyway (a copy puts its text on
        // the clipboard); an edit under way goes on, and is asked about as an unsaved change.
        if (tab) {
            tab->finish_quick_jobs();
        }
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

void MainWindow::_watch_session_end()
{
#ifndef QT_NO_SESSIONMANAGER
    // A logout or shutdown asks about unsaved changes as closing the window does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindow::_end_session);
#endif
    qApp->installEventFilter(new ProgramEventWatch(
        [this](QObject *watched, QEvent *event) {
            if (is_user_input(event)) {
                // The person is back at the program: the session goes on, whatever was answered.
                session_answered = false;
            } else if (watched == qApp && event->type() == QEvent::Quit) {
                if (questions_open > 0) {
                    // Told to quit while a question about unsaved changes is open: the question
                    // stays, and with it the program, rather than end as if it had been answered.
                    event->ignore();
                    return true;
                }
                // The session manager's quit (X11: its "die") closes the window at once, within
                // this event; should no close come, nothing of it stays past this turn.
                session_quitting = session_answered;
                QTimer::singleShot(0, this, [this] { session_quitting = false; });
            }
            return false;
        },
        this));
}

void MainWindow::_end_session(QSessionManager &manager)
{
    // This round's answers, and no earlier round's.
    session_answered = false;
    // A question or another dialog that is open waits for its answer, and this runs inside its event
    // loop: asking here would ask on top of it. Then, as on a Cancel (or a save that did not happen),
    // the session's end is cancelled, as far as the session manager takes it (a checkpoint is not
    // cancelled: the manager only learns that nothing was saved), and an open question goes on.
    const bool dialog_open = questions_open > 0 || QApplication::activeModalWidget();
    if (dialog_open || (manager.allowsInteraction() && !_ask_about_unsaved_tabs())) {
        manager.cancel();
    } else {
        // The answers are in. (Without the session manager's leave to ask, nothing was asked and
        // nothing is saved unasked: the user may have left those changes on purpose.) The session
        // manager's quit may come next, if this is the session's end rather than a checkpoint (the
        // toolkit does not say which): the close it brings asks nothing again.
        session_answered = true;
    }
    save_state(state);
}

#include "mainwindow_close.moc"
