#pragma once

#include <memory>

class MainWindow;
class QSplashScreen;

// The program's start-up, step by step, in the order main() runs it.

// Names the organization, the application and, on Linux, its desktop entry; call before the
// application object exists.
void set_application_names();

// Sets the application's icon and shows the splash screen with the boot image, painted once.
// Gives no splash screen when the image cannot be loaded.
std::unique_ptr<QSplashScreen> show_splash();

// Shows the main window; the splash screen, when there is one, closes once the window is shown.
void show_main_window(MainWindow &window, QSplashScreen *splash);
