#pragma once

#include <QPlainTextEdit>

#include <memory>

class PlainLayout;

// The editing widget of a document tab: the toolkit's plain-text editor, with
// - a document of its own, laid out by a PlainLayout, which never walks the whole document;
// - width changes (a window resize, a scroll bar appearing) passed to that layout, which lays out
//   again only what is shown, instead of letting the widget forget every block's lines (nor does it
//   when it takes the document or changes its wrap mode);
// - the layout's signal of a size change held back while the widget adjusts its scroll bars on
//   being resized or shown, as the widget holds back its own layout's;
// - Shift+Return breaking the line like Return. (The toolkit inserts U+2028 there, an invisible
//   character that does not end a line in a text file.)
// - plain text for Copy, Cut, drags and the primary selection, made without a copy of the selection
//   as a second document, and only when asked for (see SelectionData); pasted as plain text.
//   (The toolkit's own makes a rich-text fragment of the whole selection at every change of it.)
// No Q_OBJECT: it adds no signals, slots or properties, and nothing looks it up by type.
class PlainEditor : public QPlainTextEdit // clazy:exclude=missing-qobject-macro
{
public:
    explicit PlainEditor(QWidget *parent = nullptr);
    ~PlainEditor() override;
    PlainEditor(const PlainEditor &) = delete;
    PlainEditor &operator=(const PlainEditor &) = delete;

    PlainLayout *text_layout() const { return plain_layout; }

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    PlainLayout *plain_layout;
    // The widget that took the document first; see the constructor.
    std::unique_ptr<QPlainTextEdit> first_view;
};
