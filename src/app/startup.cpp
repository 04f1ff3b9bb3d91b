#include "app/startup.h"

#include "app/app_constants.h"
#include "app/icon_file.h"
#include "app/mainwindow.h"
#include "app/resource_path.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>

void set_application_names()
{
    QApplication::setOrganizationName(QString::fromLatin1(ORG_NAME));
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME));
#ifdef Q_OS_LINUX
    QApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_FILE_NAME));
#endif
}

std::unique_ptr<QSplashScreen> show_splash()
{
    QApplication::setWindowIcon(icon_from_file(resource_path(QStringLiteral("assets/quillo.ico"))));
    const QPixmap boot(resource_path(QStringLiteral("assets/quillo-boot.png")));
    if (boot.isNull()) {
        return nullptr;
    }
    auto splash = std::make_unique<QSplashScreen>(boot, Qt::WindowStaysOnTopHint);
    splash->show();
    // The event loop is not running yet; without this the splash might stay unpainted while the
    // main window is constructed.
    QApplication::processEvents();
    return splash;
}

void show_main_window(MainWindow &window, QSplashScreen *splash)
{
    window.show();
    if (splash) {
        // Closes the splash but does not delete it; the caller still owns it.
        splash->finish(&window);
    }
}
