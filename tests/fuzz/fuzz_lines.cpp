// Fuzz target: editing a document whose long lines are kept as segments. The first byte gives the
// segment size (4 to 35) and the second the length of the long line the document starts with; every
// byte after that is an edit or a move in the editor, some taking the next byte as their argument:
// typing, Backspace, Delete, Return, putting the cursor or a selection somewhere, paste, Cut, Undo,
// Redo, a turn of the event loop (where grown segments are cut again), and the keys that move.
// The text holds U+2029, U+2028, U+FDD0 and U+FDD1 among its words, and pastes may hold half a pair of
// surrogates. After each step the document's text as saved equals the same edits made on a plain string, and
// the line and column the status bar shows are the string's; Undo and Redo only ever bring back a
// text the document had; undoing everything gives back the text it started with.
#include "documents/editor/plain_editor.h"
#include "documents/jobs/document_loader.h"
#include "documents/text/line_segments.h"
#include "documents/text/text_codec.h"
#include "fuzz/fuzz_check.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The reader's position of each position of the document, and back.
QString restored(QString text)
{
    restore_characters(text);
    return text;
}

int reader_position(const QTextDocument &document, int position)
{
    return int(joined_text(&document, 0, position).size());
}

int document_position(const QTextDocument &document, int wanted, bool before_edge)
{
    int found = 0;
    for (int position = 0; position < document.characterCount(); ++position) {
        const int at = reader_position(document, position);
        if (at == wanted) {
            found = position;
            if (before_edge) {
                break;
            }
        } else if (at > wanted) {
            break;
        }
    }
    return found;
}

void press(
    QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

struct Input
{
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    int next() { return at < size ? data[at++] : 0; }
};

} // namespace

