#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QMimeData;
class QTextDocument;

// Deletes a document nobody shows or reads any more on a thread of its own: freeing a large one (its
// blocks and fragments, then its memory given back to the system) takes a tenth of a second for each
// hundred megabytes of text, which would freeze the window. The document must have no cursor that
// anyone still uses, and nothing may reach it afterwards except through a QPointer.
void dispose_of(QTextDocument *document);

// Waits until every document handed to dispose_of() is gone. Runs by itself when the application
// object goes, before the toolkit's fonts do.
void finish_disposals();

// Frees a big text a part at a time, a part each turn of the event loop: the system takes 10 to 15 ms
// to take back the 200 MB of a text of 100 million characters at once. A text that another still
// holds is only let go, and so is a small one.
void dispose_of(QString text);
// The same for bytes (UTF-8 made of such a text).
void dispose_of(QByteArray bytes);

// Puts `text` on the clipboard, as plain text and nothing else; gives the data put there.
const QMimeData *set_clipboard_text(const QString &text);
// Runs `replace`, which may put new data on the clipboard. The text of data set_clipboard_text() put
// there before goes apart, as dispose_of() lets it, once it is replaced.
void replace_clipboard(const std::function<void()> &replace);
