#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <future>

// Plain text on the clipboard (text/plain, nothing else) whose UTF-8, what another program that pastes
// it is given, is made on a thread of its own as soon as the text is put there: made when asked for,
// the UTF-8 of 100 MB of text would hold the window up for about 50 ms. Asked for before the thread
// is done, it waits for it. The text itself is read by the thread and changed by nobody (it is shared,
// never written).
class ClipboardText : public QMimeData
{
    Q_OBJECT

public:
    explicit ClipboardText(QString text);
    // Waits for the thread, if it still runs.
    ~ClipboardText() override;
    ClipboardText(const ClipboardText &) = delete;
    ClipboardText &operator=(const ClipboardText &) = delete;

    QStringList formats() const override;
    bool hasFormat(const QString &mime_type) const override;

    // From this many characters on, the UTF-8 is made on a thread; a shorter text's, when asked for.
    static constexpr qsizetype MADE_APART_FROM = qsizetype(1) << 20;

protected:
    QVariant retrieveData(const QString &mime_type, QMetaType type) const override;

private:
    QByteArray utf8() const;

    const QString plain;
    mutable std::future<QByteArray> made;
    mutable QByteArray encoded;
};
