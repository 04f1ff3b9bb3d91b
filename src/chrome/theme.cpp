// The dark theme, and MainWindow::apply_theme.
#include "chrome/theme.h"

#include "app/mainwindow.h"

#include <QApplication>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

QString theme_style_sheet()
{
    return QStringLiteral(
        "QMainWindow { background: #1e1e1e; }\n"
        "QWidget { color: rgba(255,255,255,0.60); font-size: 13px; }\n"
        "QMenuBar { background: rgba(0,0,0,0.15); border: 0; padding: 2px 4px; }\n"
        "QMenuBar::item { padding: 6px 10px; color: rgba(255,255,255,0.38); }\n"
        "QMenuBar::item:selected { background: rgba(255,255,255,0.06); border-radius: 8px; "
        "color: rgba(255,255,255,0.55); }\n"
        "QMenu { background: #242424; border: 1px solid rgba(255,255,255,0.10); padding: 6px; "
        "border-radius: 10px; }\n"
        "QMenu::item { padding: 8px 12px; border-radius: 8px; color: rgba(255,255,255,0.60); }\n"
        "QMenu::item:selected { background: rgba(255,255,255,0.08); }\n"
        "QFrame#Rail { background: #121212; border-right: 1px solid rgba(255,255,255,0.08); }\n"
        "QLabel#StartTitle { font-size: 84px; font-weight: 300; color: rgba(255,255,255,0.14); "
        "letter-spacing: 1px; }\n"
        "QToolButton#StartCard { background: rgba(255,255,255,0.06); border: 1px solid "
        "rgba(255,255,255,0.10); "
        "border-radius: 18px; padding-top: 14px; color: rgba(255,255,255,0.36); }\n"
        "QToolButton#StartCard:hover { background: rgba(255,255,255,0.08); "
        "border: 1px solid rgba(255,255,255,0.14); color: rgba(255,255,255,0.52); }\n"
        "QToolButton#StartCard:pressed { background: rgba(255,255,255,0.05); }\n"
        "QTabWidget::pane { border: 0; background: transparent; }\n"
        "QTabBar::tab { background: rgba(255,255,255,0.05); border: 1px solid rgba(255,255,255,0.08); "
        "padding: 8px 12px; margin-right: 6px; border-top-left-radius: 10px; border-top-right-radius: 10px; "
        "color: rgba(255,255,255,0.50); }\n"
        "QTabBar::tab:selected { background: rgba(255,255,255,0.07); border-color: rgba(255,255,255,0.12); "
        "color: rgba(255,255,255,0.70); }\n"
        "QPlainTextEdit { background: #171717; border: 1px solid rgba(255,255,255,0.10); border-radius: "
        "14px; "
        "padding: 12px; color: rgba(255,255,255,0.72); selection-background-color: rgba(255,255,255,0.16); "
        "}\n"
        "QStatusBar { background: rgba(0,0,0,0.15); border-top: 1px solid rgba(255,255,255,0.08); "
        "color: rgba(255,255,255,0.40); }\n");
}

QPalette theme_palette()
{
    // Opaque equivalents of the style sheet's translucent whites over its dark surfaces.
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor text(0xa5, 0xa5, 0xa5); // 60 % white over the window
    const QColor disabled_text(0x5c, 0x5c, 0x5c);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x17, 0x17, 0x17));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, QColor(0xbe, 0xbe, 0xbe)); // 72 % white over the editor
    palette.setColor(QPalette::PlaceholderText, disabled_text);
    palette.setColor(QPalette::Button, QColor(0x2b, 0x2b, 0x2b)); // the start cards' 6 % white
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::Midlight, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::Dark, QColor(0x12, 0x12, 0x12));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x3c, 0x3c, 0x3c)); // the editor's selection
    palette.setColor(QPalette::HighlightedText, QColor(0xdc, 0xdc, 0xdc));
    palette.setColor(QPalette::ToolTipBase, QColor(0x24, 0x24, 0x24));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, QColor(0x8c, 0xaa, 0xd0));
    palette.setColor(QPalette::LinkVisited, QColor(0x8c, 0xaa, 0xd0));
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        palette.setColor(QPalette::Disabled, role, disabled_text);
    }
    return palette;
}

void MainWindow::apply_theme()
{
    // One base style on every platform, under the sheet: the platform's own style may draw what the
    // sheet leaves to it with the system's colours instead of the palette (Windows' style gives message
    // boxes white backgrounds under the sheet's white text, and clips the status bar's fields).
    if (QApplication::style()->name().compare(QLatin1String(THEME_BASE_STYLE), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QString::fromLatin1(THEME_BASE_STYLE));
    }
    setStyleSheet(theme_style_sheet());
    // For the whole application, since the toolkit's file dialogs and message boxes are windows
    // of their own, and a window under a style sheet does not take its parent's palette.
    QApplication::setPalette(theme_palette());
    // A tab widget in document mode turns on its tab bar's base, which the style draws as a full-width
    // white rule that no style-sheet rule above reaches; the tabs stand on the window's dark surface.
    tabs->tabBar()->setDrawBase(false);
}
