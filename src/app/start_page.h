#pragma once

#include "app/app_constants.h"

#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

// The page shown at start-up: a dark rail on the left, the product's title or logo, and two
// large cards, "New File" and "Open Folder".
class StartPage : public QWidget
{
    Q_OBJECT

public:
    explicit StartPage(const QString &app_title = QString::fromLatin1(APP_NAME), QWidget *parent = nullptr);

    QFrame *rail;
    QLabel *title;
    QToolButton *btn_new;
    QToolButton *btn_folder;

Q_SIGNALS:
    void new_file_clicked();
    void open_folder_clicked();
};
