#pragma once

// A test's own home: the settings file and the choosers' start folder in a folder of the test's, set
// through the program's seam before anything reads the settings file (on Windows the system's home
// follows no environment variable, so an environment variable would leave the real profile's settings
// file in use). The file choosers' remembered state stays there too, and the choosers are the
// toolkit's own dialogs, which a test can answer; a native one would wait for a real user.

#include "settings/app_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

inline void use_test_home(const QString &folder)
{
    set_home_folder(folder);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(folder).filePath(QStringLiteral(".config"))));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}
