#include "documents/document_tab.h"

#include "documents/text_codec.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Shift+Return in a plain-text editor inserts U+2028 (a soft line break), an invisible
// character that does not end a line in a text file. Here it breaks the line like Return.
// No Q_OBJECT: it adds no signals, slots or properties, and nothing looks it up by type.
class PlainEditor : public QPlainTextEdit // clazy:exclude=missing-qobject-macro
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool is_return = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (is_return && event->modifiers().testFlag(Qt::ShiftModifier)) {
            QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                event->text(), event->isAutoRepeat(), static_cast<ushort>(event->count()));
            QPlainTextEdit::keyPressEvent(&plain);
            event->setAccepted(plain.isAccepted());
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

} // namespace

DocumentTab::DocumentTab(AppState &state, QWidget *parent)
    : QWidget(parent)
    , state(state)
    , path(std::nullopt)
    , editor(new PlainEditor(this))
{
    connect(editor, &QPlainTextEdit::textChanged, this, &DocumentTab::changed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(editor);
    apply_font();
    apply_word_wrap(state.word_wrap);
}

void DocumentTab::apply_font()
{
    QFont font(state.font_family);
    // The settings loader only lets positive sizes through; guard anyway, since a zero or
    // negative size makes the toolkit complain on the console.
    if (state.font_size > 0) {
        font.setPointSize(state.font_size);
    }
    editor->setFont(font);
}

void DocumentTab::apply_word_wrap(bool enabled)
{
    editor->setLineWrapMode(enabled ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool DocumentTab::is_dirty() const { return editor->document()->isModified(); }

QString DocumentTab::title() const
{
    QString name = path ? QFileInfo(*path).fileName() : QStringLiteral("Untitled");
    if (is_dirty()) {
        name += QStringLiteral(" \u2022");
    }
    return name;
}

QString DocumentTab::text() const
{
    // The raw text separates paragraphs with U+2029 and keeps every other character as it is.
    QString raw = editor->document()->toRawText();
    raw.replace(QChar(QChar::ParagraphSeparator), u'\n');
    return raw;
}

IoResult DocumentTab::load_file(const QString &file_path)
{
    QByteArray bytes;
    IoResult result = read_whole_file(file_path, bytes);
    if (!result.ok) {
        return result;
    }
    const QString text = unify_line_breaks(decode_utf8_lossy(bytes));
    bytes.clear();
    editor->setPlainText(text);
    path = file_path;
    editor->document()->setModified(false);
    Q_EMIT changed();
    return result;
}

IoResult DocumentTab::save_to(const QString &file_path)
{
    const QByteArray bytes = with_line_separator(text(), platform_line_separator()).toUtf8();
    IoResult result = write_whole_file(file_path, bytes);
    if (!result.ok) {
        return result;
    }
    path = file_path;
    editor->document()->setModified(false);
    Q_EMIT changed();
    return result;
}
