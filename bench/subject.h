#pragma once

#include "app/mainwindow.h"
#include "bare_window.h"

#include <QString>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QWidget;

// The program under test: Quillo's main window, or the baseline's.
class Subject
{
public:
    explicit Subject(const QString &which);

    QWidget *window() const;
    // Lines wrap at the editor's width, or do not wrap at all; for documents opened afterwards.
    void set_wrapping(bool wrap) const;
    // The "Open…" command: shows the open chooser and opens what it gives.
    void open() const;
    // The "Save" command.
    void save() const;
    // Closes the document shown (saved: nothing asks).
    void close_document() const;
    // The editor shown (Quillo: the current tab's).
    QPlainTextEdit *editor() const;

    std::unique_ptr<MainWindow> quillo;
    std::unique_ptr<BareWindow> bare;
};

// Whether a paint of `editor`'s page, just delivered, showed text: the page has some, and (Quillo) it did
// not wait for the fonts of its text.
bool painted_text(const QPlainTextEdit *editor);

struct OpenFigures
{
    double open_ms = 0;
    double stall_ms = 0;
};

// Opens `path` the way a user does: the "Open…" command, the chooser shown and given time to
// fill, the name typed, Return. The clock starts at the Return and stops at idle. `profiled`: the
// open is the phase to profile (see profile_phase). `at_return`, when given, runs just before the
// Return.
OpenFigures open_through_chooser(
    const Subject &subject, const QString &path, bool profiled, const std::function<void()> &at_return = {});
