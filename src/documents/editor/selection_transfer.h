#pragma once

// From now on, another program that asks for the text of the clipboard or of the primary selection,
// when it is this program's and big, is handed it in pieces, each made and sent in a fraction of a
// millisecond as the other program takes the one before, the window answering in between. The toolkit
// hands over 12 MB or more at a time, the whole text made at once: 20 to 50 ms in which the window
// answers nothing, for 100 MB. Only the X11 window system hands text over that way; elsewhere (and
// for anything but text) this changes nothing. Call it once the application object is made; calling
// it again does nothing.
void serve_large_selections();
