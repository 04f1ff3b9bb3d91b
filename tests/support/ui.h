#pragma once

// Acting on the window and its documents as a user would.

#include "documents/document_tab.h"

#include <QAbstractButton>
#include <QString>
#include <QTabBar>
#include <QTabWidget>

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
