/*
 * Displays one order of a list in a row whose widgets are created once and refilled by
 * configWithDic. The texts arrive ready to show, so filling mostly copies them and picks the
 * status colour. Positions depend on the width alone, not on the content, which is why a fill
 * needs no new layout.
 */
#include "cell/UserOrderListCell.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/UserOrderList.h"

#include <QLabel>

UserOrderListCell::UserOrderListCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    imgPic = new ImageView(this);
    imgPic->setContentMode(ImageView::ContentMode::AspectFill);
    UIViewExpand::showLayer(imgPic);
    tip = new QLabel(this);
    labelOrderNum = new QLabel(this);
    labelOrderNum->setObjectName(QStringLiteral("labelOrderNum"));
    labelMoeny = new QLabel(this);
    labelMoeny->setStyleSheet(QStringLiteral("color:#F0683A;"));
    labelTime = new QLabel(this);
    labelComment = new QLabel(this);
    labelOrderState = new QLabel(this);
    labelOrderState->setObjectName(QStringLiteral("labelOrderState"));
    labelOrderState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Font and plain text are set for all the labels together, so order data containing markup is
    // shown literally.
    for (QLabel* label : {tip, labelOrderNum, labelMoeny, labelTime, labelComment, labelOrderState}) {
        label->setFont(Theme::font(13));
        label->setTextFormat(Qt::PlainText);
    }
    for (QLabel* label : {tip, labelTime, labelComment}) {
        label->setStyleSheet(QStringLiteral("color:#999999;"));
    }
}

void UserOrderListCell::configWithDic(const UserOrderRow& row) {
    // A reused row shows no picture of another order.
    UIImageViewLoading::setImageWithString(imgPic, row.picture);
    labelOrderNum->setText(row.orderId);
    labelMoeny->setText(row.orderPrice);
    labelComment->setText(row.paytype);
    labelOrderState->setText(row.status);
    labelTime->setText(row.time);
    // The colour is set on both branches because a reused row keeps the last one. The match is
    // exact: any other status, an empty one included, is grey.
    labelOrderState->setStyleSheet(row.status == u"未发货" ? QStringLiteral("color:#FF9500;")
                                                           : QStringLiteral("color:#8E8E93;"));
    // A goodsCount of 3 reads 共3件.
    tip->setText(QStringLiteral("共%1件").arg(row.goodsCount));
}

void UserOrderListCell::layoutSubviews() {
    const int w = width();
    // The number ends at w - 110, where the status begins: at a width of 375 it spans 10 to 265.
    labelOrderNum->setGeometry(10, 5, w - 120, 24);
    labelOrderState->setGeometry(w - 110, 5, 100, 24);
    imgPic->setGeometry(10, 34, 70, 70);
    labelMoeny->setGeometry(90, 34, w - 100, 22);
    labelComment->setGeometry(90, 58, w - 100, 22);
    // Time and count share the lowest line: the time ends at w - 70, where the count starts. The
    // picture beside them ends at 104.
    labelTime->setGeometry(90, 82, w - 160, 22);
    tip->setGeometry(w - 70, 82, 60, 22);
}
