#include "documents/document_tab.h"

#include "documents/document_loader.h"
#include "documents/plain_editor.h"
#include "documents/save_job.h"
#include "documents/system_file.h"
#include "documents/text_codec.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// How long one step of an open works before the event loop runs again. A key takes three turns of
// the event loop to be read, handled and painted, each with a step: with 2 ms steps it waits a few
// milliseconds, well under a frame, and the open takes about 5 % longer than with 4 ms steps.
constexpr qint64 LOAD_STEP_MS = 2;
// How often an open reports its progress.
constexpr qint64 PROGRESS_INTERVAL_MS = 50;
// Line length assumed before a file is read, to tell how much memory it will need: a log's or a
// note's lines are rarely shorter on average.
constexpr qint64 TYPICAL_LINE_BYTES = 80;

// Keys that would change the text: anything that types a character, and the keys that delete or
// break lines.
bool is_editing_key(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    for (const auto key : { QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
             QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine,
             QKeySequence::DeleteCompleteLine }) {
        if (event->matches(key)) {
            return true;
        }
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

DocumentTab::DocumentTab(AppState &state, QWidget *parent)
    : QWidget(parent)
    , state(state)
    , path(std::nullopt)
    , editor(new PlainEditor(this))
    , load_timer(new QTimer(this))
{
    connect(editor, &QPlainTextEdit::textChanged, this, &DocumentTab::changed);
    // Each step of an open runs once the events that came meanwhile (input, repaints) are handled.
    load_timer->setSingleShot(true);
    load_timer->setInterval(0);
    connect(load_timer, &QTimer::timeout, this, &DocumentTab::run_load_step);
    editor->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(editor);
    apply_font();
    apply_word_wrap(state.word_wrap);
}

DocumentTab::~DocumentTab() = default;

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
    // A document that is opening is named after its file already.
    const std::optional<QString> file = loader ? std::optional<QString>(load_path) : path;
    QString name = file ? QFileInfo(*file).fileName() : QStringLiteral("Untitled");
    if (is_dirty()) {
        name += QStringLiteral(" \u2022");
    }
    return name;
}

QString DocumentTab::text() const { return document_text(*editor->document()); }

void DocumentTab::load_file(const QString &file_path)
{
    if (loader) {
        cancel_load();
    }
    OpenedFile opened = open_regular_file(file_path);
    if (!opened.file) {
        Q_EMIT load_finished(io_failure("open", file_path, opened.error));
        return;
    }
    // The size first: any size a file system reports is refused there, before it is reckoned with.
    if (opened.size > MAX_DOCUMENT_BYTES) {
        Q_EMIT load_finished(io_failure("open", file_path,
            QStringLiteral("The file is %1; the editor holds at most %2 of text")
                .arg(
                    data_size(opened.size, MAX_DOCUMENT_BYTES), data_size(MAX_DOCUMENT_BYTES, opened.size))));
        return;
    }
    // Lines of a typical length; a longer line counts as it is read.
    const qint64 need = document_memory(opened.size, opened.size / TYPICAL_LINE_BYTES, TYPICAL_LINE_BYTES);
    // What other documents still opening will take is not free for this one.
    qint64 free_memory = available_memory();
    if (free_memory >= 0) {
        free_memory = qMax<qint64>(0, free_memory - DocumentLoader::memory_promised());
    }
    if (free_memory >= 0 && need > free_memory) {
        Q_EMIT load_finished(io_failure("open", file_path,
            QStringLiteral("The file is %1; opening it would take about %2 of memory, and %3 is available")
                .arg(data_size(opened.size, 0), data_size(need, free_memory), data_size(free_memory, need))));
        return;
    }
    load_path = file_path;
    loader =
        std::make_unique<DocumentLoader>(editor, std::move(opened), file_path, piece_size, free_memory, need);
    load_clock.start();
    since_progress.start();
    // The first step at once: the first page of text is there when the window next paints.
    run_load_step();
}

void DocumentTab::run_load_step()
{
    if (!loader) {
        return;
    }
    bool more = false;
    try {
        more = loader->step(LOAD_STEP_MS);
    } catch (...) {
        // No exception leaves an event handler; the load ends as a failed one, the tab as it was.
        end_load(io_failure("open", load_path, QStringLiteral("An unexpected error ended the reading")));
        return;
    }
    if (more) {
        if (since_progress.elapsed() >= PROGRESS_INTERVAL_MS) {
            since_progress.restart();
            Q_EMIT load_progress(loader->done(), loader->total());
        }
        load_timer->start();
        return;
    }
    if (!loader->error().isNull()) {
        end_load(io_failure("open", load_path, loader->error()));
        return;
    }
    Q_EMIT load_progress(loader->done(), loader->total());
    loader->commit();
    end_load(IoResult::success());
}

void DocumentTab::end_load(const IoResult &result)
{
    load_timer->stop();
    const FileStamp read_stamp = loader->stamp();
    const qint64 malformed = loader->malformed_bytes();
    // Puts the editor back: editable, with undo; with its old text unless the load succeeded.
    loader.reset();
    const QString file_path = std::exchange(load_path, QString());
    if (result.ok) {
        path = file_path;
        file_stamp = read_stamp;
        malformed_bytes = malformed;
        editor->document()->setModified(false);
        Q_EMIT changed();
    }
    Q_EMIT load_finished(result);
}

void DocumentTab::cancel_load()
{
    if (loader) {
        end_load(IoResult::cancelled_by_user());
    }
}

bool DocumentTab::is_loading() const { return loader != nullptr; }

QString DocumentTab::loading_path() const { return load_path; }

qint64 DocumentTab::load_elapsed_ms() const { return loader ? load_clock.elapsed() : 0; }

qint64 DocumentTab::load_done() const { return loader ? loader->done() : 0; }

qint64 DocumentTab::load_total() const { return loader ? loader->total() : 0; }

bool DocumentTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor && loader && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            cancel_load();
            return true;
        }
        if (is_editing_key(key)) {
            Q_EMIT edit_refused();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

IoResult DocumentTab::save_to(const QString &file_path)
{
    if (loader) {
        // Half a document must never replace a whole one.
        return io_failure("save", file_path, QStringLiteral("It is still opening"));
    }
    SaveJob job(editor->document(), file_path, platform_line_separator());
    while (job.step(-1)) { }
    IoResult result = job.result();
    if (!result.ok) {
        return result;
    }
    path = file_path;
    file_stamp = job.stamp();
    editor->document()->setModified(false);
    Q_EMIT changed();
    return result;
}

bool DocumentTab::changed_on_disk() const
{
    if (!path) {
        return false;
    }
    // A tab with a path read or wrote its file; if the file could not be looked at then, nothing
    // shows that it is still the one read or written.
    const FileStamp now = stamp_of(*path);
    return now.exists && now.regular && now != file_stamp;
}
