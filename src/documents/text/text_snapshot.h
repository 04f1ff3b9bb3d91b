#pragma once

#include "documents/text/memory_budget.h"

#include <QString>

#include <atomic>
#include <future>
#include <optional>

class QTextDocument;

// The joined text of a document between two positions (as joined_text() gives it: lines joined by LF,
// every other character as it is), made on a thread of its own. The toolkit copies a document's whole
// text in one call several times faster than any reading of it block by block can (each block is
// looked up in a tree), but in one call: too long for the window's thread.
//
// The toolkit's copy reads nothing but the document's store of characters and its list of pieces,
// which only an edit changes: the window's thread may read them meanwhile (to paint the document, or
// to answer a question about it), never write them. So the document must not change, nor go, until
// the text is taken or the snapshot destroyed (a job of its tab holds it: nothing edits it meanwhile);
// destroying the snapshot waits for the thread, whose copy of the whole text cannot be stopped.
class TextSnapshot
{
public:
    // The same text, taken here and now in one call where a snapshot suits: for the primary selection,
    // which another program asks for and waits for. Nothing where it does not suit or could not be made.
    static std::optional<QString> take_at_once(const QTextDocument *document, int from, int to);

    // Whether the text of `document` between `from` and `to` is best taken this way: its lines are
    // whole blocks (no segments, whose breaks are no line's), the text wanted is most of the document's
    // (the copy is of all of it, cut afterwards), and there is memory to spare for that copy.
    static bool suits(const QTextDocument *document, int from, int to);

    // Starts the thread.
    TextSnapshot(const QTextDocument *document, int from, int to);
    ~TextSnapshot();
    TextSnapshot(const TextSnapshot &) = delete;
    TextSnapshot &operator=(const TextSnapshot &) = delete;

    // Waits up to `ms` milliseconds (a negative wait: until it ends) for the thread; true once it ended.
    bool wait(qint64 ms);
    // Once the thread ended, the text; nothing when it could not be made (there was not the memory, or
    // the document's text did not break where its blocks do), and the caller reads it block by block.
    std::optional<QString> take();

private:
    // The copy of the whole text, until it is taken.
    MemoryClaim memory;
    std::atomic<bool> stopping { false };
    std::future<std::optional<QString>> made;
};
