#include "documents/document_tab.h"

#include "documents/editor/disposal.h"
#include "documents/editor/edit_history.h"
#include "documents/editor/plain_editor.h"
#include "documents/editor/selection_data.h"
#include "documents/files/system_file.h"
#include "documents/jobs/document_loader.h"
#include "documents/jobs/edit_job.h"
#include "documents/jobs/job.h"
#include "documents/jobs/save_job.h"
#include "documents/text/memory_budget.h"
#include "documents/text/text_codec.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Line length assumed before a file is read, to tell how much memory it will need: a log's or a
// note's lines are rarely shorter on average.
constexpr qint64 TYPICAL_LINE_BYTES = 80;
// A stopped edit that removed and put in at most this many characters is taken back at once (a few
// milliseconds), and a stopped Undo or Redo that took at most this many of the document's steps.
constexpr qint64 TAKE_BACK_CHARACTERS = 1 << 16;
constexpr qint64 TAKE_BACK_STEPS = 1 << 11;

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

// Why a job that takes `need` bytes of memory cannot start beside the jobs under way ("would take
// about 2.1 GB of memory, and 1.5 GB is available"); null when it fits or nobody can tell.
QString memory_shortfall(qint64 need)
{
    const qint64 free_memory = memory_free();
    if (free_memory < 0 || need <= free_memory) {
        return {};
    }
    return QStringLiteral("would take about %1 of memory, and %2 is available")
        .arg(data_size(need, free_memory), data_size(free_memory, need));
}

// What a job came to, as the commands hear of it.
IoResult as_io_result(const JobResult &result)
{
    switch (result.outcome) {
    case JobResult::Outcome::Done:
        return IoResult::success();
    case JobResult::Outcome::Failed:
        return IoResult::failure(result.sentence);
    case JobResult::Outcome::Cancelled:
        break;
    }
    return IoResult::cancelled_by_user();
}

} // namespace

DocumentTab::DocumentTab(AppState &state, QWidget *parent)
    : QWidget(parent)
    , state(state)
    , path(std::nullopt)
    , editor(new PlainEditor(this))
{
    // The slices of a big edit, or of its Undo or Redo, are one change, told when it starts and ends.
    connect(editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!job_is(TabJob::Kind::Edit)) {
            Q_EMIT changed();
        }
    });
    editor->installEventFilter(this);
    PlainEditor *plain = plain_editor();
    history = std::make_unique<EditHistory>(plain);
    plain->big_edit = [this](int from, int to, const QString &text) { return start_edit(from, to, text); };
    plain->big_copy = [this](bool cut) { return start_copy(cut); };
    plain->undo_command = [this] { undo(); };
    plain->redo_command = [this] { redo(); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(editor);
    apply_font();
    apply_word_wrap(state.word_wrap);
}

DocumentTab::~DocumentTab()
{
    // The job goes before the documents it reads or writes; nobody here hears of its end.
    if (job) {
        QObject::disconnect(job.get(), nullptr, this, nullptr);
        job.reset();
    }
    // A document half opened goes with the others.
    if (shown_before) {
        show_previous_document();
    }
    // The documents go apart from the window; nobody hears of it.
    blockSignals(true);
    history.reset();
}

PlainEditor *DocumentTab::plain_editor() const { return static_cast<PlainEditor *>(editor); }

DocumentLoader *DocumentTab::loader() const
{
    return job_is(TabJob::Kind::Open) ? static_cast<DocumentLoader *>(job->work_of()) : nullptr;
}

bool DocumentTab::job_is(TabJob::Kind kind) const { return job && job->work_of()->kind() == kind; }

std::optional<QString> DocumentTab::file_shown() const
{
    return loader() ? std::optional<QString>(load_path) : path;
}

QString DocumentTab::name() const { return path ? QFileInfo(*path).fileName() : QStringLiteral("Untitled"); }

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

bool DocumentTab::is_dirty() const { return editor->document()->isModified() || is_changing(); }

