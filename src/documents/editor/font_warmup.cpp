#include "documents/editor/font_warmup.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <utility>

namespace {

// Samples queued by one prepare() at most: a page seldom holds more kinds of text, and each is a turn
// of the event loop before the page shows.
constexpr qsizetype MAX_SAMPLES = 16;

// The script whose fonts a character is laid out with: the toolkit lays out the characters of no
// script of their own (spaces, punctuation, symbols, emoji, combining marks) and Latin ones with the
// same fonts.
QChar::Script font_script(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    return script <= QChar::Script_Latin ? QChar::Script_Common : script;
}

} // namespace

FontWarmup::FontWarmup(std::function<void()> loaded)
    : loaded(std::move(loaded))
{
    timer.setSingleShot(true);
    // Not 0: a timer of none can run in the same pass over the timers as the one that started it (a step
    // of the open), before the window's events.
    timer.setInterval(1);
    timer.callOnTimeout([this] { load_next(); });
}

QStringList FontWarmup::samples(QStringView text, const QFont &font, Seen &seen)
{
    QStringList out;
    const QFontMetrics metrics(font);
    for (qsizetype i = 0; i < text.size() && out.size() < MAX_SAMPLES; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c < 0x80 || seen.characters.contains(c)) {
            continue;
        }
        seen.characters.insert(c);
        const QChar::Script script = font_script(c);
        // A script of its own has fonts of its own, looked up with its first character; the rest needs a
        // font only for what the font lacks.
        const bool needs_font =
            script != QChar::Script_Common ? !seen.scripts.contains(script) : !metrics.inFontUcs4(c);
        if (needs_font) {
            seen.scripts.insert(script);
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

bool FontWarmup::prepare(QStringView text, const QFont &text_font)
{
    if (text_font != font) {
        font = text_font;
        seen = {};
    }
    queue += samples(text, font, seen);
    if (!busy()) {
        return false;
    }
    if (!timer.isActive()) {
        timer.start();
    }
    return true;
}

void FontWarmup::load_next()
{
    if (queue.isEmpty()) {
        loaded();
        return;
    }
    QTextLayout layout(queue.takeFirst(), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // The next sample, or the end, in a turn of its own: what waits for the event loop goes first.
    timer.start();
}
