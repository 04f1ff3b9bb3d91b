// The driver: writes the test documents, runs every case in processes of its own, prints the table.
#include "driver.h"

#include "cases.h"
#include "documents.h"
#include "measure.h"
#include "settings/app_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

constexpr qsizetype MB = 1000 * 1000;

// Where the children run: a home of their own (settings file, recent list), and the source folder
// as working folder, where Quillo finds its images.
struct Setting
{
    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    QString document(const QString &name) const { return root.filePath(QStringLiteral("docs/") + name); }
};

// Starts one case and collects its figures into `runs`.
void run_case(const QStringList &args, const Setting &setting, CaseRuns &runs, int timeout_s = 600,
    bool with_spawn_time = false)
{
    QProcess child;
    child.setProcessEnvironment(setting.environment);
    child.setWorkingDirectory(QStringLiteral(QUILLO_SOURCE_DIR));
    QStringList arguments = QStringList { QStringLiteral("--case") } + args;
    if (with_spawn_time) {
        arguments.append(QString::number(now_ns()));
    }
    child.start(QCoreApplication::applicationFilePath(), arguments);
    const bool finished = child.waitForFinished(timeout_s * 1000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString what = args.join(u' ');
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        const QString reason = !finished ? QStringLiteral("timed out after %1 s").arg(timeout_s)
            : child.exitStatus() != QProcess::NormalExit ? QStringLiteral("crashed")
                                                         : QStringLiteral("failed");
        runs.errors.append(
            QStringLiteral("%1: %2 %3")
                .arg(what, reason, QString::fromLocal8Bit(child.readAllStandardError()).trimmed().left(300)));
        return;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        bool ok = false;
        const double value = parts.value(1).toDouble(&ok);
        if (parts.size() == 2 && ok) {
            runs.figures[QString::fromLatin1(parts[0])].push_back(value);
        }
    }
    std::fprintf(stderr, ".");
}

bool prepare(Setting &setting)
{
    const QDir root(setting.root.path());
    if (!setting.root.isValid() || !root.mkpath(QStringLiteral("docs"))
        || !root.mkpath(QStringLiteral("home")) || !root.mkpath(QStringLiteral("run"))) {
        return false;
    }
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setting.environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    setting.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    const QByteArray lines_100 = document_lines(100 * MB, "\n");
    // A settings file as a user's would be: ten recent documents, read at every start.
    AppState state = AppState::defaults();
    for (int i = 0; i < 10; ++i) {
        state.recent_files.append(setting.document(QStringLiteral("recent-%1.log").arg(i)));
    }
    return write_document(root.filePath(QStringLiteral("home/.quillo_settings.json")), serialize_state(state))
        && write_document(setting.document(QStringLiteral("1mb.log")), document_lines(1 * MB, "\n"))
        && write_document(setting.document(QStringLiteral("10mb.log")), document_lines(10 * MB, "\n"))
        && write_document(setting.document(QStringLiteral("10mb-crlf.log")), document_lines(10 * MB, "\r\n"))
        && write_document(setting.document(QStringLiteral("100mb.log")), lines_100)
        && write_document(setting.document(QStringLiteral("save-expected.log")), lines_100)
        && write_document(setting.document(QStringLiteral("line-10mb.log")), document_single_line(10 * MB))
        && write_document(setting.document(QStringLiteral("line-1mb.log")), document_single_line(1 * MB))
        && write_document(setting.document(QStringLiteral("20kb.log")), document_lines(20 * 1000, "\n"));
}

const QStringList SUBJECTS = { QStringLiteral("quillo"), QStringLiteral("bare") };

void run_startup(const Setting &setting, int runs, Results &results)
{
    const QStringList subjects = { QStringLiteral("quillo"), QStringLiteral("empty") };
    CaseRuns warm_up;
    for (const QString &subject : subjects) {
        run_case({ QStringLiteral("startup"), subject }, setting, warm_up, 60, true);
    }
    // Alternating, so that a slow spell of the machine falls on both alike, each after a pause in
    // which the window system and the kernel finish with the process before.
    for (int i = 0; i < runs; ++i) {
        for (const QString &subject : subjects) {
            QThread::msleep(300);
            run_case({ QStringLiteral("startup"), subject }, setting,
                results[QStringLiteral("startup ") + subject], 60, true);
        }
    }
}

