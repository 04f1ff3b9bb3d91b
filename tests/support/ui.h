#pragma once

// Acting on the window and its documents as a user would.

#include "documents/document_tab.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>

// Runs the event loop until `done()` holds, checking every few milliseconds; false if it still does
// not after `timeout_ms`. (QTest::qWaitFor sleeps 10 ms between its passes over the events, which
// slows down work the event loop drives, such as an open, several times over.)
template <typename Predicate> [[nodiscard]] bool wait_until(Predicate done, int timeout_ms = 60000)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &done] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// Lets the event loop run until no tab in `tabs` is opening a document; false if one still is.
[[nodiscard]] inline bool wait_for_opens(QTabWidget *tabs, int timeout_ms = 60000)
{
    return wait_until(
        [tabs] {
            for (int i = 0; i < tabs->count(); ++i) {
                const auto *tab = qobject_cast<DocumentTab *>(tabs->widget(i));
                if (tab && tab->is_loading()) {
                    return false;
                }
            }
            return true;
        },
        timeout_ms);
}

// Opens `path` in `tab` and lets the event loop run until the load is over; gives how it ended.
inline IoResult load_and_wait(DocumentTab &tab, const QString &path, int timeout_ms = 60000)
{
    std::optional<IoResult> result;
    const auto connection = QObject::connect(
        &tab, &DocumentTab::load_finished, &tab, [&result](const IoResult &outcome) { result = outcome; });
    tab.load_file(path);
    static_cast<void>(wait_until([&result] { return result.has_value(); }, timeout_ms));
    QObject::disconnect(connection);
    return result.value_or(IoResult::failure(QStringLiteral("the load did not end in time")));
}

// Replaces the whole text as a user would (select all, paste), so the tab has unsaved changes.
inline void edit_text(DocumentTab &tab, const QString &new_text)
{
    tab.editor->selectAll();
    tab.editor->insertPlainText(new_text);
}

// The close button of tab `index`, on whichever side the style puts it.
inline QAbstractButton *close_button(QTabWidget *tabs, int index)
{
    for (const auto side : { QTabBar::RightSide, QTabBar::LeftSide }) {
        if (auto *button = qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(index, side))) {
            return button;
        }
    }
    return nullptr;
}
