// MainWindow: construction, the two pages, and creating tabs.
#include "app/mainwindow.h"

#include "app/app_constants.h"
#include "app/icon_file.h"
#include "app/resource_path.h"
#include "app/start_page.h"
#include "chrome/plain_text.h"
#include "documents/document_tab.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>

MainWindow::MainWindow()
    : state(load_state())
{
    setWindowTitle(QString::fromLatin1(APP_NAME));
    resize(1200, 720);
    const QIcon icon = icon_from_file(resource_path(QStringLiteral("assets/quillo.ico")));
    setWindowIcon(icon);
    // Start-up has set it already, from the same file and the same cached images; setting it again
    // would only send every image of every size to the window system once more, for the splash
    // screen.
    if (!same_images(QApplication::windowIcon(), icon)) {
        QApplication::setWindowIcon(icon);
    }

    _build_status_bar();

    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    tabs->setMovable(true);
    tabs->setTabsClosable(true);
    connect(tabs, &QTabWidget::tabCloseRequested, this, &MainWindow::close_tab);
    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::update_status_bar);

    start_page = new StartPage(QString::fromLatin1(APP_NAME), this);
    connect(start_page, &StartPage::new_file_clicked, this, &MainWindow::on_start_new_file);
    connect(start_page, &StartPage::open_folder_clicked, this, &MainWindow::on_start_open_folder);

    stack = new QStackedWidget(this);
    stack->addWidget(start_page);
    stack->addWidget(tabs);
    setCentralWidget(stack);

    _build_actions();
    _build_menus();
    apply_theme();
    show_start();

    // A logout or shutdown asks about unsaved changes as closing the window does.
    _watch_session_end();
}

void MainWindow::show_start()
{
    stack->setCurrentIndex(0);
    update_status_bar();
}

void MainWindow::show_editor()
{
    stack->setCurrentIndex(1);
    update_status_bar();
}

DocumentTab *MainWindow::current_tab() const { return qobject_cast<DocumentTab *>(tabs->currentWidget()); }

void MainWindow::new_tab()
{
    auto *tab = new DocumentTab(state);
    connect(tab, &DocumentTab::changed, this, &MainWindow::refresh_tab_title);
    connect(tab, &DocumentTab::job_progress, this, [this, tab] {
        if (tab == current_tab()) {
            _show_job_progress();
        }
    });
    connect(tab, &DocumentTab::edit_refused, this, [this, tab] { _say_busy(tab); });
    connect(tab, &DocumentTab::edit_failed, this, [this](const QString &message) {
        statusBar()->showMessage(QStringLiteral("The edit was not made: ") + message, 15000);
    });
    const int index = tabs->addTab(tab, without_mnemonics(tab->title()));
    tabs->setCurrentIndex(index);
    tab->editor->setFocus();
    refresh_tab_title();
}

void MainWindow::refresh_tab_title()
{
    // A change since the session's question round: the next close asks again.
    session_answered = false;
    if (tabs->currentIndex() >= 0) {
        _set_tab_text(current_tab());
    }
    update_status_bar();
}

void MainWindow::_set_tab_text(DocumentTab *tab)
{
    const int index = tabs->indexOf(tab);
    if (!tab || index < 0) {
        return;
    }
    // Setting the same text again would still lay the tab bar out and repaint the whole page under
    // it, editor and all, on every keystroke.
    const QString text = without_mnemonics(tab->title());
    if (tabs->tabText(index) != text) {
        tabs->setTabText(index, text);
    }
}

void MainWindow::on_start_new_file()
{
    show_editor();
    new_tab();
}

void MainWindow::on_start_open_folder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Open Folder"), home_folder());
    if (folder.isEmpty()) {
        return;
    }
    show_editor();
    new_tab();
    // The path as the chooser gave it: with forward slashes on every system.
    statusBar()->showMessage(QStringLiteral("Opened folder: ") + folder, 4000);
}
