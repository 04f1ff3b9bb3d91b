#pragma once

#include <QIcon>
#include <QString>

// The icon in the image file `path`, with every image the file holds (an .ico holds one per size;
// when a size repeats, the first image of that size is kept). Each image is decoded once per run:
// the same unchanged file asked for again (start-up sets it as the application's icon, then the
// main window sets it again) comes from the toolkit's pixmap cache. A missing or unreadable file
// gives an icon without images.
QIcon icon_from_file(const QString &path);

// True when both icons show the very same images at every size (the same pixmaps, not merely
// equal ones): setting one in place of the other changes nothing on the screen.
bool same_images(const QIcon &a, const QIcon &b);
