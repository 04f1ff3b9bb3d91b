#pragma once

// Fonts for the tests that lay text out: DejaVu, which the test machines install (Debian's
// fonts-dejavu-core). The offscreen platform on Windows knows only the fonts in the toolkit's own
// folder, which a deployed toolkit lacks: there they are added from their files (under Wine, the
// host's), so that text has glyphs of a real size.

#include <QDir>
#include <QFontDatabase>
#include <QString>

inline void add_test_fonts()
{
    if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans"))) {
        const QDir fonts(QStringLiteral("/usr/share/fonts/truetype/dejavu"));
        for (const QString &name : fonts.entryList({ QStringLiteral("*.ttf") })) {
            QFontDatabase::addApplicationFont(fonts.filePath(name));
        }
    }
}
