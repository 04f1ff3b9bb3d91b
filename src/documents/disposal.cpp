#include "documents/disposal.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// The threads still deleting, or done and not yet joined. Only the main thread touches the list.
std::vector<QThread *> &disposing()
{
    static std::vector<QThread *> threads;
    return threads;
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
