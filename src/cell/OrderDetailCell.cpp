/*
 * Builds the goods line once in the constructor and refills it through configWithDic, which
 * overwrites picture, name and price together and so can run again for another row.
 */
#include "cell/OrderDetailCell.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/OrderDetail.h"

#include <QLabel>

OrderDetailCell::OrderDetailCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    imgPic = new ImageView(this);
    imgPic->setContentMode(ImageView::ContentMode::AspectFill);
    UIViewExpand::showLayer(imgPic);
    labelName = new QLabel(this);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setWordWrap(true);
    labelName->setFont(Theme::font(14));
    labelPrice = new QLabel(this);
    labelPrice->setObjectName(QStringLiteral("labelPrice"));
    labelPrice->setFont(Theme::font(14));
    labelPrice->setStyleSheet(QStringLiteral("color:#F0683A;"));
    // QLabel guesses the format by default, so a name that looks like markup would be rendered as
    // rich text.
    for (QLabel* label : {labelName, labelPrice}) {
        label->setTextFormat(Qt::PlainText);
    }
}

void OrderDetailCell::configWithDic(const OrderGoodsRow& goods) {
    UIImageViewLoading::setImageWithString(imgPic, goods.imgUrl);
    labelName->setText(goods.name);
    labelPrice->setText(QStringLiteral("￥%1").arg(goods.singlePrice));
}

void OrderDetailCell::layoutSubviews() {
    imgPic->setGeometry(10, 10, 70, 70);
    // The text starts 10 px after the picture; at a width of 320 it is 220 wide, and the price
    // ends level with the picture at 80.
    labelName->setGeometry(90, 10, width() - 100, 44);
    labelPrice->setGeometry(90, 58, width() - 100, 22);
}
