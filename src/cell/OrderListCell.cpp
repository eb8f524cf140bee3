/*
 * Shows one order from its own copy of the row, so the chat button and row() answer for the order
 * configured last. The constructor wires the button once; configWithModel replaces the copy and
 * the texts, and a click reads the copy at that moment. The parts sit at fixed distances from the
 * left and right edges.
 */
#include "cell/OrderListCell.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPushButton>

OrderListCell::OrderListCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    imgGoods = new ImageView(this);
    imgGoods->setContentMode(ImageView::ContentMode::AspectFill);
    UIViewExpand::showLayer(imgGoods);
    labelOrderNum = new QLabel(this);
    labelOrderNum->setObjectName(QStringLiteral("labelOrderNum"));
    labelState = new QLabel(this);
    labelState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelState->setStyleSheet(QStringLiteral("color:#5B82C5;"));
    labelUserName = new QLabel(this);
    labelMoney = new QLabel(this);
    labelMoney->setStyleSheet(QStringLiteral("color:#F0683A;"));
    labelTime = new QLabel(this);
    labelTime->setStyleSheet(QStringLiteral("color:#999999;"));
    for (QLabel* label : {labelOrderNum, labelState, labelUserName, labelMoney, labelTime}) {
        label->setFont(Theme::font(13));
        label->setTextFormat(Qt::PlainText);
    }
    btnPM = new QPushButton(this);
    btnPM->setObjectName(QStringLiteral("btnPM"));
    btnPM->setFlat(true);
    btnPM->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("pm_online")))));
    btnPM->setIconSize(QSize(22, 22));
    connect(btnPM, &QPushButton::clicked, this, [this] {
        // A click does nothing while no handler is set or the row has no pin; an empty customerApp
        // is still handed on.
        if (onChat && !row_.customPin.isEmpty()) {
            onChat(row_.customPin, row_.customerApp);
        }
    });
}

void OrderListCell::configWithModel(const OrderRow& row) {
    row_ = row;
    UIImageViewLoading::setImageWithString(imgGoods, row.imgUrl);
    labelMoney->setText(QStringLiteral("￥") + row.sellerPrice);
    labelUserName->setText(row.customPin);
    labelTime->setText(row.startTime);
    labelState->setText(row.stateRemark);
    labelOrderNum->setText(row.orderId);
}

void OrderListCell::layoutSubviews() {
    const int w = width();
    // At a width of 320 the number runs from 10 to 210, where the status takes over up to 310.
    labelOrderNum->setGeometry(10, 5, w - 120, 24);
    labelState->setGeometry(w - 110, 5, 100, 24);
    imgGoods->setGeometry(10, 33, 70, 70);
    // Three 22 px lines with 2 px gaps match the picture's 70 px; at a width of 320 they end at
    // 270, short of the button at 276.
    labelUserName->setGeometry(90, 33, w - 140, 22);
    labelMoney->setGeometry(90, 57, w - 140, 22);
    labelTime->setGeometry(90, 81, w - 140, 22);
    btnPM->setGeometry(w - 44, 50, 34, 34);
}
