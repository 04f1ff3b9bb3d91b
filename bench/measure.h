#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// The clock of every figure: monotonic and shared by all processes of the machine, so that a time
// taken in the benchmark's driver means the same in the process it starts.
using BenchClock = std::chrono::steady_clock;

inline qint64 now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(BenchClock::now().time_since_epoch()).count();
}

inline double ms_between(qint64 from_ns, qint64 to_ns) { return double(to_ns - from_ns) / 1e6; }

// Runs the event loop until a pass over it finds nothing to do (every posted event, repaints
// included, delivered; every due timer fired; every window-system event handled) and gives the
// time of that moment. This is "idle": what the user asked for is done and on the screen.
qint64 run_until_idle();

// Runs the event loop for `ms` milliseconds, as an application's own event loop runs: every event
// handled as it comes. (QTest::qWait() sleeps 10 ms at a time between its passes over the events: a
// window waiting that way leaves a ping or a question unanswered as long.)
void run_events_for(int ms);

// Turns a waiting `perf record --control=fifo:CTL,ACK -D -1` on or off around the phase a case
// measures, when QUILLO_BENCH_PERF_CTL and QUILLO_BENCH_PERF_ACK name those two fifos; does nothing
// otherwise. (scripts/bench.sh does not use it; it is there to profile one case.)
void profile_phase(bool on);

// Records the longest time the event loop went without running: a precise timer asks to fire
// every 10 ms, and the longest gap between two of its firings (or between start() or stop() and
// the nearest firing) is the longest stall, 10 ms at the least.
class StallRecorder : public QObject
{
public:
    explicit StallRecorder(QObject *parent = nullptr);
    void start();
    void stop();
    double longest_ms() const { return double(longest_ns) / 1e6; }
    // When the last stall of more than 25 ms ended; 0 when there was none.
    qint64 stalled_until() const { return stalled_until_ns; }

private:
    void tick();

    QTimer timer;
    qint64 last_ns = 0;
    qint64 longest_ns = 0;
    qint64 stalled_until_ns = 0;
};

// The application object of the cases that use a window. It tells when an event has been handled
// in full (a paint event, once the widget has painted; a key, once the widget has acted on it):
// `after_event`, while set, is called after each delivery with the receiver and the event's type.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override;

    std::function<void(QObject *, QEvent::Type)> after_event;
};
