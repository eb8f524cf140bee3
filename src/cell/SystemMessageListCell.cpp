/*
 * Fills and lays out one row for a group of notices. The constructor makes the child widgets once,
 * configWithModel puts a group and its newest notice into them, and layoutSubviews places them by
 * hand. Layout depends on the content, because the title gives up room only when a date is shown,
 * so each fill ends with a new layout.
 */
#include "cell/SystemMessageListCell.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>

SystemMessageListCell::SystemMessageListCell(QWidget* parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent) {
    imgLogo = new ImageView(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    labelTitle = new QLabel(this);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setFont(Theme::font(16));
    labelContent = new QLabel(this);
    labelContent->setObjectName(QStringLiteral("labelContent"));
    labelContent->setFont(Theme::font(13));
    labelContent->setStyleSheet(QStringLiteral("color: #888888;"));
    labelDate = new QLabel(this);
    labelDate->setObjectName(QStringLiteral("labelDate"));
    labelDate->setFont(Theme::font(12));
    labelDate->setStyleSheet(QStringLiteral("color: #999999;"));
    labelDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelUnread = new QLabel(this);
    labelUnread->setObjectName(QStringLiteral("labelUnread"));
    labelUnread->setFont(Theme::font(11));
    labelUnread->setAlignment(Qt::AlignCenter);
    labelUnread->setStyleSheet(QStringLiteral("color: white; background: #F43D30; border-radius: 9px;"));
    // Names and notice texts come in from outside, so markup in them is shown as typed and not
    // rendered.
    for (QLabel* label : {labelTitle, labelContent, labelDate, labelUnread}) {
        label->setTextFormat(Qt::PlainText);
    }
}

void SystemMessageListCell::configWithModel(const SystemMessageGroupDB& group, const QString& lastTitle,
                                            const QString& lastContent,
                                            const std::optional<QDateTime>& lastDate) {
    model = group;
    UIImageViewLoading::setImageWithString(imgLogo, group.getGroupPic());
    labelTitle->setText(group.getGroupName());
    // A missing count is taken as 0, which hides the badge.
    const qint64 unread = group.unreadNumber.value_or(0);
    labelUnread->setVisible(unread != 0);
    labelUnread->setText(QString::number(unread));
    // lastContent only decides which text appears and is not shown itself: blank content, spaces
    // included, gives the group's tips, anything else gives lastTitle.
    labelContent->setText(lastContent.trimmed().isEmpty() ? group.getTips() : lastTitle);
    labelDate->setVisible(lastDate.has_value());
    labelDate->setText(lastDate ? NSDate_Extensions::dateToDescription(*lastDate) : QString());
    // Must follow the setVisible call on labelDate, since the title's width is worked out from it.
    layoutSubviews();
}

void SystemMessageListCell::layoutSubviews() {
    // isHidden reads the label's own flag, so the result is right even while the row is not on
    // screen. At a width of 320 the title is 160 wide with a date, ending at 230 where the date
    // starts, and 240 wide without one.
    const int tail = labelDate->isHidden() ? 10 : 90;
    imgLogo->setGeometry(12, 12, 46, 46);
    // With the style's radius of 9 the 18-pixel square becomes a disc; it overlaps the icon's top
    // right corner and lies above it because it was created later.
    labelUnread->setGeometry(46, 6, 18, 18);
    labelTitle->setGeometry(70, 12, width() - 70 - tail, 24);
    labelContent->setGeometry(70, 38, width() - 80, 20);
    labelDate->setGeometry(width() - 90, 12, 80, 20);
}
