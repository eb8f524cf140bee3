/*
 * Shows a person or a group in one reusable row. Both person fills reduce their record to a name,
 * a picture address and a presence number and pass these to fill, while a group row sets the same
 * widgets itself and clears the presence icon. The full name stays in name_, because the label
 * holds only what fits, and layoutSubviews shortens it afresh whenever the width changes.
 */
#include "cell/UserInfoCell.h"

#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/QwHeadImageView.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"
#include "view/PresenceImage.h"

#include <QLabel>

UserInfoCell::UserInfoCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    headImage = new QwHeadImageView(this);
    headImage->setObjectName(QStringLiteral("headImage"));
    // 20 is half the 40-pixel side set in layoutSubviews, which makes the picture a circle.
    UIViewExpand::showCornerRadius(headImage, 20);
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setFont(Theme::font(16));
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setStyleSheet(QStringLiteral("color:#333333;"));
    statusImage = new ImageView(this);
    statusImage->setObjectName(QStringLiteral("statusImage"));
    statusImage->setContentMode(ImageView::ContentMode::AspectFit);
    // Gives the label its geometry before the first fill, which shortens the name to the label's
    // current width.
    layoutSubviews();
}

void UserInfoCell::fillWithUserItem(const UserItem& user) {
    fill(user.nickname.isEmpty() ? user.pin : user.nickname, user.avatar, user.presence);
}

void UserInfoCell::fillWithUserDB(const UserDB& user) {
    // Only a missing nick falls back to rawPin; one that is present but empty is shown as it is.
    // Missing presence counts as 0 and so turns the picture grey.
    fill(user.nick.value_or(user.rawPin.value_or(QString())), user.headImg.value_or(QString()),
         user.presence.value_or(0));
}

void UserInfoCell::fillWithGroupName(const QString& name) {
    name_ = name;
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name_, Qt::ElideRight, nameLabel->width()));
    headImage->setNeedShowGrayImage(false);
    // A new address (none) drops a person's avatar still loading for this reused row.
    headImage->setImageWithURL(QUrl(), Bundle::imageNamed(QStringLiteral("group_icon")));
    // A reused row may still carry the icon of the person it showed before.
    statusImage->setImage(QImage());
    statusImage->setVisible(false);
}

void UserInfoCell::fill(const QString& name, const QString& avatar, qint64 presence) {
    name_ = name;
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name_, Qt::ElideRight, nameLabel->width()));
    // Exactly 0 is grey; negative values keep the colours.
    headImage->setNeedShowGrayImage(presence == 0);
    UIImageViewLoading::setOtherHeadImgWithStr(headImage, avatar);
    // Clamping comes before the cast, so a huge value cannot wrap in int: 300 becomes 8 and -5
    // becomes -1.
    const QImage status = presenceImage(int(std::clamp<qint64>(presence, -1, 8)));
    statusImage->setImage(status);
    statusImage->setVisible(!status.isNull());
}

void UserInfoCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    headImage->setGeometry(15, 10, 40, 40);
    statusImage->setGeometry(68, 24, 12, 12);
    // The name starts at 86 and stops 14 short of the right edge; below a width of 100 it gets no
    // width instead of a negative one.
    nameLabel->setGeometry(86, 0, std::max(0, width() - 100), height());
    // A long name ends in an ellipsis instead of being cut at the row's edge.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name_, Qt::ElideRight, nameLabel->width()));
}
