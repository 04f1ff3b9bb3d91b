#include "chrome/job_progress.h"

#include "chrome/elide.h"
#include "documents/document_tab.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace {

// A job that ends sooner than this shows nothing.
constexpr qint64 SHOW_AFTER_MS = 300;

} // namespace

JobProgress::JobProgress(QStatusBar *status)
    : QObject(status)
    , bar(new QProgressBar(status))
    , btn_cancel(new QToolButton(status))
    , status(status)
{
    // Dark like the rest of the window, on the widgets themselves: the window's style sheet gives them
    // nothing, and the toolkit's own look is a white trough and a pale button that cannot be read on
    // the dark status bar.
    bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #262626; border: 1px solid rgba(255,255,255,0.14); border-radius: 4px; "
        "color: #d8d8d8; text-align: center; }\n"
        "QProgressBar::chunk { background: #4a4a4a; border-radius: 3px; }"));
    btn_cancel->setStyleSheet(QStringLiteral(
        "QToolButton { background: #333333; color: #e6e6e6; border: 1px solid rgba(255,255,255,0.18); "
        "border-radius: 6px; padding: 1px 10px; }\n"
        "QToolButton:hover { background: #3d3d3d; }\n"
        "QToolButton:pressed { background: #2a2a2a; }"));
    bar->setFixedWidth(160);
    bar->hide();
    btn_cancel->setText(QStringLiteral("Cancel"));
    btn_cancel->setToolTip(QStringLiteral("Stop (Esc)"));
    btn_cancel->hide();
    connect(btn_cancel, &QToolButton::clicked, this, &JobProgress::cancel_requested);
    // Hidden before they are added: the status bar then leaves them hidden.
    status->addPermanentWidget(bar);
    status->addPermanentWidget(btn_cancel);
}

void JobProgress::show_for(const DocumentTab *tab)
{
    if (!tab || !tab->is_busy() || tab->job_elapsed_ms() < SHOW_AFTER_MS) {
        hide();
        return;
    }
    const QString text = elide_middle(tab->busy_text(), 80);
    const QString current = status->currentMessage();
    if (current != text && (current.isEmpty() || current == message)) {
        message = text;
        status->showMessage(text);
    }
    const qint64 done = tab->job_done();
    const qint64 total = tab->job_total();
    if (total > 0) {
        bar->setRange(0, 100);
        bar->setValue(int(qMin<qint64>(100, done * 100 / total)));
    } else {
        // A file that tells no size: the bar shows that it is busy.
        bar->setRange(0, 0);
    }
    bar->show();
    btn_cancel->show();
}

void JobProgress::hide()
{
    bar->hide();
    btn_cancel->hide();
    if (!message.isEmpty() && status->currentMessage() == message) {
        status->clearMessage();
    }
    message.clear();
}
