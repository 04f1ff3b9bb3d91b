#pragma once

#include <QObject>

#include <optional>
#include <vector>

class PlainEditor;
class QTextDocument;

// The big edits of a tab's document, among the steps of the document's own undo history. A big edit
// changes the document in place, a slice at a time, each slice a step of the document's history, so
// that the history keeps what it removed and what it put in (the document's store of text holds both)
// and where, and the document itself no second time. Undo and Redo of a big edit take all its steps
// back or again, in turn, as a job of the tab (see HistoryJob); Undo and Redo of anything else (typing,
// small edits) are the document's own. A new edit after Undo ends the big edits Redo could have made
// again, as it ends the document's own steps.
class EditHistory : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

public:
    // One big edit: the document's undo steps before and after it, where Undo and Redo leave the
    // cursor, and the characters it removed and put in.
    struct Step
    {
        int steps_before = 0;
        int steps_after = 0;
        int undo_position = 0;
        int redo_position = 0;
        qint64 removed = 0;
        qint64 inserted = 0;
    };

    explicit EditHistory(PlainEditor *editor);
    // The document goes apart from the window (see dispose_of()); the editor shows an empty document
    // meanwhile, and nobody hears of it.
    ~EditHistory() override;
    EditHistory(const EditHistory &) = delete;
    EditHistory &operator=(const EditHistory &) = delete;

    // A big edit was made: it is the document's newest step.
    void add(const Step &step);
    // The big edit that Undo takes back now, or Redo makes again; none when Undo or Redo is the
    // document's own step.
    std::optional<Step> next_undo();
    std::optional<Step> next_redo();
    // Undo or Redo of next_undo() or next_redo() is made.
    void undone();
    void redone();
    bool can_undo() const;
    bool can_redo() const;
    // The characters the big edits that Undo or Redo can reach removed and put in, which the document's
    // history keeps.
    qint64 held_characters() const;
    // `document`, which the editor shows now (a document opened in its place), has no big edits yet;
    // the one it showed before goes apart.
    void start_over(QTextDocument *document);

private:
    // Follows the new edits of `document`, the one shown.
    void watch(QTextDocument *document);

    PlainEditor *const editor;
    QTextDocument *watched = nullptr;
    std::vector<Step> made; // oldest first
    std::vector<Step> taken_back; // the next for Redo last
};
