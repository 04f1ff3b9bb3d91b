#include "app/app_constants.h"
#include "app/mainwindow.h"
#include "app/resource_path.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication::setOrganizationName(QString::fromLatin1(ORG_NAME));
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME));
    // The program has no options of its own; the toolkit takes what it knows.
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(resource_path(QStringLiteral("assets/quillo.ico"))));

    std::unique_ptr<QSplashScreen> splash;
    const QPixmap boot(resource_path(QStringLiteral("assets/quillo-boot.png")));
    if (!boot.isNull()) {
        splash = std::make_unique<QSplashScreen>(boot, Qt::WindowStaysOnTopHint);
        splash->show();
        QApplication::processEvents();
    }

    MainWindow window;
    window.show();
    if (splash) {
        splash->finish(&window);
    }
    return QApplication::exec();
}