void run_opens(const Setting &setting, int runs, Results &results)
{
    const struct
    {
        const char *file;
        const char *label;
        int runs;
    } documents[] = { { "1mb.log", "1mb", runs + 4 }, { "10mb.log", "10mb", runs + 2 },
        { "10mb-crlf.log", "10mb-crlf", runs + 2 }, { "100mb.log", "100mb", runs } };
    for (const auto &document : documents) {
        for (int i = 0; i < document.runs; ++i) {
            for (const QString &subject : SUBJECTS) {
                run_case(
                    { QStringLiteral("open"), subject, setting.document(QString::fromLatin1(document.file)) },
                    setting,
                    results[QStringLiteral("open %1 %2").arg(subject, QLatin1String(document.label))]);
            }
        }
    }
}

void run_edits_and_saves(const Setting &setting, int runs, Results &results)
{
    for (int i = 0; i < runs; ++i) {
        for (const QString &subject : SUBJECTS) {
            run_case({ QStringLiteral("edit"), subject, setting.document(QStringLiteral("100mb.log")) },
                setting, results[QStringLiteral("edit ") + subject]);
        }
    }
    for (int i = 0; i < runs; ++i) {
        for (const QString &subject : SUBJECTS) {
            // A copy each time: the save writes over the file it opened. With a second name (a hard
            // link), the file is written in place instead of replaced.
            for (const bool second_name : { false, true }) {
                const QString copy = setting.document(QStringLiteral("save-%1.log").arg(subject));
                const QString link = copy + QStringLiteral(".second");
                QFile::remove(copy);
                QFile::remove(link);
                QFile::copy(setting.document(QStringLiteral("100mb.log")), copy);
                if (second_name
                    && ::link(QFile::encodeName(copy).constData(), QFile::encodeName(link).constData())
                        != 0) {
                    std::fprintf(stderr, "no second name for %s\n", qPrintable(copy));
                }
                run_case({ QStringLiteral("save"), subject, copy,
                             setting.document(QStringLiteral("save-expected.log")) },
                    setting,
                    results[(second_name ? QStringLiteral("save in place ") : QStringLiteral("save "))
                        + subject]);
                QFile::remove(copy);
                QFile::remove(link);
            }
        }
    }
}

// Whether an accessibility bus is there to ask through; it is told that assistive technology is on
// (or, `enabled` false, off again), so that the cases' windows answer on it from their start.
bool accessibility_bus(bool enabled)
{
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        return false;
    }
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
            QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
            QStringLiteral("variant:boolean:%1")
                .arg(enabled ? QStringLiteral("true") : QStringLiteral("false")) });
    return send.waitForFinished(10000) && send.exitStatus() == QProcess::NormalExit && send.exitCode() == 0;
}

void run_during(const Setting &setting, int runs, Results &results)
{
    const QString document = setting.document(QStringLiteral("100mb.log"));
    for (const char *mode : { "type", "scroll" }) {
        for (int i = 0; i < runs; ++i) {
            for (const QString &subject : SUBJECTS) {
                run_case({ QStringLiteral("during"), subject, document, QString::fromLatin1(mode) }, setting,
                    results[QStringLiteral("during %1 %2").arg(subject, QLatin1String(mode))]);
            }
        }
    }
    if (!accessibility_bus(true)) {
        results[QStringLiteral("during quillo a11y")].errors.append(QStringLiteral(
            "during a11y: no accessibility bus (run under dbus-run-session, with at-spi2-core)"));
        return;
    }
    for (int i = 0; i < runs; ++i) {
        for (const QString &subject : SUBJECTS) {
            run_case({ QStringLiteral("during"), subject, document, QStringLiteral("a11y") }, setting,
                results[QStringLiteral("during %1 a11y").arg(subject)]);
        }
    }
    accessibility_bus(false);
}

