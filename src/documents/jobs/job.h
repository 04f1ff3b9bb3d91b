#pragma once

#include "documents/jobs/tab_job.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

// What a job came to: one of three outcomes.
struct JobResult
{
    enum class Outcome {
        Done,
        Failed, // `sentence` says why, in the user's terms
        Cancelled,
    };
    Outcome outcome = Outcome::Done;
    QString sentence;

    static JobResult done() { return {}; }
    static JobResult failed(QString why) { return { Outcome::Failed, std::move(why) }; }
    static JobResult cancelled() { return { Outcome::Cancelled, {} }; }
    bool ok() const { return outcome == Outcome::Done; }
};

// One long piece of work on a tab's document (an open, a big edit, a copy, a save), run a step of a
// few milliseconds at a time from the event loop, so that the window repaints and answers input in
// between. It has a title for the person and a progress; cancel() ends it, run_to_end() runs it to
// its end here. Whatever ends it (success, failure, cancel(), an exception, its destruction), it
// emits `ended` exactly once, with one result; it is not running afterwards, and its work stays for
// its owner to read (take_work()) until the job goes. A handler of `ended` must not delete the job
// itself (deleteLater() does, once it is over).
class Job : public QObject
{
    Q_OBJECT

public:
    // Runs `work`, whose first step comes at start().
    Job(std::unique_ptr<TabJob> work, QObject *parent);
    // A job destroyed while it runs ends as cancelled.
    ~Job() override;

    // Takes the first step now, or on the next turn of the event loop when `at_once` is false.
    void start(bool at_once);
    // Ends it, as cancelled; a work that cannot stop half-way (a write in place) runs to its end
    // instead, and ends as it comes out.
    void cancel();
    // Runs the rest here, the caller waiting for it; true when it ended done.
    bool run_to_end();

    bool running() const { return !over; }
    // "Opening notes.txt…", "Pasting…", "Saving notes.txt…".
    QString title() const { return work->title; }
    // How far it came, of how much (0: cannot tell), and how long it has run.
    qint64 done() const { return work->done(); }
    qint64 total() const { return work->total(); }
    qint64 elapsed_ms() const { return clock.elapsed(); }
    TabJob *work_of() const { return work.get(); }
    // The work, once the job is over: what it made is its owner's to read, and to let go.
    std::unique_ptr<TabJob> take_work() { return std::move(work); }

Q_SIGNALS:
    // A step was taken and there is more to do.
    void stepped();
    // A few times a second while it runs.
    void progressed();
    void ended(const JobResult &result);

private:
    void step_from_loop();
    // One step for about `budget_ms` (negative: a step of a run to the end); false once it ended.
    bool step(qint64 budget_ms);
    void end(const JobResult &result);

    std::unique_ptr<TabJob> work;
    QTimer *steps;
    QElapsedTimer clock;
    QElapsedTimer since_progress;
    bool over = false;
    bool last_done = false;
};
