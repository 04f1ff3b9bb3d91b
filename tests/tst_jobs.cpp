// The contract of a job, with a small work made for the test: whatever ends it, one end signal with
// one result; progress while it runs; a run to its end here.
#include "documents/jobs/job.h"
#include "support/ui.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace {

// Counts its steps to `steps`, each a millisecond long; fails (or throws) at step `fail_at`.
class CountingWork : public TabJob
{
public:
    CountingWork(int steps, int fail_at, bool throws, bool cannot_stop, bool &committed)
        : steps(steps)
        , fail_at(fail_at)
        , throws(throws)
        , cannot_stop(cannot_stop)
        , committed(committed)
    {
        title = QStringLiteral("Counting\u2026");
    }

    Kind kind() const override { return Kind::Edit; }
    bool step(qint64) override
    {
        ++taken;
        if (taken == fail_at) {
            if (throws) {
                throw std::runtime_error("broken");
            }
            failure = QStringLiteral("It could not count further.");
            return false;
        }
        QThread::msleep(1);
        return taken < steps;
    }
    QString error() const override { return failure; }
    qint64 done() const override { return taken; }
    qint64 total() const override { return steps; }
    void commit() override { committed = true; }
    bool finishes_when_cancelled() const override { return cannot_stop; }

private:
    const int steps;
    const int fail_at;
    const bool throws;
    const bool cannot_stop;
    bool &committed;
    int taken = 0;
    QString failure;
};

} // namespace

Q_DECLARE_METATYPE(JobResult::Outcome)

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestJobs : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void one_end_data();
    void one_end();
};

void TestJobs::one_end_data()
{
    QTest::addColumn<QString>("how"); // what ends it
    QTest::addColumn<int>("fail_at"); // the step that fails, or 0
    QTest::addColumn<bool>("throws"); // that step throws instead
    QTest::addColumn<bool>("cannot_stop");
    QTest::addColumn<JobResult::Outcome>("outcome");
    QTest::addColumn<QString>("sentence");
    using Outcome = JobResult::Outcome;
    QTest::newRow("done") << QStringLiteral("loop") << 0 << false << false << Outcome::Done << QString();
    QTest::newRow("failed") << QStringLiteral("loop") << 30 << false << false << Outcome::Failed
                            << QStringLiteral("It could not count further.");
    QTest::newRow("an exception") << QStringLiteral("loop") << 30 << true << false << Outcome::Failed
                                  << QStringLiteral("An unexpected error ended it");
    QTest::newRow("cancelled") << QStringLiteral("cancel") << 0 << false << false << Outcome::Cancelled
                               << QString();
    QTest::newRow("cancelled, but it cannot stop: it finishes")
        << QStringLiteral("cancel") << 0 << false << true << Outcome::Done << QString();
    QTest::newRow("destroyed half-way")
        << QStringLiteral("destroy") << 0 << false << false << Outcome::Cancelled << QString();
    QTest::newRow("run to its end here")
        << QStringLiteral("run") << 0 << false << false << Outcome::Done << QString();
    QTest::newRow("run to its end here, failing")
        << QStringLiteral("run") << 150 << false << false << Outcome::Failed
        << QStringLiteral("It could not count further.");
}

void TestJobs::one_end()
{
    QFETCH(QString, how);
    QFETCH(int, fail_at);
    QFETCH(bool, throws);
    QFETCH(bool, cannot_stop);
    QFETCH(JobResult::Outcome, outcome);
    QFETCH(QString, sentence);
    constexpr int STEPS = 200;
    bool committed = false;
    auto job = std::make_unique<Job>(
        std::make_unique<CountingWork>(STEPS, fail_at, throws, cannot_stop, committed), nullptr);
    QCOMPARE(job->title(), QStringLiteral("Counting\u2026"));
    QCOMPARE(job->total(), STEPS);
    QList<JobResult> results;
    connect(job.get(), &Job::ended, this, [&results](const JobResult &result) { results.append(result); });
    QSignalSpy progressed(job.get(), &Job::progressed);
    job->start(true);
    // The first step was taken at once; the rest come from the event loop.
    QCOMPARE(job->done(), 1);
    QVERIFY(job->running());
    if (how == QStringLiteral("loop")) {
        QVERIFY(wait_until([&job] { return !job->running(); }));
        if (fail_at == 0) {
            QCOMPARE(job->done(), STEPS);
            // About 200 ms of steps: progress comes a few times a second, each with how far it came.
            QVERIFY(!progressed.isEmpty());
        }
    } else {
        QVERIFY(wait_until([&job] { return job->done() >= 20; }));
        QVERIFY(job->running());
        if (how == QStringLiteral("cancel")) {
            job->cancel();
        } else if (how == QStringLiteral("destroy")) {
            job.reset();
        } else {
            QCOMPARE(job->run_to_end(), outcome == JobResult::Outcome::Done);
        }
    }
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().outcome, outcome);
    QCOMPARE(results.first().sentence, sentence);
    QCOMPARE(committed, outcome == JobResult::Outcome::Done);
    if (job) {
        QVERIFY(!job->running());
        // Nothing ends it a second time: not a cancel, not its destruction.
        job->cancel();
        QVERIFY(!job->run_to_end() || outcome == JobResult::Outcome::Done);
        job.reset();
    }
    QTest::qWait(20);
    QCOMPARE(results.size(), 1);
}

QTEST_MAIN(TestJobs)
#include "tst_jobs.moc"
