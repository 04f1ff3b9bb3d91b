#include "app/mainwindow.h"
#include "app/startup.h"
#include "documents/files/system_file.h"

#include <QApplication>
#include <QSplashScreen>

#include <memory>

int main(int argc, char *argv[])
{
    map_big_allocations();
    set_application_names();
    // The program has no options of its own; the toolkit takes what it knows.
    QApplication app(argc, argv);
    const std::unique_ptr<QSplashScreen> splash = show_splash();
    MainWindow window;
    show_main_window(window, splash.get());
    return QApplication::exec();
}
