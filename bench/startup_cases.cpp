// Start-up: from the process's start to the first paint of its main window.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "cases.h"
#include "documents/files/system_file.h"
#include "measure.h"

#include <QApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Watches every widget for the first paint of `window`; once that pass of painting is over,
// prints the time since `spawn_ns` and ends the process (nothing after it is measured).
class FirstPaint : public QObject
{
public:
    FirstPaint(const QWidget *window, qint64 spawn_ns)
        : window(window)
        , spawn_ns(spawn_ns)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == window) {
            painted = true;
            // A whole window is painted within one delivery; this runs once it has returned.
            QTimer::singleShot(0, this, [this] {
                print_figure("first_paint_ms", ms_between(spawn_ns, now_ns()));
                std::fflush(stdout);
                std::_Exit(EXIT_SUCCESS);
            });
        }
        return false;
    }

private:
    const QWidget *window;
    qint64 spawn_ns;
    bool painted = false;
};

int quillo_start(int argc, char **argv, qint64 spawn_ns)
{
    // The steps of main(), with the probe put in before the window shows.
    map_big_allocations();
    set_application_names();
    QApplication app(argc, argv);
    const qint64 app_ns = now_ns();
    const std::unique_ptr<QSplashScreen> splash = show_splash();
    const qint64 splash_ns = now_ns();
    MainWindow window;
    const qint64 window_ns = now_ns();
    print_figure("app_ms", ms_between(spawn_ns, app_ns));
    print_figure("splash_ms", ms_between(app_ns, splash_ns));
    print_figure("construct_ms", ms_between(splash_ns, window_ns));
    const FirstPaint probe(&window, spawn_ns);
    show_main_window(window, splash.get());
    print_figure("shown_ms", ms_between(spawn_ns, now_ns()));
    return QApplication::exec();
}

int empty_start(int argc, char **argv, qint64 spawn_ns)
{
    QApplication app(argc, argv);
    const qint64 app_ns = now_ns();
    QMainWindow window;
    window.setCentralWidget(new QPlainTextEdit(&window));
    window.resize(1200, 720);
    const qint64 window_ns = now_ns();
    print_figure("app_ms", ms_between(spawn_ns, app_ns));
    print_figure("construct_ms", ms_between(app_ns, window_ns));
    const FirstPaint probe(&window, spawn_ns);
    window.show();
    print_figure("shown_ms", ms_between(spawn_ns, now_ns()));
    return QApplication::exec();
}

} // namespace

int run_startup_case(int argc, char **argv, const QStringList &args)
{
    bool ok = false;
    const qint64 spawn_ns = args.value(1).toLongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "startup needs the time the process was started\n");
        return 2;
    }
    print_figure("main_ms", ms_between(spawn_ns, now_ns()));
    return args.value(0) == QStringLiteral("quillo") ? quillo_start(argc, argv, spawn_ns)
                                                     : empty_start(argc, argv, spawn_ns);
}
