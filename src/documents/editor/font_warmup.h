#pragma once

#include <QFont>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// The first time text needs a font the editor's own falls back to (a script it lacks, emoji), the
// toolkit looks that font up and loads it while it lays the text out: 10 ms or more for a CJK font,
// on top of the layout itself, in the paint that first shows such text. FontWarmup loads those fonts
// beforehand, one sample of text at a time, each in a turn of the event loop of its own, so that the
// paint only lays out and draws.
class FontWarmup
{
public:
    // `loaded` runs once what was queued is loaded.
    explicit FontWarmup(std::function<void()> loaded);

    // Queues what showing `text` in `font` would load first: true when something was queued (then
    // `loaded` runs once it is in), false when there is nothing to load.
    bool prepare(QStringView text, const QFont &font);
    bool busy() const { return !queue.isEmpty() || timer.isActive(); }

    // What was sampled already.
    struct Seen
    {
        QSet<char32_t> characters;
        QSet<int> scripts;
    };
    // The texts to lay out in `font` beforehand for `text`: a character of each script other than
    // Latin, and each character of no script of its own (symbols, emoji) that `font` lacks; none that
    // `seen` holds, which receives them.
    static QStringList samples(QStringView text, const QFont &font, Seen &seen);

private:
    void load_next();

    std::function<void()> loaded;
    QTimer timer;
    QFont font;
    QStringList queue;
    // What was sampled so far, for `font`.
    Seen seen;
};
