/*
 * Gives the benchmark's cases their clock readings and their view of the event loop. A case sends
 * input, then takes the value of run_until_idle() as the moment all resulting work was done.
 * StallRecorder runs a timer on the loop it watches, so work that blocks the loop shows as a late
 * tick. BenchApplication passes each delivered event to after_event, once its receiver has handled
 * it.
 */
#include "measure.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

qint64 run_until_idle()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // processEvents() without WaitForMoreEvents never blocks and tells whether it found work.
    while (dispatcher->processEvents(QEventLoop::AllEvents)) { }
    return now_ns();
}

void profile_phase(bool on)
{
    const QString control = qEnvironmentVariable("QUILLO_BENCH_PERF_CTL");
    const QString ack = qEnvironmentVariable("QUILLO_BENCH_PERF_ACK");
    if (control.isEmpty() || ack.isEmpty()) {
        return;
    }
    QFile command(control);
    if (command.open(QIODevice::WriteOnly)) {
        command.write(on ? "enable\n" : "disable\n");
        // Closing flushes the buffered command; without it the read below could wait for an answer
        // to a command not yet sent.
        command.close();
        QFile answer(ack);
        if (answer.open(QIODevice::ReadOnly)) {
            answer.readLine();
        }
    }
}

void run_events_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

StallRecorder::StallRecorder(QObject *parent)
    : QObject(parent)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &StallRecorder::tick);
}

void StallRecorder::start()
{
    longest_ns = 0;
    last_ns = now_ns();
    stalled_until_ns = 0;
    timer.start();
}

void StallRecorder::stop()
{
    // Counts the gap since the last timeout, so a stall that lasts right up to the stop is
    // included.
    tick();
    timer.stop();
}

void StallRecorder::tick()
{
    const qint64 now = now_ns();
    longest_ns = std::max(longest_ns, now - last_ns);
    // Ticks at 0, 10 and 90 ms give a longest gap of 80 ms and a stall ending at 90; a next tick
    // at 100 changes neither.
    if (now - last_ns > 25'000'000) {
        stalled_until_ns = now;
    }
    last_ns = now;
}

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    // The event may be gone once delivered.
    const QEvent::Type type = event->type();
    // QUILLO_BENCH_SLOW=MS prints every delivery that took MS milliseconds or more, outermost last.
    static const int slow_ms = qEnvironmentVariableIntValue("QUILLO_BENCH_SLOW");
    // Read before delivery, since handling the event may delete the receiver.
    const char *receiver_class = slow_ms > 0 ? receiver->metaObject()->className() : nullptr;
    const QString receiver_name = slow_ms > 0 ? receiver->objectName() : QString();
    const qint64 start = slow_ms > 0 ? now_ns() : 0;
    const bool handled = QApplication::notify(receiver, event);
    if (slow_ms > 0 && now_ns() - start >= qint64(slow_ms) * 1'000'000) {
        std::fprintf(stderr, "slow: %.1f ms at %.3f s: event %d to %s %s\n", double(now_ns() - start) / 1e6,
            double(start % 1'000'000'000'000) / 1e9, int(type), receiver_class, qPrintable(receiver_name));
    }
    // For the same reason the hook may compare the receiver's address, but must not rely on the
    // object still existing.
    if (after_event) {
        after_event(receiver, type);
    }
    return handled;
}
