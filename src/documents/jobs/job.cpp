#include "documents/jobs/job.h"

#include <QTimer>

namespace {

// How long one step works before the event loop runs again. A key takes three turns of the event
// loop to be read, handled and painted, each with a step: with 2 ms steps it waits a few
// milliseconds, well under a frame.
constexpr qint64 STEP_MS = 2;
// How often a job reports its progress.
constexpr qint64 PROGRESS_INTERVAL_MS = 50;

} // namespace

Job::Job(std::unique_ptr<TabJob> work, QObject *parent)
    : QObject(parent)
    , work(std::move(work))
    , steps(new QTimer(this))
{
    // Each step runs once the events that came meanwhile (input, repaints) are handled.
    steps->setObjectName(QStringLiteral("job steps"));
    steps->setSingleShot(true);
    steps->setInterval(0);
    connect(steps, &QTimer::timeout, this, &Job::step_from_loop);
    clock.start();
    since_progress.start();
}

Job::~Job()
{
    if (!over) {
        end(JobResult::cancelled());
    }
}

void Job::start(bool at_once)
{
    if (over) {
        return;
    }
    if (at_once) {
        step_from_loop();
    } else {
        steps->start();
    }
}

void Job::cancel()
{
    if (over) {
        return;
    }
    if (work->finishes_when_cancelled()) {
        run_to_end();
        return;
    }
    end(JobResult::cancelled());
}

bool Job::run_to_end()
{
    steps->stop();
    while (step(-1)) { }
    // Read before anyone could let the job go: nothing here after the end signal.
    return over && last_done;
}

void Job::step_from_loop()
{
    if (!step(STEP_MS)) {
        return;
    }
    if (since_progress.elapsed() >= PROGRESS_INTERVAL_MS) {
        since_progress.restart();
        Q_EMIT progressed();
    }
    steps->start();
}

bool Job::step(qint64 budget_ms)
{
    if (over) {
        return false;
    }
    bool more = false;
    try {
        more = work->step(budget_ms);
    } catch (...) {
        // No exception leaves an event handler: the job ends as a failed one.
        end(JobResult::failed(QStringLiteral("An unexpected error ended it")));
        return false;
    }
    if (more) {
        work->renew_claim();
        Q_EMIT stepped();
        return true;
    }
    if (!work->error().isNull()) {
        end(JobResult::failed(work->error()));
        return false;
    }
    work->commit();
    end(JobResult::done());
    return false;
}

void Job::end(const JobResult &result)
{
    over = true;
    last_done = result.ok();
    steps->stop();
    Q_EMIT ended(result);
}
