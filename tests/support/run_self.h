#pragma once

// Runs test functions of this same test executable in a child process: with a time limit, so that a
// check that hangs fails instead of holding up the suite, and optionally as another user (setpriv),
// since root ignores file modes and may give files away. On Windows the child's log goes to a file: a
// test program without a console writes it to the debugger.

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <sys/types.h>
#endif

struct ChildRun
{
    bool started = false; // the child ran at all (setpriv may be missing)
    bool finished = false; // it ended within the time limit; otherwise it was killed
    bool passed = false; // it finished and every test function passed
    QString output;
};

#ifdef Q_OS_WIN
// Windows has no setuid: a child runs as the user, and no user is named.
struct RunAs;
#else
// A user to run as: its user id, primary group and supplementary groups.
struct RunAs
{
    uid_t uid = 0;
    gid_t gid = 0;
    QList<gid_t> groups;
};
#endif

// Runs `functions` of this executable with `environment` added to the current one, as `user` when given
// (which needs root).
inline ChildRun run_self(const QStringList &functions, const QProcessEnvironment &environment,
    const RunAs *user = nullptr, int timeout_ms = 120000)
{
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys()) {
        full.insert(key, environment.value(key));
    }
    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments = functions;
    // The child runs on the platform of its parent, which may have been named on the command line.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        arguments << QStringLiteral("-platform") << QGuiApplication::platformName();
    }
#ifdef Q_OS_WIN
    Q_ASSERT(!user);
    QTemporaryDir log_folder;
    const QString log = log_folder.filePath(QStringLiteral("log.txt"));
    arguments << QStringLiteral("-o") << log + QStringLiteral(",txt");
#else
    if (user) {
        QStringList groups;
        for (const gid_t group : user->groups) {
            groups << QString::number(group);
        }
        arguments = QStringList { QStringLiteral("--reuid=%1").arg(user->uid),
            QStringLiteral("--regid=%1").arg(user->gid),
            groups.isEmpty() ? QStringLiteral("--clear-groups")
                             : QStringLiteral("--groups=") + groups.join(u','),
            program }
            + arguments;
        program = QStringLiteral("setpriv");
    }
#endif
    QProcess child;
    child.setProcessEnvironment(full);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    ChildRun run;
    run.started = child.waitForStarted();
    if (!run.started) {
        return run;
    }
    run.finished = child.waitForFinished(timeout_ms);
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.output = QString::fromLocal8Bit(child.readAll());
#ifdef Q_OS_WIN
    QFile log_file(log);
    if (log_file.open(QIODevice::ReadOnly)) {
        run.output += QString::fromUtf8(log_file.readAll());
    }
#endif
    run.passed = run.finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return run;
}
