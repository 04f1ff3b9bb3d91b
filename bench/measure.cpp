#include "measure.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>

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
        command.close();
        QFile answer(ack);
        if (answer.open(QIODevice::ReadOnly)) {
            answer.readLine();
        }
    }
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
    tick();
    timer.stop();
}

void StallRecorder::tick()
{
    const qint64 now = now_ns();
    longest_ns = std::max(longest_ns, now - last_ns);
    if (now - last_ns > 25'000'000) {
        stalled_until_ns = now;
    }
    last_ns = now;
}

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    // The event may be gone once delivered.
    const QEvent::Type type = event->type();
    const bool handled = QApplication::notify(receiver, event);
    if (after_event) {
        after_event(receiver, type);
    }
    return handled;
}
