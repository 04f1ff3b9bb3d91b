#pragma once

class QTextDocument;

// Deletes a document nobody shows or reads any more on a thread of its own: freeing a large one (its
// blocks and fragments, then its memory given back to the system) takes a tenth of a second for each
// hundred megabytes of text, which would freeze the window. The document must have no cursor that
// anyone still uses, and nothing may reach it afterwards except through a QPointer.
void dispose_of(QTextDocument *document);

// Waits until every document handed to dispose_of() is gone. Runs by itself when the application
// object goes, before the toolkit's fonts do.
void finish_disposals();
