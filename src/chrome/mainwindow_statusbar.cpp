// MainWindow: the status bar (path, cursor position, saved state).
#include "app/mainwindow.h"
#include "chrome/elide.h"
#include "chrome/job_progress.h"
#include "documents/document_tab.h"
#include "documents/text/line_segments.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>

namespace {

QLabel *make_status_label(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Paths come from outside: never let one be read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

void MainWindow::_build_status_bar()
{
    auto *bar = new QStatusBar(this);
    setStatusBar(bar);
    lbl_file = make_status_label(bar);
    lbl_pos = make_status_label(bar);
    lbl_dirty = make_status_label(bar);
    lbl_file->setMinimumWidth(420);
    bar->addWidget(lbl_file, 1);
    bar->addPermanentWidget(lbl_pos);
    bar->addPermanentWidget(lbl_dirty);

    job_progress = new JobProgress(bar);
    connect(job_progress, &JobProgress::cancel_requested, this, [this] {
        if (DocumentTab *tab = current_tab()) {
            tab->cancel_job();
        }
    });
    connect(bar, &QStatusBar::messageChanged, this, [this](const QString &message) {
        // A temporary message takes the path's place. The status bar hides the path for it, but shows
        // it again over the message whenever it lays itself out anew (a widget joins or leaves it);
        // hidden here, the path stays hidden until the message is gone.
        lbl_file->setHidden(!message.isEmpty());
        // Another message may have taken the place of "Opening …" for a while; when it goes, that
        // comes back.
        if (message.isEmpty()) {
            _show_job_progress();
        }
    });
}

void MainWindow::update_status_bar()
{
    if (stack->currentIndex() == 0) {
        lbl_file->clear();
        lbl_pos->clear();
        lbl_dirty->clear();
        job_progress->hide();
        return;
    }
    const DocumentTab *tab = current_tab();
    if (!tab) {
        lbl_file->setText(QStringLiteral("Untitled"));
        lbl_pos->setText(QStringLiteral("Ln 1, Col 1"));
        lbl_dirty->setText(QStringLiteral("Saved"));
        job_progress->hide();
        return;
    }
    // A document that is opening shows the path it opens from.
    const QString path = tab->file_shown().value_or(QStringLiteral("Untitled"));
    lbl_file->setText(elide_middle(path, 70));
    // Lines, not blocks: a long line's segments count as the one line they are.
    const LinePosition position = line_position(tab->editor->textCursor());
    lbl_pos->setText(QStringLiteral("Ln %1, Col %2").arg(position.line + 1).arg(position.column + 1));
    lbl_dirty->setText(tab->is_dirty() ? QStringLiteral("Modified") : QStringLiteral("Saved"));
    job_progress->show_for(tab);
}

void MainWindow::_show_job_progress()
{
    if (stack->currentIndex() == 0) {
        job_progress->hide();
    } else {
        job_progress->show_for(current_tab());
    }
}

void MainWindow::_say_busy(const DocumentTab *tab)
{
    if (tab->is_loading()) {
        const QString name = QFileInfo(tab->loading_path()).fileName();
        statusBar()->showMessage(QStringLiteral("\u201c%1\u201d is still opening: it can be read, but not "
                                                "changed or saved until it is all in.")
                                     .arg(elide_middle(name, 70)),
            4000);
        return;
    }
    statusBar()->showMessage(
        QStringLiteral("An edit of \u201c%1\u201d is being made: it can be read, but not changed or saved "
                       "until it is done.")
            .arg(elide_middle(tab->name(), 70)),
        4000);
}