// Moving, editing and resizing in the 100 MB document, with lines wrapped and not; and the same in a
// document of 20 kB, for what a resize of the window takes whatever the document.
void run_layout(const Setting &setting, int runs, Results &results)
{
    const struct
    {
        const char *file;
        const char *wrap;
        const char *label;
    } sessions[] = { { "100mb.log", "wrap", "wrap" }, { "100mb.log", "nowrap", "nowrap" },
        { "20kb.log", "wrap", "small" } };
    for (const auto &session : sessions) {
        for (int i = 0; i < runs; ++i) {
            for (const QString &subject : SUBJECTS) {
                run_case(
                    { QStringLiteral("layout"), subject, setting.document(QString::fromLatin1(session.file)),
                        QString::fromLatin1(session.wrap) },
                    setting,
                    results[QStringLiteral("layout %1 %2").arg(subject, QLatin1String(session.label))]);
            }
        }
    }
}

// Whole-document commands in 100 MB and a selection grown key by key over 10 MB, with another process
// pinging the window all the while; and the commands again with questions through the accessibility
// bus instead, as a screen reader asks (Quillo only: the baseline waits as long either way).
void run_commands(const Setting &setting, int runs, Results &results)
{
    const QString document = setting.document(QStringLiteral("100mb.log"));
    for (int i = 0; i < runs; ++i) {
        for (const QString &subject : SUBJECTS) {
            run_case({ QStringLiteral("commands"), subject, document, QStringLiteral("ping") }, setting,
                results[QStringLiteral("commands ") + subject], 900);
            run_case({ QStringLiteral("select"), subject, setting.document(QStringLiteral("10mb.log")) },
                setting, results[QStringLiteral("select ") + subject]);
            run_case({ QStringLiteral("clipboard"), subject, document }, setting,
                results[QStringLiteral("clipboard ") + subject]);
        }
    }
    if (!accessibility_bus(true)) {
        results[QStringLiteral("commands quillo a11y")].errors.append(QStringLiteral(
            "commands a11y: no accessibility bus (run under dbus-run-session, with at-spi2-core)"));
        return;
    }
    for (int i = 0; i < runs; ++i) {
        run_case({ QStringLiteral("commands"), QStringLiteral("quillo"), document, QStringLiteral("a11y") },
            setting, results[QStringLiteral("commands quillo a11y")], 900);
    }
    accessibility_bus(false);
}

void run_single_line(const Setting &setting, Results &results)
{
    for (const char *size : { "1mb", "10mb" }) {
        for (const QString &subject : SUBJECTS) {
            run_case({ QStringLiteral("line"), subject,
                         setting.document(QStringLiteral("line-%1.log").arg(QLatin1String(size))) },
                setting, results[QStringLiteral("line %1 %2").arg(subject, QLatin1String(size))], 900);
        }
    }
    // The open of 10 MB again, with another process pinging the window through the X server, and
    // then asking it through the accessibility bus, all the while: the longest that process waited.
    // Quillo's open is short, and a single wait is noisy: the median of three runs. (The baseline's
    // open takes seconds and waits as long.)
    const bool asked = accessibility_bus(true);
    if (!asked) {
        results[QStringLiteral("during quillo line a11y")].errors.append(QStringLiteral(
            "line a11y: no accessibility bus (run under dbus-run-session, with at-spi2-core)"));
    }
    for (const char *mode : { "ping", "a11y" }) {
        if (!asked && QLatin1String(mode) == QLatin1String("a11y")) {
            continue;
        }
        for (const QString &subject : SUBJECTS) {
            for (int i = 0; i < (subject == QStringLiteral("quillo") ? 3 : 1); ++i) {
                run_case({ QStringLiteral("during"), subject,
                             setting.document(QStringLiteral("line-10mb.log")), QString::fromLatin1(mode) },
                    setting, results[QStringLiteral("during %1 line %2").arg(subject, QLatin1String(mode))],
                    900);
            }
        }
    }
    if (asked) {
        accessibility_bus(false);
    }
}

