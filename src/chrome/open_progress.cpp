#include "chrome/open_progress.h"

#include "chrome/elide.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace {

// An open that ends sooner than this shows nothing.
constexpr qint64 SHOW_AFTER_MS = 300;

bool is_user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        return true;
    default:
        return false;
    }
}

} // namespace

OpenProgress::OpenProgress(QMainWindow *window, const QString &file_name)
    : window(window)
    , file_name(file_name)
{
    clock.start();
    // Made now and shown later: adding a widget to the status bar rebuilds its layout, which shows
    // again the labels a message hides.
    QStatusBar *status = window->statusBar();
    bar = new QProgressBar(status);
    bar->setRange(0, 100);
    bar->setFixedWidth(160);
    bar->hide();
    btn_cancel = new QToolButton(status);
    btn_cancel->setText(QStringLiteral("Cancel"));
    btn_cancel->setToolTip(QStringLiteral("Stop opening (Esc)"));
    btn_cancel->hide();
    connect(btn_cancel, &QToolButton::clicked, this, &OpenProgress::cancel_requested);
    status->addPermanentWidget(bar);
    status->addPermanentWidget(btn_cancel);
    qApp->installEventFilter(this);
}

OpenProgress::~OpenProgress()
{
    qApp->removeEventFilter(this);
    if (bar->isVisible()) {
        window->statusBar()->clearMessage();
    }
    // Not deleted at once: this may run while the button is still handling its click.
    bar->hide();
    btn_cancel->hide();
    bar->deleteLater();
    btn_cancel->deleteLater();
}

void OpenProgress::show_progress(qint64 done, qint64 total)
{
    if (clock.elapsed() < SHOW_AFTER_MS) {
        return;
    }
    if (bar->isHidden()) {
        bar->show();
        btn_cancel->show();
        window->statusBar()->showMessage(QStringLiteral("Opening %1\u2026").arg(elide_middle(file_name, 70)));
    }
    bar->setValue(total > 0 ? int(done * 100 / total) : 100);
}

bool OpenProgress::eventFilter(QObject *watched, QEvent *event)
{
    if (!is_user_input(event->type())) {
        return false;
    }
    // Message boxes and dialogs of their own keep working; so does everything else outside the window.
    auto *widget = qobject_cast<QWidget *>(watched);
    const bool in_window = widget ? widget->window() == window : !QApplication::activeModalWidget();
    if (!in_window) {
        return false;
    }
    if (widget && btn_cancel && (widget == btn_cancel || btn_cancel->isAncestorOf(widget))) {
        return false;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        Q_EMIT cancel_requested();
    }
    return true;
}
