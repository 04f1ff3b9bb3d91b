#include "documents/editor/edit_history.h"

#include "documents/editor/disposal.h"
#include "documents/editor/plain_editor.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Typing goes on in the undo step of the typing before it when its text follows that typing's both in
// the document and in the store where the document keeps every character put in, in the order they
// came. An edit that puts text in (a paste, typing over a selection) adds to that store, so that typing
// after its Undo starts a step of its own; a big edit writes its text into a new document instead, so
// the old one, which its Undo brings back, is given a character that comes and goes, leaving no trace
// but in that store.
void end_typing_step(QTextDocument *document)
{
    if (!document->isUndoRedoEnabled()) {
        return; // nothing joins there, and the character would stay
    }
    QTextCursor start(document);
    start.insertText(QStringLiteral(" "));
    document->undo();
    document->clearUndoRedoStacks(QTextDocument::RedoStack);
}

} // namespace

EditHistory::EditHistory(PlainEditor *editor, QObject *owner)
    : editor(editor)
    , owner(owner)
{
    versions.push_back({ editor->document() });
    watch(editor->document());
}

EditHistory::~EditHistory()
{
    const QSignalBlocker quiet(editor);
    editor->show_document(editor->new_document(editor));
    for (const Version &version : versions) {
        dispose_of(version.document);
    }
}

void EditHistory::add(QTextDocument *made, int undo_position, int position, bool inserts)
{
    drop_later();
    QTextDocument *old = versions[shown].document;
    // As any new edit does, this one ends what Redo could have brought back in the old document.
    old->clearUndoRedoStacks(QTextDocument::RedoStack);
    watch(made);
    versions.push_back({ made, undo_position, position });
    show(versions.size() - 1, position);
    if (inserts) {
        end_typing_step(old);
    }
}

void EditHistory::undo()
{
    if (editor->document()->isUndoAvailable()) {
        const QScopedValueRollback undoing(stepping_history, true);
        editor->undo_document();
    } else if (shown > 0) {
        show(shown - 1, versions[shown].undo_position);
    }
}

void EditHistory::redo()
{
    if (editor->document()->isRedoAvailable()) {
        const QScopedValueRollback redoing(stepping_history, true);
        editor->redo_document();
    } else if (shown + 1 < versions.size()) {
        show(shown + 1, versions[shown + 1].redo_position);
    }
}

bool EditHistory::can_undo() const { return editor->document()->isUndoAvailable() || shown > 0; }

bool EditHistory::can_redo() const
{
    return editor->document()->isRedoAvailable() || shown + 1 < versions.size();
}

void EditHistory::mark_others_modified()
{
    for (const Version &version : versions) {
        if (version.document != editor->document()) {
            version.document->setModified(true);
        }
    }
}

void EditHistory::start_over(QTextDocument *document)
{
    for (const Version &version : versions) {
        if (version.document != document) {
            dispose_of(version.document);
        }
    }
    versions.assign(1, { document });
    shown = 0;
    watch(document);
}

void EditHistory::show(std::size_t index, int position)
{
    shown = index;
    QTextDocument *document = versions[index].document;
    editor->show_document(document);
    QTextCursor cursor(document);
    cursor.setPosition(qBound(0, position, document->characterCount() - 1));
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    Q_EMIT shown_changed();
}

void EditHistory::watch(QTextDocument *document)
{
    // Only a new edit in the version shown counts: any change but its own Undo and Redo. (Typing
    // that goes on from the typing before it adds no undo step of its own.)
    connect(document, &QTextDocument::contentsChange, this, [this, document] {
        if (!stepping_history && document == versions[shown].document) {
            drop_later();
        }
    });
}

void EditHistory::drop_later()
{
    while (versions.size() > shown + 1) {
        QTextDocument *dropped = versions.back().document;
        versions.pop_back();
        if (dropped->parent() == owner) {
            dispose_of(dropped);
        }
    }
}
