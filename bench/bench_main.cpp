// The benchmark of big documents and start-up.
//
//   quillo_bench [--quick] [--only startup,open,edit,layout,line,decode]
//
// writes its test documents into a temporary folder, runs every case in a process of its own
// (itself, with --case), and prints one table: each figure of Quillo, its baseline measured in the
// same run, the ratio and the target. Run it in a real window system (scripts/bench.sh runs it
// under Xvfb); times are from a machine shared with other work, so only the ratios compare.

#include "cases.h"
#include "driver.h"
#include "measure.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

void print_figure(const char *key, double value) { std::printf("%s %.6g\n", key, value); }

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    if (args.value(0) != QStringLiteral("--case")) {
        QCoreApplication app(argc, argv);
        return run_driver(args);
    }
    const QString name = args.value(1);
    const QStringList case_args = args.mid(2);
    if (name == QStringLiteral("startup")) {
        // Creates its own application object: its start is part of what is measured.
        return run_startup_case(argc, argv, case_args);
    }
    if (name == QStringLiteral("decode")) {
        QCoreApplication app(argc, argv);
        return run_decode_case();
    }
    BenchApplication app(argc, argv);
    if (name == QStringLiteral("take")) {
        return run_take_case(case_args);
    }
    if (name == QStringLiteral("during")) {
        return run_during_case(app, case_args);
    }
    if (name == QStringLiteral("line")) {
        return run_line_case(app, case_args);
    }
    return run_document_case(name, case_args);
}
