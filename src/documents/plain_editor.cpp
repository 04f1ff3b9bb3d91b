#include "documents/plain_editor.h"

#include "documents/plain_layout.h"
#include "documents/selection_data.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTextDocument>

namespace {

// Holds back the layout's signal of a size change while the widget adjusts its scroll bars: the
// widget reads the size itself when it is done.
class SizeSignalHold
{
public:
    explicit SizeSignalHold(PlainLayout *layout)
        : layout(layout)
    {
        layout->hold_size_signal(true);
    }
    ~SizeSignalHold() { layout->hold_size_signal(false); }
    SizeSignalHold(const SizeSignalHold &) = delete;
    SizeSignalHold &operator=(const SizeSignalHold &) = delete;

private:
    PlainLayout *layout;
};

} // namespace

PlainEditor::PlainEditor(QWidget *parent)
    : QPlainTextEdit(parent)
    , first_view(std::make_unique<QPlainTextEdit>())
{
    auto *document = new QTextDocument(this);
    plain_layout = new PlainLayout(document);
    document->setDocumentLayout(plain_layout);
    // What the widget does for the document it makes itself: its font (and, below, its viewport as
    // the device the text is measured for).
    document->setDefaultFont(font());
    // The widget lays out every block of its document again, at the width of its viewport, when it
    // takes the document and when its wrap mode changes, unless the document was first taken by
    // another widget whose viewport is at least as wide. That one is this hidden widget, never shown,
    // as wide as a widget can be; it lets the document go again at once, but lives as long as the
    // editor, as the document's layout remembers it.
    first_view->viewport()->resize(QWIDGETSIZE_MAX, 1);
    first_view->setDocument(document);
    setDocument(document);
    first_view->setDocument(nullptr);
    plain_layout->setPaintDevice(viewport());
    // Selection data put on the clipboard (Copy, Cut) takes its text at once, before the document can
    // change: the clipboard tells of it as it takes it.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard) {
            return;
        }
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
        if (const auto *ours = qobject_cast<const SelectionData *>(data)) {
            const_cast<SelectionData *>(ours)->take_text();
        }
    });
}

QMimeData *PlainEditor::createMimeDataFromSelection() const { return new SelectionData(this); }

void PlainEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly() || !source->hasText()) {
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

PlainEditor::~PlainEditor() = default;

void PlainEditor::keyPressEvent(QKeyEvent *event)
{
    const bool is_return = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (is_return && event->modifiers().testFlag(Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
            event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PlainEditor::resizeEvent(QResizeEvent *event)
{
    // The widget would lay out the whole document again at a new width (every block forgets its
    // lines, and gets a text layout if it had none). The layout takes the width instead; the widget
    // then sees no change of width and only adjusts its scroll bars.
    const SizeSignalHold hold(plain_layout);
    if (event->size().width() != event->oldSize().width()) {
        plain_layout->set_text_width(viewport()->width());
    }
    QResizeEvent same_width(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&same_width);
}

void PlainEditor::showEvent(QShowEvent *event)
{
    // As the widget does with its own layout while it adjusts its scroll bars.
    const SizeSignalHold hold(plain_layout);
    QPlainTextEdit::showEvent(event);
}
