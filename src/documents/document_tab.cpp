#include "documents/document_tab.h"

#include "documents/plain_editor.h"
#include "documents/system_file.h"
#include "documents/text_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSignalBlocker>
#include <QStringEncoder>
#include <QTextCursor>
#include <QVBoxLayout>

#include <new>
#include <utility>

namespace {

// What an open reads at most: the editor counts positions in its text with an int.
constexpr qint64 MAX_DOCUMENT_BYTES = qint64(2047) * 1024 * 1024;
// Lines put into the editor in one call; a few milliseconds' work.
constexpr int LINES_PER_INSERT = 4096;
// How long an open works before it lets the event loop run again.
constexpr qint64 YIELD_INTERVAL_MS = 40;
// What the editor takes for a document: two bytes per character (UTF-16) and about this much per
// line (its block and the fragment of text in it), measured with this toolkit.
constexpr qint64 MEMORY_PER_LINE = 170;
// Line length assumed before a file is read, to tell how much memory it will need: a log's or a
// note's lines are rarely shorter on average.
constexpr qint64 TYPICAL_LINE_BYTES = 80;

qint64 memory_needed(qint64 characters, qint64 lines) { return 2 * characters + MEMORY_PER_LINE * lines; }

QString data_size(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The document's text as UTF-8, lines joined by `separator`, given a quarter of a million characters
// at a time (an empty piece at the end): a save writes each piece as it comes, so the whole text is
// never held twice over (as UTF-16 and as UTF-8). The raw text keeps every character as typed or
// loaded (no-break spaces, U+2028) and separates lines with U+2029.
class EncodedText
{
public:
    EncodedText(QTextDocument *document, QString separator)
        : cursor(document)
        , length(document->characterCount() - 1) // without the end's own paragraph mark
        , separator(std::move(separator))
    {
    }

    QByteArray next()
    {
        constexpr int SLICE = 1 << 18;
        if (from >= length) {
            return {};
        }
        const int to = qMin(length, from + SLICE);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        QString slice = cursor.selectedText();
        if (to < length && slice.size() > 1 && slice.back().isHighSurrogate()) {
            slice.chop(1); // the pair goes whole into the next slice
        }
        from += int(slice.size());
        slice.replace(QChar(QChar::ParagraphSeparator), u'\n');
        slice = with_line_separator(std::move(slice), separator);
        QByteArray piece(encoder.requiredSpace(slice.size()), Qt::Uninitialized);
        piece.truncate(encoder.appendToBuffer(piece.data(), slice) - piece.constData());
        return piece;
    }

private:
    QTextCursor cursor;
    const int length;
    const QString separator;
    int from = 0;
    QStringEncoder encoder { QStringEncoder::Utf8 };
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
    OpenedFile opened = open_regular_file(file_path);
    if (!opened.file) {
        return io_failure("open", file_path, opened.error);
    }
    const qint64 need = memory_needed(opened.size, opened.size / TYPICAL_LINE_BYTES);
    const qint64 free_memory = available_memory();
    if (free_memory >= 0 && need > free_memory) {
        return io_failure("open", file_path,
            QStringLiteral("The file is %1; opening it would take about %2 of memory, and %3 is available")
                .arg(data_size(opened.size), data_size(need), data_size(free_memory)));
    }
    if (opened.size > MAX_DOCUMENT_BYTES) {
        return io_failure("open", file_path,
            QStringLiteral("The file is %1; the editor holds at most %2 of text")
                .arg(data_size(opened.size), data_size(MAX_DOCUMENT_BYTES)));
    }

    QTextDocument *document = editor->document();
    const bool was_modified = document->isModified();
    // Kept to put back should the open fail; a new tab has nothing to keep.
    const QString previous = document->isEmpty() ? QString() : text();
    const bool undo_enabled = document->isUndoRedoEnabled();
    const bool center_on_scroll = editor->centerOnScroll();
    QString error;
    {
        // The editor's own signals stay quiet: `changed` comes once, when the document is complete.
        const QSignalBlocker quiet(editor);
        loading = true;
        cancel_requested = false;
        // Turning undo off clears the history, and nothing put in while loading enters it.
        document->setUndoRedoEnabled(false);
        // With centring on, the editor does not lay out the document's last page after every piece
        // to size its scroll bar (which costs as much as putting the piece in).
        editor->setCenterOnScroll(true);
        editor->clear();
        error = read_pieces(*opened.file, opened.size);
        if (!error.isNull()) {
            editor->setPlainText(previous);
            document->setModified(was_modified);
        }
        editor->setCenterOnScroll(center_on_scroll);
        document->setUndoRedoEnabled(undo_enabled);
        loading = false;
    }
    if (!error.isNull()) {
        if (error.isEmpty()) {
            return IoResult::cancelled_by_user();
        }
        return io_failure("open", file_path, error);
    }
    path = file_path;
    document->setModified(false);
    Q_EMIT changed();
    return IoResult::success();
}

QString DocumentTab::read_pieces(QFile &file, qint64 size)
{
    // Returns a null string on success, an empty one when cancelled, the reason otherwise.
    QTextCursor end(editor->document());
    PieceDecoder decoder;
    // The text after the last line break so far. It goes in with the rest of its line, so that a
    // long line is laid out once instead of once per piece.
    QString line_start;
    QByteArray piece(qMax<qint64>(1, piece_size), Qt::Uninitialized);
    qint64 done = 0;
    qint64 characters = 0;
    qint64 lines = 0;
    const qint64 budget = available_memory();
    QElapsedTimer since_yield;
    since_yield.start();

    // Puts `text` at the end, a few thousand lines at a time, letting the event loop run between.
    const auto put_in = [&](const QString &text) -> QString {
        qsizetype from = 0;
        while (from < text.size()) {
            qsizetype to = from;
            int count = 0;
            while (count < LINES_PER_INSERT && to < text.size()) {
                const qsizetype line_break = text.indexOf(u'\n', to);
                to = line_break < 0 ? text.size() : line_break + 1;
                ++count;
            }
            end.insertText(from == 0 && to == text.size() ? text : text.sliced(from, to - from));
            if (characters == 0) {
                // The editor's cursor was where the text went in, and moved along with it: back to
                // the start, where it stays while the rest goes in after it.
                editor->setTextCursor(QTextCursor(editor->document()));
            }
            characters += to - from;
            lines += count;
            from = to;
            if (budget >= 0 && memory_needed(characters + line_start.size(), lines) > budget) {
                return QStringLiteral("There is not enough memory: it would take more than the %1 available")
                    .arg(data_size(budget));
            }
            if (since_yield.elapsed() >= YIELD_INTERVAL_MS) {
                Q_EMIT load_progress(done, size);
                QCoreApplication::processEvents();
                since_yield.restart();
                if (cancel_requested) {
                    return QStringLiteral("");
                }
            }
        }
        return {};
    };

    try {
        while (done < size) {
            const qint64 count = file.read(piece.data(), qMin<qint64>(piece.size(), size - done));
            if (count < 0) {
                return file.errorString();
            }
            if (count == 0) {
                break; // the file got shorter since it was opened
            }
            done += count;
            QString text = decoder.decode(QByteArrayView(piece.constData(), count));
            const qsizetype last_break = text.lastIndexOf(u'\n');
            if (last_break < 0) {
                line_start += text;
            } else {
                line_start += QStringView(text).first(last_break + 1);
                text.remove(0, last_break + 1);
                if (QString error = put_in(std::exchange(line_start, std::move(text))); !error.isNull()) {
                    return error;
                }
            }
        }
        line_start += decoder.finish();
        if (QString error = put_in(line_start); !error.isNull()) {
            return error;
        }
    } catch (const std::bad_alloc &) {
        return QStringLiteral("There is not enough memory to hold it");
    }
    Q_EMIT load_progress(done, size);
    return {};
}

void DocumentTab::cancel_load() { cancel_requested = loading; }

bool DocumentTab::is_loading() const { return loading; }

IoResult DocumentTab::save_to(const QString &file_path)
{
    EncodedText text(editor->document(), platform_line_separator());
    IoResult result = write_whole_file(file_path, [&text] { return text.next(); });
    if (!result.ok) {
        return result;
    }
    path = file_path;
    editor->document()->setModified(false);
    Q_EMIT changed();
    return result;
}
