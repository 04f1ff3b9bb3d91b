/*
 * Runs the Python probe as a child process and turns what it prints into waiting times. Its
 * standard output goes to a temporary file; its standard input carries the start signal and, once
 * closed, tells it to end. ready(), begin() and stop() are to be called in that order, and
 * questions() and longest_wait_ms() then work on the lines stop() gives.
 */
#include "probe_process.h"

#include "measure.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <algorithm>

QStringList asking_probe(const QString &mode, QWidget *window, int interval_ms)
{
    const qint64 asked =
        mode == QStringLiteral("ping") ? qint64(window->winId()) : qint64(QCoreApplication::applicationPid());
    return { mode, QString::number(asked), QString::number(interval_ms) };
}

Probe::Probe(const QStringList &arguments)
{
    // Only an opened QTemporaryFile has a name, so this has to come before fileName().
    output.open();
    process.setStandardOutputFile(output.fileName());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"),
        QStringList { QStringLiteral(QUILLO_SOURCE_DIR "/bench/probe.py") } + arguments);
}

Probe::~Probe() { stop(); }

bool Probe::ready()
{
    return QTest::qWaitFor(
               [this] {
                   // A probe that dies ends the wait at once instead of after 30 s; the state test
                   // below then makes the result false.
                   return lines().contains(QByteArrayLiteral("ready"))
                       || process.state() == QProcess::NotRunning;
               },
               30000)
        && process.state() != QProcess::NotRunning;
}

void Probe::begin()
{
    process.write("begin\n");
    process.waitForBytesWritten(1000);
}

QList<QByteArray> Probe::stop()
{
    if (process.state() != QProcess::NotRunning) {
        process.closeWriteChannel();
        // The event loop runs meanwhile: the probe may be waiting for the window's answer.
        if (!QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, 10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    return lines();
}

QList<QByteArray> Probe::lines()
{
    QFile file(output.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
}

std::vector<std::vector<qint64>> numbers(const QList<QByteArray> &lines, const QByteArray &word)
{
    std::vector<std::vector<qint64>> result;
    for (const QByteArray &line : lines) {
        QList<QByteArray> parts = line.trimmed().split(' ');
        // takeFirst() also removes the word, so that only numbers are left: "query 5 9" gives {5,
        // 9}.
        if (parts.size() >= 2 && parts.takeFirst() == word) {
            std::vector<qint64> values;
            for (const QByteArray &part : parts) {
                values.push_back(part.toLongLong());
            }
            result.push_back(values);
        }
    }
    return result;
}

std::vector<Question> questions(const QList<QByteArray> &lines)
{
    std::vector<Question> result;
    for (const std::vector<qint64> &query : numbers(lines, "query")) {
        if (query.size() == 2) {
            result.push_back({ query[0], query[1] });
        }
    }
    return result;
}

double longest_wait_ms(const std::vector<Question> &asked, qint64 from_ns, qint64 to_ns)
{
    double longest = 0;
    for (const Question &question : asked) {
        // An overlap is enough, and the whole wait counts: asked at 10 and answered at 40, a
        // question gives 30 for a span from 35 to 50.
        if (question.asked_ns <= to_ns && question.answered_ns >= from_ns) {
            longest = std::max(longest, ms_between(question.asked_ns, question.answered_ns));
        }
    }
    return longest;
}