// A log of 1 GB (12 million lines), once each: its open pinged all the while (first text, longest
// ping), and its open alone (peak memory), Quillo's and the baseline's. The baseline takes about
// 8 GB: it runs only where twice that is available.
void run_big(const Setting &setting, Results &results)
{
    const QString document = setting.document(QStringLiteral("1gb.log"));
    if (!write_document(document, document_lines(1000 * MB, "\n"))) {
        results[QStringLiteral("open quillo 1gb")].errors.append(QStringLiteral("cannot write the 1 GB log"));
        return;
    }
    run_case({ QStringLiteral("during"), QStringLiteral("quillo"), document, QStringLiteral("ping") },
        setting, results[QStringLiteral("during quillo 1gb ping")], 900);
    run_case({ QStringLiteral("open"), QStringLiteral("quillo"), document }, setting,
        results[QStringLiteral("open quillo 1gb")], 900);
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    qint64 available_kb = -1;
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : meminfo.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:")) {
                available_kb = line.mid(13).trimmed().split(' ').value(0).toLongLong();
            }
        }
    }
    if (available_kb >= 16 * 1000 * 1000) {
        run_case({ QStringLiteral("open"), QStringLiteral("bare"), document }, setting,
            results[QStringLiteral("open bare 1gb")], 900);
    } else {
        results[QStringLiteral("open bare 1gb")].errors.append(
            QStringLiteral("open bare 1gb: left out, less than 16 GB of memory available"));
    }
    QFile::remove(document);
}

} // namespace

double CaseRuns::median(const QString &key) const
{
    std::vector<double> values = figures.value(key);
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Big edits in 100 MB: a delete of its first 2,400 lines, and five pastes of all of it (Quillo only: the
// baseline pastes through a rich-text fragment, 35 s and 1.7 GB a paste).
void run_big_edits(const Setting &setting, int runs, Results &results)
{
    const QString document = setting.document(QStringLiteral("100mb.log"));
    for (int i = 0; i < runs; ++i) {
        for (const QString &subject : SUBJECTS) {
            run_case({ QStringLiteral("bigedits"), subject, document,
                         subject == QStringLiteral("quillo") ? QStringLiteral("pastes") : QString() },
                setting, results[QStringLiteral("bigedits ") + subject], 1200);
        }
    }
}

// quillo_bench [--quick] [--only startup|open|during|edit|layout|commands|bigedit|line|decode|big ...]
int run_driver(const QStringList &args)
{
    const bool quick = args.contains(QStringLiteral("--quick"));
    const int runs = quick ? 1 : 3;
    const int startup_runs = quick ? 3 : 21;
    const qsizetype only_at = args.indexOf(QStringLiteral("--only"));
    const QStringList only = only_at >= 0 ? args.value(only_at + 1).split(u',') : QStringList();
    const auto wanted = [&](const char *group) {
        return only.isEmpty() || only.contains(QLatin1String(group));
    };
    // The 1 GB log takes minutes and gigabytes: only when asked for by name.
    const bool big = only.contains(QStringLiteral("big"));

    Setting setting;
    // A real window system is what the figures are for; without one, the offscreen platform at least
    // runs every case (the table's first line says which it was).
    const bool has_display =
        qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!setting.environment.contains(QStringLiteral("QT_QPA_PLATFORM")) && !has_display) {
        setting.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    if (!prepare(setting)) {
        std::fprintf(stderr, "cannot write the test documents into %s\n", qPrintable(setting.root.path()));
        return 1;
    }
    Results results;
    if (wanted("startup")) {
        run_startup(setting, startup_runs, results);
    }
    if (wanted("open")) {
        run_opens(setting, runs, results);
    }
    if (wanted("during")) {
        run_during(setting, runs, results);
    }
    if (wanted("edit")) {
        run_edits_and_saves(setting, runs, results);
    }
    if (wanted("layout")) {
        run_layout(setting, runs, results);
    }
    if (wanted("commands")) {
        run_commands(setting, runs, results);
    }
    if (wanted("bigedit")) {
        run_big_edits(setting, runs, results);
    }
    if (wanted("line")) {
        run_single_line(setting, results);
    }
    if (big) {
        run_big(setting, results);
    }
    if (wanted("decode")) {
        run_case({ QStringLiteral("decode") }, setting, results[QStringLiteral("decode")]);
    }
    std::fprintf(stderr, "\n");
    const QStorageInfo storage(setting.root.path());
    print_table(results,
        QStringLiteral(
            "Qt %1, platform %2, documents on %3 (%4); medians: 100 MB and save of %5 runs, 10 MB of %7, "
            "1 MB of %8, start-up of %6, typing (each run's median and worst key) and waits during the open "
            "of %5, one line one run")
            .arg(QString::fromLatin1(qVersion()),
                setting.environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default")),
                QString::fromLatin1(storage.fileSystemType()), QDir::tempPath())
            .arg(runs)
            .arg(startup_runs)
            .arg(runs + 2)
            .arg(runs + 4));
    return 0;
}
