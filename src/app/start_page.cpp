/*
 * Lays out a fixed rail beside a centre that takes the remaining width and holds the logo or title
 * above two cards. The page acts on nothing itself: a click on a card is passed on as one of its
 * signals, for its owner to connect.
 */
#include "app/start_page.h"

#include "app/resource_path.h"
#include "chrome/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The parent must not be null, since its style supplies the icon.
QToolButton *make_card(const QString &text, QStyle::StandardPixmap icon, QWidget *parent)
{
    auto *card = new QToolButton(parent);
    card->setObjectName(QString::fromLatin1(START_CARD_NAME));
    card->setText(text);
    card->setIcon(parent->style()->standardIcon(icon));
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setIconSize(QSize(64, 64));
    card->setFixedSize(250, 175);
    return card;
}

} // namespace

StartPage::StartPage(const QString &app_title, QWidget *parent)
    : QWidget(parent)
{
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    rail = new QFrame(this);
    rail->setObjectName(QString::fromLatin1(RAIL_NAME));
    rail->setFixedWidth(260);

    auto *center = new QWidget(this);
    auto *column = new QVBoxLayout(center);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);

    title = new QLabel(center);
    title->setAlignment(Qt::AlignCenter);
    const QPixmap logo(resource_path(QStringLiteral("assets/quillo-boot.png")));
    // A missing or unreadable image leaves the pixmap null. The title is then shown as plain text,
    // so markup in it appears literally, and its object name differs from the image's.
    if (logo.isNull()) {
        title->setObjectName(QString::fromLatin1(START_TITLE_NAME));
        title->setTextFormat(Qt::PlainText);
        title->setText(app_title);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    } else {
        title->setObjectName(QString::fromLatin1(START_IMAGE_NAME));
        // Fits the logo inside 720 by 260 without distortion: one of 1440 by 1040 becomes 360 by
        // 260.
        title->setPixmap(logo.scaled(720, 260, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    btn_new = make_card(QStringLiteral("New File"), QStyle::SP_FileIcon, this);
    btn_folder = make_card(QStringLiteral("Open Folder"), QStyle::SP_DirIcon, this);
    auto *cards = new QHBoxLayout;
    cards->setAlignment(Qt::AlignHCenter);
    cards->setSpacing(110);
    cards->addWidget(btn_new);
    cards->addWidget(btn_folder);

    // Spare height is shared one to two, so 300 extra pixels put 100 above the title and 200 below
    // the cards.
    column->addStretch(1);
    column->addWidget(title);
    column->addSpacing(34);
    column->addLayout(cards);
    column->addStretch(2);

    root->addWidget(rail);
    root->addWidget(center, 1);

    connect(btn_new, &QToolButton::clicked, this, &StartPage::new_file_clicked);
    connect(btn_folder, &QToolButton::clicked, this, &StartPage::open_folder_clicked);
}
