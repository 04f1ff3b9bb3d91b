// The dark theme, and MainWindow::apply_theme.
#include "chrome/theme.h"

#include "app/mainwindow.h"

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
        "QToolButton#StartCard { background: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.10); "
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
        "QPlainTextEdit { background: #171717; border: 1px solid rgba(255,255,255,0.10); border-radius: 14px; "
        "padding: 12px; color: rgba(255,255,255,0.72); selection-background-color: rgba(255,255,255,0.16); }\n"
        "QStatusBar { background: rgba(0,0,0,0.15); border-top: 1px solid rgba(255,255,255,0.08); "
        "color: rgba(255,255,255,0.40); }\n");
}

void MainWindow::apply_theme()
{
    setStyleSheet(theme_style_sheet());
}
