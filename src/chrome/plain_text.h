#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Text for a menu entry or a tab: every "&" doubled, so that none turns into a keyboard mnemonic
// and disappears ("R&D notes.txt" stays "R&D notes.txt").
QString without_mnemonics(QString text);

// Shows a standard modal message box parented to `parent`, with `text` shown as plain text
// (a file named "<b>x</b>.txt" must show those characters, not bold), and returns the button
// chosen. Escape and the close button give `escape_button`; Return gives `default_button`, or the
// box's own choice when that is NoButton.
QMessageBox::StandardButton show_message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton escape_button = QMessageBox::Ok,
    QMessageBox::StandardButton default_button = QMessageBox::NoButton);
