#include "chrome/plain_text.h"

QString without_mnemonics(QString text)
{
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

QMessageBox::StandardButton show_message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape_button,
    QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(escape_button);
    if (default_button != QMessageBox::NoButton) {
        box.setDefaultButton(default_button);
    }
    const int answer = box.exec();
    // exec() gives the standard button's value; a box closed without a button gives the
    // escape button's.
    return static_cast<QMessageBox::StandardButton>(answer);
}
