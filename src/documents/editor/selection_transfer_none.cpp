#include "documents/editor/selection_transfer.h"

// The Windows clipboard is handed its text by the toolkit, as UTF-16 in one piece.
void serve_large_selections() { }