// The system's font library keeps some memory to the end that nothing points at any more: not ours.
extern "C" const char *__lsan_default_suppressions() // NOLINT(bugprone-reserved-identifier): LSan's hook
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at the process's exit the toolkit's own globals may be gone first.
    static const QApplication *const app = new QApplication(*argc, *argv);
    static_cast<void>(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input input { data, size };
    if (size < 2) {
        return 0;
    }
    set_segment_size(input.next() % 32 + 4);
    QString text;
    const int length = input.next();
    // With the characters the toolkit's document takes for its own marks among them: characters of the
    // text like any other.
    static const QString words =
        QStringLiteral("lorem\u2029ipsum\u00e9 do\uFDD0lor\U0001F600 sit\u2028amet,\uFDD1 ");
    for (int i = 0; text.size() < length; ++i) {
        text += words.at(i % words.size());
    }
    text += QStringLiteral("\nshort\n") + text;
    // Cut inside a pair of surrogates, the text holds half of one, which goes in as U+FFFD.
    text = restored(stored_text(text));

    PlainEditor editor;
    QTextDocument *document = editor.document();
    document->setUndoRedoEnabled(false);
    SegmentWriter(QTextCursor(document)).write(text);
    document->setUndoRedoEnabled(true);
    editor.setTextCursor(QTextCursor(document));
    FUZZ_CHECK(document_text(*document) == text);

    const QString original = text;
    QSet<QString> seen { text };
    int position = 0;
    int anchor = 0;
    const auto replace_selection = [&](const QString &with) {
        const int from = std::min(position, anchor);
        text.replace(from, std::abs(position - anchor), with);
        position = anchor = from + int(with.size());
    };
    // A place in the text from a byte of the input, never inside a pair of surrogates.
    const auto place = [&text](int byte) {
        int at = byte * int(text.size()) / 255;
        if (at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate()) {
            --at;
        }
        return at;
    };
    const auto follow_cursor = [&] {
        position = reader_position(*document, editor.textCursor().position());
        anchor = reader_position(*document, editor.textCursor().anchor());
    };
    while (input.more()) {
        const int op = input.next() % 12;
        bool follow = false;
        switch (op) {
        case 0: {
            static const QString typed[] = { QStringLiteral("a"), QStringLiteral(" "),
                QStringLiteral("\u00e9"), QStringLiteral("\U0001F600"), QStringLiteral("\t") };
            const QString &t = typed[input.next() % 5];
            replace_selection(t);
            press(&editor, t == QStringLiteral("\t") ? Qt::Key_Tab : Qt::Key_A, Qt::NoModifier, t);
            break;
        }
        case 1:
        case 2: {
            const bool back = op == 1;
            if (position == anchor) {
                // A pair of surrogates goes as one character.
                const auto pair_at = [&text](int at) {
                    return at >= 0 && at + 1 < text.size() && text.at(at).isHighSurrogate()
                        && text.at(at + 1).isLowSurrogate();
                };
                const int step = pair_at(back ? position - 2 : position) ? 2 : 1;
                anchor = std::clamp(position + (back ? -step : step), 0, int(text.size()));
            }
            replace_selection({});
            press(&editor, back ? Qt::Key_Backspace : Qt::Key_Delete);
            break;
        }
        case 3:
            replace_selection(QStringLiteral("\n"));
            press(&editor, Qt::Key_Return);
            break;
        case 4:
        case 5: {
            const int where = input.next();
            QTextCursor cursor = editor.textCursor();
            const int to = document_position(*document, place(where), where % 2);
            if (op == 5) {
                cursor.setPosition(document_position(*document, place(input.next()), false));
            } else {
                cursor.setPosition(to);
            }
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            editor.setTextCursor(cursor);
            follow = true;
            break;
        }
        case 6: {
            const int count = input.next() % 48;
            QString pasted;
            for (int i = 0; i < count; ++i) {
                pasted += i % 17 == 16 ? QStringLiteral("\n") : QString(words.at((i * 7) % words.size()));
            }
            if (pasted.isEmpty() || pasted.back().isHighSurrogate()) {
                pasted += u'x';
            }
            // Half a pair of surrogates goes in as U+FFFD: it could not be saved.
            replace_selection(restored(stored_text(pasted)));
            QGuiApplication::clipboard()->setText(pasted);
            editor.paste_clipboard();
            break;
        }
        case 7:
        case 8:
            if (op == 7) {
                editor.undo_edit();
            } else {
                editor.redo_edit();
            }
            text = document_text(*document);
            FUZZ_CHECK(seen.contains(text));
            follow = true;
            break;
        case 9:
            QCoreApplication::processEvents();
            break;
        case 10: {
            static const int keys[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Up,
                Qt::Key_Down };
            const int which = input.next();
            press(&editor, keys[which % 6],
                (which & 8 ? Qt::ControlModifier : Qt::NoModifier)
                    | (which & 16 ? Qt::ShiftModifier : Qt::NoModifier));
            follow = true;
            break;
        }
        default: {
            if (position == anchor) {
                break;
            }
            const QString selected = text.mid(std::min(position, anchor), std::abs(position - anchor));
            replace_selection({});
            editor.cut_selection();
            FUZZ_CHECK(QGuiApplication::clipboard()->text() == selected);
            break;
        }
        }
        if (qEnvironmentVariableIsSet("QUILLO_FUZZ_TRACE")) {
            // To follow an input that breaks an invariant: each step, the model and the document.
            std::fprintf(stderr, "op %d: model %d-%d \"%s\"; document %d-%d \"%s\"\n", op, anchor, position,
                qPrintable(text), editor.textCursor().anchor(), editor.textCursor().position(),
                qPrintable(document->toRawText().replace(QChar(QChar::ParagraphSeparator), u'|')));
        }
        if (qEnvironmentVariableIsSet("QUILLO_FUZZ_TRACE") && document_text(*document) != text) {
            const QString got = document_text(*document);
            qsizetype at = 0;
            while (at < got.size() && at < text.size() && got[at] == text[at]) {
                ++at;
            }
            std::fprintf(stderr, "  differ at %lld: document \"%s\" model \"%s\"\n", (long long)at,
                qPrintable(QString::fromLatin1(got.mid(at - 5, 20).toUtf8().toHex(' '))),
                qPrintable(QString::fromLatin1(text.mid(at - 5, 20).toUtf8().toHex(' '))));
        }
        FUZZ_CHECK(document_text(*document) == text);
        seen.insert(text);
        if (follow) {
            follow_cursor();
        }
        const QTextCursor cursor = editor.textCursor();
        FUZZ_CHECK(reader_position(*document, cursor.position()) == position);
        FUZZ_CHECK(reader_position(*document, cursor.anchor()) == anchor);
        const LinePosition shown = line_position(cursor);
        const QString before = text.first(position);
        if (qEnvironmentVariableIsSet("QUILLO_FUZZ_TRACE")) {
            QString blocks;
            for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
                blocks += (is_continuation(block) ? QStringLiteral("+") : QStringLiteral("|"))
                    + QString::number(block.length() - 1);
            }
            std::fprintf(stderr, "  shown line %d column %d, model position %d, blocks %s\n", shown.line,
                shown.column, position, qPrintable(blocks));
        }
        FUZZ_CHECK(shown.line == before.count(u'\n'));
        FUZZ_CHECK(shown.column == position - (before.lastIndexOf(u'\n') + 1));
    }
    while (document->isUndoAvailable()) {
        editor.undo_edit();
        FUZZ_CHECK(seen.contains(document_text(*document)));
    }
    FUZZ_CHECK(document_text(*document) == original);
    return 0;
}
