#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What the runs of one case gave: every figure, from every run.
struct CaseRuns
{
    QHash<QString, std::vector<double>> figures;
    QStringList errors;

    // The median of a figure over the runs; NaN when no run gave it.
    double median(const QString &key) const;
};

// The figures of the whole benchmark, by "case subject document" ("open quillo 100mb").
using Results = QHash<QString, CaseRuns>;

// The benchmark's driver: quillo_bench [--quick] [--only GROUP,...]. Gives the exit code.
int run_driver(const QStringList &args);

// Prints the table of figures, ratios and targets, and the notes under it.
void print_table(const Results &results, const QString &setting);
