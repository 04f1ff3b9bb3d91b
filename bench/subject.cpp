// The program under test and the way it opens a document.
#include "subject.h"

#include "documents/document_tab.h"
#include "documents/editor/plain_editor.h"
#include "documents/files/system_file.h"
#include "measure.h"
#include "support/modal.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <utility>

// One of quillo and bare is set for good here, and the other methods choose their branch by
// testing quillo. A name other than "quillo" gives the baseline.
Subject::Subject(const QString &which)
{
    if (which == QStringLiteral("quillo")) {
        // As main() does first.
        map_big_allocations();
        quillo = std::make_unique<MainWindow>();
    } else {
        bare = std::make_unique<BareWindow>();
    }
}

QWidget *Subject::window() const { return quillo ? static_cast<QWidget *>(quillo.get()) : bare.get(); }

void Subject::set_wrapping(bool wrap) const
{
    if (quillo) {
        // Quillo passes this state to each tab it makes, whereas the baseline's editor is switched
        // directly.
        quillo->state.word_wrap = wrap;
    } else {
        bare->editor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
}

void Subject::open() const { quillo ? quillo->open_file() : bare->open_file(); }

void Subject::save() const { quillo ? quillo->save_current() : bare->save_file(); }

void Subject::close_document() const
{
    if (quillo) {
        quillo->close_tab(quillo->tabs->currentIndex());
        return;
    }
    // The pointer is cleared first, so editor() gives null from here on. removeTab() does not
    // delete the page, hence the deleteLater() below.
    QPlainTextEdit *closed = std::exchange(bare->editor, nullptr);
    bare->tabs->removeTab(bare->tabs->indexOf(closed));
    closed->deleteLater();
}

QPlainTextEdit *Subject::editor() const
{
    if (quillo) {
        DocumentTab *tab = quillo->current_tab();
        // Null while no tab is open, so callers must check before using the result.
        return tab ? tab->editor : nullptr;
    }
    return bare->editor;
}

OpenFigures open_through_chooser(
    const Subject &subject, const QString &path, bool profiled, const std::function<void()> &at_return)
{
    subject.window()->show();
    if (!QTest::qWaitForWindowExposed(subject.window())) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    run_until_idle();

    StallRecorder stalls;
    qint64 accepted_ns = 0;
    // Registered before open() is called, because the chooser this drives appears during that
    // call. The callback fills accepted_ns, which is read once the program is idle again.
    const auto seen = modal::on_next<QFileDialog>([&](QFileDialog *dialog, modal::Seen &) {
        if (!QTest::qWaitForWindowExposed(dialog)) {
            std::fprintf(stderr, "the chooser was never shown\n");
        }
        // About the time a user takes to type the name: the chooser has listed its folder.
        QTest::qWait(300);
        run_until_idle();
        // Typed into the chooser's file name field, then Return, as a user does. (selectFile() leaves
        // the field alone while it has the keyboard focus, which it has in a real window.)
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name) {
            name->setText(path);
        } else {
            dialog->selectFile(path);
        }
        // The hook, the profiler and the stall recorder all start before the clock is read, which
        // keeps their own start-up cost out of open_ms.
        if (at_return) {
            at_return();
        }
        if (profiled) {
            profile_phase(true);
        }
        stalls.start();
        accepted_ns = now_ns();
        if (name) {
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            // QFileDialog makes accept() protected; through QDialog it can be called, and being
            // virtual it still runs the chooser's own version.
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    subject.open();
    const qint64 idle_ns = run_until_idle();
    stalls.stop();
    if (profiled) {
        profile_phase(false);
    }
    // Without a chooser accepted_ns is still 0 and the difference would mean nothing, so both
    // figures are returned as 0.
    if (!seen->seen) {
        std::fprintf(stderr, "no open chooser appeared\n");
        return {};
    }
    return { ms_between(accepted_ns, idle_ns), stalls.longest_ms() };
}

bool painted_text(const QPlainTextEdit *editor)
{
    // For the baseline's editor the cast gives null, so having text is enough there.
    const auto *ours = dynamic_cast<const PlainEditor *>(editor);
    return !editor->document()->isEmpty() && !(ours && ours->waiting_for_fonts());
}
