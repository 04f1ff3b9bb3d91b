#pragma once

// Answers the real modal dialogs and message boxes that a command opens, the way a user would.
// Arm an answer right before the action that opens the dialog; it waits (polling the event loop
// that the dialog runs) for the first modal widget of the wanted type, then acts on it.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace modal {

// What an armed answer saw; `seen` turns true once the dialog was found and answered.
struct Seen
{
    bool seen = false;
    QString title;
    QString text;
    QString directory;
    QString selected_filter;
    QStringList filters;
};

// Calls `act` on the next modal widget of type T. The returned record fills in when it happens.
template <typename T>
std::shared_ptr<Seen> on_next(std::function<void(T *, Seen &)> act, int timeout_ms = 10000)
{
    auto seen = std::make_shared<Seen>();
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, act, waited, timeout_ms] {
        *waited += timer->interval();
        auto *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (widget && widget->isVisible()) {
            timer->stop();
            timer->deleteLater();
            seen->seen = true;
            seen->title = widget->windowTitle();
            act(widget, *seen);
        } else if (*waited > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return seen;
}

// Clicks `button` in the next message box.
inline std::shared_ptr<Seen> answer_box(QMessageBox::StandardButton button)
{
    return on_next<QMessageBox>([button](QMessageBox *box, Seen &seen) {
        seen.text = box->text();
        box->button(button)->click();
    });
}

// Presses Escape in the next message box.
inline std::shared_ptr<Seen> escape_box()
{
    return on_next<QMessageBox>([](QMessageBox *box, Seen &seen) {
        seen.text = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
}

// Accepts the next file dialog with `path` chosen (an empty path cancels it).
inline std::shared_ptr<Seen> choose_file(const QString &path)
{
    return on_next<QFileDialog>([path](QFileDialog *dialog, Seen &seen) {
        seen.directory = dialog->directory().absolutePath();
        seen.filters = dialog->nameFilters();
        seen.selected_filter = dialog->selectedNameFilter();
        const QStringList chosen = dialog->selectedFiles();
        seen.text = chosen.isEmpty() ? QString() : chosen.first();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public (and virtual) in QDialog.
            QDialog *as_dialog = dialog;
            as_dialog->accept();
        }
    });
}

} // namespace modal
