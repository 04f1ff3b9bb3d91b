#pragma once

#include <QMimeData>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
class QTextCursor;

// The text between the ends of `cursor`'s selection exactly as in the document: every character as
// typed or loaded (no-break spaces, U+2028), lines joined by LF.
QString plain_selected_text(const QTextCursor &cursor);

// What an editor offers of its selection: plain text (text/plain) and nothing else, made only when it
// is asked for. Offered as the X11 primary selection, it costs nothing however large the selection is,
// and gives the selection as it is when another program asks (an empty text once nothing is selected),
// as GTK's editors do. Put on the clipboard (Copy, Cut), it takes the text once, as it is then: the
// clipboard keeps it whatever happens to the document afterwards.
class SelectionData : public QMimeData
{
    Q_OBJECT

public:
    explicit SelectionData(const QPlainTextEdit *editor);

    QStringList formats() const override;
    bool hasFormat(const QString &mime_type) const override;

    // Takes the editor's selection now, for good.
    void take_text();

protected:
    QVariant retrieveData(const QString &mime_type, QMetaType type) const override;

private:
    QString current_text() const;

    QPointer<const QPlainTextEdit> editor;
    bool taken = false;
    QString taken_text;
};
