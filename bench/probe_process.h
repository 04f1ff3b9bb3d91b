#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>

#include <vector>

class QWidget;

// The arguments of a probe that asks `window` every `interval_ms` milliseconds: `mode` "ping" sends
// it a _NET_WM_PING through the X server, "a11y" asks this process through the accessibility bus.
QStringList asking_probe(const QString &mode, QWidget *window, int interval_ms);

// Another process asking the window as a person or a screen reader does (bench/probe.py): started
// and set up first, asking from begin() on, until stop().
class Probe
{
public:
    explicit Probe(const QStringList &arguments);
    ~Probe();
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    // Waits until it is set up, the event loop running meanwhile (the probe may ask the window);
    // false when it failed.
    bool ready();
    void begin();
    // Ends it; gives every line it printed.
    QList<QByteArray> stop();

private:
    QList<QByteArray> lines();

    QTemporaryFile output;
    QProcess process;
};

// The numbers after `word` on each line that starts with it.
std::vector<std::vector<qint64>> numbers(const QList<QByteArray> &lines, const QByteArray &word);

// The questions a probe in "a11y" mode asked: when each was asked and when it was answered.
struct Question
{
    qint64 asked_ns;
    qint64 answered_ns;
};
std::vector<Question> questions(const QList<QByteArray> &lines);

// The longest wait of a question that was waiting at some moment from `from_ns` to `to_ns`: what a
// person asking meanwhile waited. 0 when none was.
double longest_wait_ms(const std::vector<Question> &asked, qint64 from_ns, qint64 to_ns);
