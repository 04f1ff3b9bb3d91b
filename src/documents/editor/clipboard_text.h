#pragma once

#include "documents/editor/outgoing_text.h"

#include <QString>

// A text put on the clipboard whole, as plain text. Another program that pastes a big one is handed
// its UTF-8 in pieces made as they are asked for (see serve_large_selections()). The text is shared,
// never written: it stays as it was, whatever becomes of this. Like any data for the clipboard, it
// has no parent: the clipboard owns it.
class ClipboardText : public PlainTextData // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

public:
    explicit ClipboardText(QString text);

    std::optional<OutgoingText> outgoing(OutgoingText::Encoding encoding) const override;

protected:
    QVariant retrieveData(const QString &mime_type, QMetaType type) const override;

private:
    const QString plain;
};
