/*
 * Shows a product and hands it to one of two callbacks when a button is pressed. config stores a
 * copy in goods_, and both buttons read that copy at the click, so they act on the product shown
 * last. Sending passes the link worked out by linkOf, adding passes the whole record. Either
 * callback may be unset, and its button then does nothing.
 */
#include "cell/RecommendationGoodsTableViewCell.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPushButton>

RecommendationGoodsTableViewCell::RecommendationGoodsTableViewCell(QWidget* parent)
    : TableViewCell(kReuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    headImageView = new ImageView(this);
    headImageView->setContentMode(ImageView::ContentMode::AspectFill);
    goodsNameLabel = new QLabel(this);
    goodsNameLabel->setObjectName(QStringLiteral("goodsNameLabel"));
    goodsNameLabel->setWordWrap(true);
    goodsNameLabel->setFont(Theme::font(14));
    goodsPriceLabel = new QLabel(this);
    goodsPriceLabel->setFont(Theme::font(14));
    goodsPriceLabel->setStyleSheet(QStringLiteral("color:#F0683A;"));
    for (QLabel* label : {goodsNameLabel, goodsPriceLabel}) {
        label->setTextFormat(Qt::PlainText);
    }
    addRecommendationBtn = new QPushButton(QStringLiteral("添加推荐"), this);
    addRecommendationBtn->setObjectName(QStringLiteral("addRecommendationBtn"));
    sendGoodsLinkBtn = new QPushButton(QStringLiteral("发送"), this);
    sendGoodsLinkBtn->setObjectName(QStringLiteral("sendGoodsLinkBtn"));
    for (QPushButton* b : {addRecommendationBtn, sendGoodsLinkBtn}) {
        b->setFont(Theme::font(13));
        b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#4A6CB9;border-radius:3px;"
                                        "border:1.5px solid rgba(153,153,153,128);}"));
    }
    connect(sendGoodsLinkBtn, &QPushButton::clicked, this, [this] {
        if (onSendAction) {
            onSendAction(linkOf(goods_));
        }
    });
    connect(addRecommendationBtn, &QPushButton::clicked, this, [this] {
        if (onAddAction) {
            // The handler gets a reference to the cell's own copy, which the next config
            // overwrites, so it has to copy what it wants to keep.
            onAddAction(goods_);
        }
    });
}

QString RecommendationGoodsTableViewCell::linkOf(const RecommendationGoods& goods) {
    if (!goods.url.isEmpty()) {
        return goods.url;
    }
    // The two-argument arg fills both places in one pass, so a "%1" inside a value isn't replaced
    // again; sku 123 gives a page named 123.html.
    return QStringLiteral("http://%1/%2.html").arg(kGoodsPageHost, goods.sku);
}

void RecommendationGoodsTableViewCell::config(const RecommendationGoods& goods, bool showRecommandBtn) {
    goods_ = goods;
    goodsNameLabel->setText(goods.name);
    goodsPriceLabel->setText(goods.price);
    UIImageViewLoading::setImageWithString(headImageView, goods.imgUrl);
    addRecommendationBtn->setVisible(showRecommandBtn);
}

void RecommendationGoodsTableViewCell::layoutSubviews() {
    const int w = width();
    headImageView->setGeometry(10, 10, 70, 70);
    goodsNameLabel->setGeometry(90, 8, w - 100, 40);
    // The width leaves room for both buttons even while the add button is hidden: at 320 the price
    // ends at 140, the add button spans 170 to 242 and the send button 250 to 310.
    goodsPriceLabel->setGeometry(90, 54, w - 270, 24);
    sendGoodsLinkBtn->setGeometry(w - 70, 52, 60, 28);
    addRecommendationBtn->setGeometry(w - 150, 52, 72, 28);
}
