#pragma once

#include <QObject>

#include <cstddef>
#include <vector>

class PlainEditor;
class QTextDocument;

// The documents a tab's big edits made, oldest first, and which one its editor shows. A big edit
// writes the document as it will be beside the one shown (see EditJob), and each step from one
// version to the next is one big edit, so that neither the edit nor its Undo and Redo change a large
// document in one call. Undo and Redo go through the shown version's own history first (typing,
// small edits), then to the version before or after. A change in a version shown after Undo leaves
// the newer ones behind for good, as any edit after Undo does.
class EditHistory : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

public:
    // The editor's document is the first version. Versions added later belong to `owner`, which
    // made them (see PlainEditor::new_document()).
    EditHistory(PlainEditor *editor, QObject *owner);
    // Every version goes apart from the window (see dispose_of()); the editor shows an empty
    // document meanwhile, and nobody hears of it.
    ~EditHistory() override;
    EditHistory(const EditHistory &) = delete;
    EditHistory &operator=(const EditHistory &) = delete;

    // A big edit made `made` from the version shown, which is the newest now and shows with its
    // cursor at `position`; its Undo puts the cursor at `undo_position` in the one before. `inserts`:
    // the edit put text in, so that typing after its Undo starts an undo step of its own.
    void add(QTextDocument *made, int undo_position, int position, bool inserts);
    void undo();
    void redo();
    bool can_undo() const;
    bool can_redo() const;
    // The version shown is now what the file holds: every other one differs from it.
    void mark_others_modified();
    // `document`, which the editor shows now (a document opened in its place), is the only version:
    // the others go apart.
    void start_over(QTextDocument *document);

Q_SIGNALS:
    // Another version shows.
    void shown_changed();

private:
    void show(std::size_t index, int position);
    // Follows the changes of `document`, a version.
    void watch(QTextDocument *document);
    // Versions after the one shown can no longer be reached by Redo: they go.
    void drop_later();

    struct Version
    {
        QTextDocument *document;
        int undo_position = 0; // in the version before this one
        int redo_position = 0; // in this one
    };
    PlainEditor *const editor;
    QObject *const owner;
    std::vector<Version> versions;
    std::size_t shown = 0;
    // The version shown takes a step of its own undo history.
    bool stepping_history = false;
};
