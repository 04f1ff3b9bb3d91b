#include "documents/editor/edit_history.h"

#include "documents/editor/disposal.h"
#include "documents/editor/plain_editor.h"

#include <QSignalBlocker>
#include <QTextDocument>

EditHistory::EditHistory(PlainEditor *editor)
    : editor(editor)
{
    watch(editor->document());
}

void EditHistory::watch(QTextDocument *document)
{
    if (watched) {
        disconnect(watched, nullptr, this, nullptr);
    }
    watched = document;
    // A new edit (one that adds a step; Undo and Redo add none) ends what Redo could make again.
    connect(document, &QTextDocument::undoCommandAdded, this, [this] { taken_back.clear(); });
}

void EditHistory::start_over(QTextDocument *document)
{
    made.clear();
    taken_back.clear();
    if (document != watched) {
        QTextDocument *before = watched;
        watch(document);
        dispose_of(before);
    }
}

EditHistory::~EditHistory()
{
    const QSignalBlocker quiet(editor);
    QTextDocument *shown = editor->document();
    editor->show_document(editor->new_document(editor));
    dispose_of(shown);
}

void EditHistory::add(const Step &step)
{
    taken_back.clear();
    made.push_back(step);
}

std::optional<EditHistory::Step> EditHistory::next_undo()
{
    const int steps = editor->document()->availableUndoSteps();
    // Steps the document no longer has (its history was cleared, as an open does) are gone.
    while (!made.empty() && made.back().steps_after > steps) {
        made.pop_back();
    }
    if (!made.empty() && made.back().steps_after == steps) {
        return made.back();
    }
    return std::nullopt;
}

std::optional<EditHistory::Step> EditHistory::next_redo()
{
    const QTextDocument *document = editor->document();
    if (!document->isRedoAvailable()) {
        taken_back.clear();
    }
    if (!taken_back.empty() && taken_back.back().steps_before == document->availableUndoSteps()) {
        return taken_back.back();
    }
    return std::nullopt;
}

void EditHistory::undone()
{
    taken_back.push_back(made.back());
    made.pop_back();
}

void EditHistory::redone()
{
    made.push_back(taken_back.back());
    taken_back.pop_back();
}

bool EditHistory::can_undo() const { return editor->document()->isUndoAvailable(); }

bool EditHistory::can_redo() const { return editor->document()->isRedoAvailable(); }

qint64 EditHistory::held_characters() const
{
    qint64 characters = 0;
    const auto add = [&characters](const std::vector<Step> &steps) {
        for (const Step &step : steps) {
            characters += step.removed + step.inserted;
        }
    };
    add(made);
    // Without Redo, nothing undone is kept. (An edit that joins the step before it adds none, but
    // ends Redo all the same.)
    if (editor->document()->isRedoAvailable()) {
        add(taken_back);
    }
    return characters;
}