QString DocumentTab::title() const
{
    // A document that is opening is named after its file already.
    QString text = loader() ? QFileInfo(load_path).fileName() : name();
    if (is_dirty()) {
        text += QStringLiteral(" \u2022");
    }
    return text;
}

QString DocumentTab::text() const { return document_text(*editor->document()); }

void DocumentTab::load_file(const QString &file_path)
{
    if (job) {
        cancel_job();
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
    if (const QString shortfall = memory_shortfall(need); !shortfall.isNull()) {
        Q_EMIT load_finished(io_failure("open", file_path,
            QStringLiteral("The file is %1; opening it ").arg(data_size(opened.size, 0)) + shortfall));
        return;
    }
    const qint64 free_memory = memory_free();
    load_path = file_path;
    // The document comes in beside the one shown, which shows again should the open not succeed.
    shown_before = editor->document();
    {
        const QSignalBlocker quiet(editor);
        plain_editor()->show_document(plain_editor()->new_document(this));
    }
    plain_editor()->hold(true);
    auto loading =
        std::make_unique<DocumentLoader>(editor, std::move(opened), file_path, piece_size, free_memory, need);
    loading->wait_before_first_text(
        [editor = plain_editor()](QStringView text) { return editor->fonts_ready(text); });
    loading->title = QStringLiteral("Opening %1\u2026").arg(QFileInfo(file_path).fileName());
    DocumentLoader *work = loading.get();
    // Its first piece is read on the next turn of the event loop: the command that opened it (a key,
    // a menu entry, usually with a new tab to lay out and paint) ends first.
    start_job(std::move(loading), false, [this, work](const JobResult &result) { end_load(result, work); });
    // Each piece that goes in is laid out and shown.
    connect(job.get(), &Job::stepped, this, [this] { plain_editor()->text_grew(); });
}

void DocumentTab::start_job(
    std::unique_ptr<TabJob> work, bool at_once, const std::function<void(const JobResult &)> &handle_end)
{
    job = std::make_unique<Job>(std::move(work), this);
    connect(job.get(), &Job::progressed, this, [this] {
        if (DocumentLoader *loading = loader()) {
            Q_EMIT load_progress(loading->done(), loading->total());
        }
        Q_EMIT job_progress();
    });
    connect(job.get(), &Job::ended, this, [this, handle_end](const JobResult &result) {
        last_job_done = result.ok();
        handle_end(result);
    });
    job->start(at_once);
}

bool DocumentTab::finish_job()
{
    bool done = true;
    // A cut's deletion follows its copy: it runs to its end too.
    while (job && !job_is(TabJob::Kind::Open)) {
        done = job->run_to_end();
    }
    return done;
}

void DocumentTab::finish_quick_jobs()
{
    if (job_is(TabJob::Kind::Save) || job_is(TabJob::Kind::Copy)) {
        job->run_to_end();
    }
}

bool DocumentTab::refused_while_busy()
{
    if (!job) {
        return false;
    }
    Q_EMIT edit_refused();
    return true;
}

void DocumentTab::end_jobs_for_close()
{
    finish_quick_jobs();
    // What an edit stopped here did is not taken back: the document goes unsaved.
    closing = true;
    cancel_job();
}

bool DocumentTab::is_changing() const
{
    return job_is(TabJob::Kind::Edit) || (job_is(TabJob::Kind::Copy) && cutting);
}

void DocumentTab::drop_job()
{
    // The work goes here and now (it puts the document back as it leaves it); the job itself once
    // control is back in the event loop, since it is telling of its end.
    std::unique_ptr<TabJob> work = job->take_work();
    Job *over = job.release();
    over->setParent(nullptr);
    over->deleteLater();
    work.reset();
    plain_editor()->release();
    // The job's progress goes before anyone hears how it ended (and a failure box shows over it).
    Q_EMIT job_progress();
}

void DocumentTab::end_load(const JobResult &ended, DocumentLoader *loading)
{
    // The last piece is laid out and shown as the others were.
    plain_editor()->text_grew();
    const FileStamp read_stamp = loading->stamp();
    const qint64 malformed = loading->malformed_bytes();
    drop_job();
    const QString file_path = std::exchange(load_path, QString());
    const IoResult result = ended.outcome == JobResult::Outcome::Failed
        ? io_failure("open", file_path, ended.sentence)
        : as_io_result(ended);
    QTextDocument *filled = editor->document();
    if (result.ok) {
        // The document before, and the versions of its big edits, are left behind.
        history->start_over(filled);
    } else {
        show_previous_document();
    }
    shown_before = nullptr;
    if (result.ok) {
        path = file_path;
        file_stamp = read_stamp;
        malformed_bytes = malformed;
        editor->document()->setModified(false);
        Q_EMIT changed();
    }
    Q_EMIT load_finished(result);
}

bool DocumentTab::start_edit(int from, int to, const QString &text)
{
    if (refused_while_busy()) {
        return true;
    }
    // The new text, in the document's store and in its blocks; the removed text stays in that store,
    // for Undo.
    const qint64 need = document_memory(text.size(), text.size() / 80, 80);
    if (const QString shortfall = memory_shortfall(need); !shortfall.isNull()) {
        Q_EMIT edit_failed(QStringLiteral("This edit ") + shortfall + u'.');
        return true;
    }
    remember_cursor();
    plain_editor()->hold();
    edit_step = {};
    edit_step.undo_position = to;
    edit_step.removed = to - from;
    edit_step.inserted = text.size();
    // The change it makes counts as unsaved from now on.
    Q_EMIT changed();
    auto edit = std::make_unique<EditJob>(editor->document(), from, to, text);
    edit->claim_memory(need);
    edit->title = QStringLiteral("Editing %1\u2026").arg(name());
    EditJob *work = edit.get();
    start_job(std::move(edit), true, [this, work](const JobResult &result) { end_edit(result, work); });
    return true;
}

bool DocumentTab::start_copy(bool cut)
{
    const QTextCursor cursor = editor->textCursor();
    if (cursor.selectionEnd() - cursor.selectionStart() < plain_editor()->big_edit_size) {
        return false;
    }
    if (job) {
        // One job at a time: a copy from a document that is opening is made at once; a cut waits.
        if (cut) {
            Q_EMIT edit_refused();
        }
        return cut;
    }
    // The text for the clipboard.
    const qint64 need = qint64(cursor.selectionEnd() - cursor.selectionStart()) * qint64(sizeof(QChar));
    if (const QString shortfall = memory_shortfall(need); !shortfall.isNull()) {
        Q_EMIT edit_failed(QStringLiteral("This copy ") + shortfall + u'.');
        return true;
    }
    plain_editor()->hold();
    cutting = cut;
    if (cut) {
        Q_EMIT changed();
    }
    auto copying =
        std::make_unique<CopyJob>(editor->document(), cursor.selectionStart(), cursor.selectionEnd());
    copying->title = QStringLiteral("Copying %1\u2026").arg(name());
    CopyJob *work = copying.get();
    start_job(std::move(copying), true, [this, work](const JobResult &result) { end_copy(result, work); });
    return true;
}

void DocumentTab::end_copy(const JobResult &ended, CopyJob *copy)
{
    const IoResult result = as_io_result(ended);
    const int from = copy->start();
    const int to = copy->end();
    const QTextDocument *source = copy->document();
    QString text = result.ok ? copy->take_text() : QString();
    const bool cut = std::exchange(cutting, false);
    drop_job();
    if (!result.ok) {
        if (!result.cancelled) {
            Q_EMIT edit_failed(result.error);
        }
        return;
    }
    const QMimeData *copied = set_clipboard_text(text);
    if (cut) {
        start_edit(from, to, QString());
    } else {
        // The primary selection, most often of the same text, need not make its bytes too.
        SelectionData::copied_to_clipboard(copied, source, from, to);
    }
}

void DocumentTab::show_previous_document()
{
    QTextDocument *filled = editor->document();
    {
        const QSignalBlocker quiet(editor);
        plain_editor()->show_document(shown_before);
    }
    dispose_of(filled);
}

void DocumentTab::end_edit(const JobResult &ended, EditJob *edit)
{
    const IoResult result = as_io_result(ended);
    const int before = edit->steps_before();
    const int position = edit->cursor_position();
    const bool cheap = edit->done() <= TAKE_BACK_CHARACTERS;
    drop_job();
    if (!result.ok) {
        // The change it was to make is not pending any more.
        take_back(before, cheap, true);
        if (!result.cancelled) {
            Q_EMIT edit_failed(result.error);
        }
        return;
    }
    edit_step.steps_before = before;
    edit_step.steps_after = editor->document()->availableUndoSteps();
    edit_step.redo_position = position;
    history->add(edit_step);
    place_cursor(position, position);
    Q_EMIT changed();
}

void DocumentTab::start_history(const EditHistory::Step &step, bool undoing)
{
    // What it puts back goes into the document's blocks (its text is in the document's store).
    const qint64 characters = undoing ? step.removed : step.inserted;
    const qint64 need = document_memory(characters, characters / 80, 80);
    if (const QString shortfall = memory_shortfall(need); !shortfall.isNull()) {
        Q_EMIT edit_failed((undoing ? QStringLiteral("Undo ") : QStringLiteral("Redo ")) + shortfall + u'.');
        return;
    }
    remember_cursor();
    plain_editor()->hold();
    Q_EMIT changed();
    auto stepping =
        std::make_unique<HistoryJob>(editor->document(), undoing ? step.steps_before : step.steps_after);
    stepping->claim_memory(need);
    stepping->title =
        (undoing ? QStringLiteral("Undoing %1\u2026") : QStringLiteral("Redoing %1\u2026")).arg(name());
    HistoryJob *work = stepping.get();
    const int position = undoing ? step.undo_position : step.redo_position;
    start_job(std::move(stepping), true, [this, work, undoing, position](const JobResult &result) {
        end_history(result, work, undoing, position);
    });
}

void DocumentTab::end_history(const JobResult &ended, HistoryJob *stepping, bool undoing, int position)
{
    const IoResult result = as_io_result(ended);
    const int before = stepping->steps_before();
    const bool cheap = stepping->done() <= TAKE_BACK_STEPS;
    drop_job();
    if (!result.ok) {
        take_back(before, cheap, false);
        if (!result.cancelled) {
            Q_EMIT edit_failed(result.error);
        }
        return;
    }
    if (undoing) {
        history->undone();
    } else {
        history->redone();
    }
    place_cursor(position, position);
    Q_EMIT changed();
}

void DocumentTab::take_back(int steps, bool at_once, bool drop_redo)
{
    if (closing) {
        return;
    }
    const auto finish = [this, drop_redo] {
        if (drop_redo) {
            editor->document()->clearUndoRedoStacks(QTextDocument::RedoStack);
        }
        place_cursor(cursor_anchor_before, cursor_position_before);
        Q_EMIT changed();
    };
    if (at_once) {
        step_history_to(editor->document(), steps);
        finish();
        return;
    }
    plain_editor()->hold();
    auto back = std::make_unique<HistoryJob>(editor->document(), steps, true);
    back->title = QStringLiteral("Undoing %1\u2026").arg(name());
    start_job(std::move(back), true, [this, finish](const JobResult &) {
        drop_job();
        finish();
    });
}

void DocumentTab::remember_cursor()
{
    QTextCursor cursor = editor->textCursor();
    cursor_anchor_before = cursor.anchor();
    cursor_position_before = cursor.position();
    // Text that a job puts in at the cursor goes in after it: the cursor stays where the text goes in
    // until the job is done.
    cursor.setKeepPositionOnInsert(true);
    editor->setTextCursor(cursor);
}

void DocumentTab::place_cursor(int anchor, int position)
{
    const QTextDocument *document = editor->document();
    const int last = document->characterCount() - 1;
    QTextCursor cursor(editor->document());
    cursor.setPosition(qBound(0, anchor, last));
    cursor.setPosition(qBound(0, position, last), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

void DocumentTab::undo()
{
    if (refused_while_busy()) {
        return;
    }
    if (const std::optional<EditHistory::Step> step = history->next_undo()) {
        start_history(*step, true);
    } else {
        plain_editor()->undo_document();
    }
}

void DocumentTab::redo()
{
    if (refused_while_busy()) {
        return;
    }
    if (const std::optional<EditHistory::Step> step = history->next_redo()) {
        start_history(*step, false);
    } else {
        plain_editor()->redo_document();
    }
}

bool DocumentTab::can_undo() const { return history->can_undo(); }

bool DocumentTab::can_redo() const { return history->can_redo(); }

void DocumentTab::cut()
{
    if (refused_while_busy()) {
        return;
    }
    plain_editor()->cut_selection();
}

void DocumentTab::copy() { plain_editor()->copy_selection(); }

void DocumentTab::paste()
{
    if (refused_while_busy()) {
        return;
    }
    plain_editor()->paste_clipboard();
}

void DocumentTab::cancel_load()
{
    if (loader()) {
        job->cancel();
    }
}

void DocumentTab::cancel_job()
{
    if (job) {
        job->cancel();
    }
}

bool DocumentTab::is_loading() const { return loader() != nullptr; }

bool DocumentTab::is_busy() const { return job != nullptr; }

QString DocumentTab::busy_text() const { return job ? job->title() : QString(); }

QString DocumentTab::loading_path() const { return load_path; }

qint64 DocumentTab::load_elapsed_ms() const { return loader() ? job->elapsed_ms() : 0; }

qint64 DocumentTab::load_done() const { return loader() ? job->done() : 0; }

qint64 DocumentTab::load_total() const { return loader() ? job->total() : 0; }

qint64 DocumentTab::job_elapsed_ms() const { return job ? job->elapsed_ms() : 0; }

qint64 DocumentTab::job_done() const { return job ? job->done() : 0; }

qint64 DocumentTab::job_total() const { return job ? job->total() : 0; }

bool DocumentTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor && job && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            cancel_job();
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
    if (job) {
        // Half a document must never replace a whole one.
        return io_failure("save", file_path,
            is_loading() ? QStringLiteral("It is still opening")
                         : QStringLiteral("An edit of it is not done"));
    }
    // The save runs to its end here: the caller waits for it.
    SaveJob saving(editor->document(), file_path, platform_line_separator());
    while (saving.step(-1)) { }
    IoResult result = saving.result();
    if (result.ok) {
        record_save(file_path, saving.stamp());
    }
    return result;
}

void DocumentTab::record_save(const QString &file_path, const FileStamp &written)
{
    path = file_path;
    file_stamp = written;
    editor->document()->setModified(false);
    Q_EMIT changed();
}

void DocumentTab::start_save(const QString &file_path)
{
    if (job || editor->document()->characterCount() < save_in_steps_from) {
        Q_EMIT save_finished(save_to(file_path));
        return;
    }
    plain_editor()->hold();
    auto saving = std::make_unique<SaveJob>(editor->document(), file_path, platform_line_separator());
    saving->title = QStringLiteral("Saving %1\u2026").arg(QFileInfo(file_path).fileName());
    SaveJob *work = saving.get();
    start_job(std::move(saving), true, [this, work](const JobResult &result) { end_save(result, work); });
}

bool DocumentTab::is_saving() const { return job_is(TabJob::Kind::Save); }

void DocumentTab::end_save(const JobResult &ended, SaveJob *saving)
{
    // A save that ended before its file took the old one's place leaves the old one whole.
    const IoResult result = saving->finished() ? saving->result() : as_io_result(ended);
    const QString file_path = saving->path();
    const FileStamp written = saving->stamp();
    drop_job();
    if (result.ok) {
        record_save(file_path, written);
    }
    Q_EMIT save_finished(result);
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
