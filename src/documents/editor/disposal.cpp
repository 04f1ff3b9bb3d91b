#include "documents/editor/disposal.h"

#include "documents/editor/clipboard_text.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The threads still deleting, or done and not yet joined. Only the main thread touches the list.
std::vector<QThread *> &disposing()
{
    static std::vector<QThread *> threads;
    return threads;
}

// How much of a text goes at each turn: freed at once, 16 MB takes the system 1 to 2 ms.
constexpr qsizetype RELEASE_BYTES = qsizetype(16) * 1024 * 1024;

// The data that set_clipboard_text() last put on the clipboard, while the clipboard has it.
QPointer<QMimeData> &clipboard_data()
{
    static QPointer<QMimeData> data;
    return data;
}

template <typename Text> void release_in_parts(Text text)
{
    constexpr qsizetype part = RELEASE_BYTES / qsizetype(sizeof(typename Text::value_type));
    QCoreApplication *application = QCoreApplication::instance();
    if (text.capacity() <= part || !text.isDetached() || !application) {
        return;
    }
    // Shrunk a part at a time: the memory allocator gives the end of a big block back to the system
    // as the block shrinks. The timer belongs to the application, which frees the rest as it goes.
    auto *timer = new QTimer(application);
    timer->callOnTimeout(timer, [timer, held = std::move(text)]() mutable {
        if (held.size() > part) {
            held.resize(held.size() - part);
            held.squeeze();
            return;
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(0);
}

} // namespace

void dispose_of(QTextDocument *document)
{
    if (!document) {
        return;
    }
    static const bool registered = [] {
        qAddPostRoutine(finish_disposals);
        return true;
    }();
    Q_UNUSED(registered);
    std::vector<QThread *> &threads = disposing();
    std::erase_if(threads, [](QThread *thread) {
        if (!thread->isFinished()) {
            return false;
        }
        thread->wait();
        delete thread;
        return true;
    });
    // Nothing it might still say reaches anyone: it changes no more.
    document->disconnect();
    if (QAbstractTextDocumentLayout *layout = document->documentLayout()) {
        layout->disconnect();
    }
    document->setParent(nullptr);
    QThread *thread = QThread::create([document] { delete document; });
    document->moveToThread(thread);
    threads.push_back(thread);
    thread->start(QThread::LowPriority);
}

void finish_disposals()
{
    for (QThread *thread : std::exchange(disposing(), {})) {
        thread->wait();
        delete thread;
    }
}

void dispose_of(QString text) { release_in_parts(std::move(text)); }

void dispose_of(QByteArray bytes) { release_in_parts(std::move(bytes)); }

const QMimeData *set_clipboard_text(const QString &text)
{
    replace_clipboard([&text] {
        auto *data = new ClipboardText(text);
        QGuiApplication::clipboard()->setMimeData(data);
        clipboard_data() = data;
    });
    return clipboard_data();
}

void replace_clipboard(const std::function<void()> &replace)
{
    // A second reference to the old text, so that the clipboard deleting its data does not free it (and
    // while the clipboard keeps it, dispose_of() only lets it go).
    const QMimeData *before = clipboard_data();
    QString old = before ? before->text() : QString();
    replace();
    dispose_of(std::move(old));
}
