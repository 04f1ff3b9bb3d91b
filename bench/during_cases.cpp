// While a big document opens: how soon its text shows, and how long a person waits for the window
// meanwhile, asked from another process (bench/probe.py) through the X server or the accessibility
// bus, as a person or a screen reader asks.
#include "cases.h"
#include "measure.h"
#include "probe_process.h"
#include "subject.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Every key or question is sent this often; a ping, as often as a window manager that watches closely.
constexpr int INTERVAL_MS = 20;
constexpr int PING_INTERVAL_MS = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void print_waits(const std::vector<double> &waits)
{
    print_figure("waits", double(waits.size()));
    if (!waits.empty()) {
        print_figure("wait_median_ms", median(waits));
        print_figure("wait_worst_ms", *std::max_element(waits.begin(), waits.end()));
    }
}

} // namespace

int run_during_case(BenchApplication &app, const QStringList &args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "missing arguments for the during case\n");
        return 2;
    }
    const Subject subject(args[0]);
    const QString mode = args[2];
    // Keys typed go to a tab of their own, opened before; the baseline has only its one editor.
    QPlainTextEdit *typed_into = nullptr;
    if (subject.quillo && mode == QStringLiteral("type")) {
        subject.quillo->on_start_new_file();
        typed_into = subject.editor();
    }
    subject.window()->show();
    if (!QTest::qWaitForWindowExposed(subject.window())) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    const bool asks = mode == QStringLiteral("a11y") || mode == QStringLiteral("ping");
    QStringList probe_arguments { QStringLiteral("keys"),
        mode == QStringLiteral("type") ? QStringLiteral("a") : QStringLiteral("Next"),
        QString::number(INTERVAL_MS) };
    if (asks) {
        probe_arguments = asking_probe(
            mode, subject.window(), mode == QStringLiteral("ping") ? PING_INTERVAL_MS : INTERVAL_MS);
    }
    Probe probe(probe_arguments);
    if (!probe.ready()) {
        std::fprintf(
            stderr, "the probe could not start (python3-xlib, python3-pyatspi, an accessibility bus?)\n");
        return 1;
    }

    // From the Return on: the document that opens, the first paint that shows its text, and for
    // every key, when the window had handled it and when a repaint had shown that.
    bool armed = false;
    // Questions from assistive technology and pings come at any time; keys and PageDown come once there
    // is text to see.
    const bool probe_from_return = !subject.quillo || asks;
    QPlainTextEdit *opening = nullptr;
    qint64 return_ns = 0;
    qint64 first_text_ns = 0;
    std::vector<qint64> handled;
    std::vector<qint64> shown;
    app.after_event = [&](QObject *receiver, QEvent::Type type) {
        if (!armed) {
            return;
        }
        if (!opening) {
            QPlainTextEdit *editor = subject.editor();
            opening = editor && editor != typed_into ? editor : nullptr;
        }
        QPlainTextEdit *keys_to = typed_into ? typed_into : opening;
        if (!keys_to) {
            return;
        }
        if (type == QEvent::KeyPress && receiver == keys_to) {
            handled.push_back(now_ns());
        } else if (type == QEvent::Paint && receiver == keys_to->viewport()) {
            shown.resize(handled.size(), now_ns());
        }
        if (type == QEvent::Paint && !first_text_ns && opening && receiver == opening->viewport()
            && painted_text(opening)) {
            first_text_ns = now_ns();
            // The person acts once the document's first page shows: goes to the other tab and types
            // there, or scrolls the document. (The baseline shows its text only at the end: there the
            // keys come from the Return on.)
            if (!probe_from_return) {
                QTimer::singleShot(0, subject.window(), [&subject, &probe, typed_into] {
                    if (typed_into) {
                        subject.quillo->tabs->setCurrentIndex(0);
                        typed_into->setFocus();
                    }
                    probe.begin();
                });
            }
        }
    };
    const auto disarm = qScopeGuard([&app] { app.after_event = nullptr; });
    const OpenFigures opened = open_through_chooser(subject, args[1], false, [&] {
        subject.window()->activateWindow();
        if (!subject.quillo) {
            subject.editor()->setFocus();
        }
        armed = true;
        return_ns = now_ns();
        if (probe_from_return) {
            probe.begin();
        }
    });
    const qint64 open_end_ns = return_ns + qint64(opened.open_ms * 1e6);
    const QList<QByteArray> lines = probe.stop();
    if (opened.open_ms <= 0) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    print_figure("open_ms", opened.open_ms);
    print_figure("first_text_ms", first_text_ns ? ms_between(return_ns, first_text_ns) : opened.open_ms);

    std::vector<double> waits;
    if (asks) {
        for (const Question &question : questions(lines)) {
            if (question.asked_ns <= open_end_ns) {
                waits.push_back(ms_between(question.asked_ns, question.answered_ns));
            }
        }
        print_waits(waits);
        return 0;
    }
    // Keys arrive in the order they were sent: the n-th key sent is the n-th key handled.
    run_until_idle();
    const std::vector<std::vector<qint64>> sent = numbers(lines, "sent");
    for (size_t i = 0; i < sent.size() && sent[i][0] <= open_end_ns; ++i) {
        if (i >= shown.size()) {
            std::fprintf(
                stderr, "key %zu of %zu was never shown (%zu handled)\n", i, sent.size(), handled.size());
            return 1;
        }
        waits.push_back(ms_between(sent[i][0], shown[i]));
        if (qEnvironmentVariableIsSet("QUILLO_BENCH_KEYS")) {
            std::fprintf(stderr, "key %zu sent at %.1f ms: handled after %.2f ms, shown after %.2f ms\n", i,
                ms_between(return_ns, sent[i][0]), ms_between(sent[i][0], handled[i]), waits.back());
        }
    }
    print_waits(waits);
    return 0;
}
