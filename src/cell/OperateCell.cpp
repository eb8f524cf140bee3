/*
 * Shows one group of shop figures beside a coloured column with icon and name. The model's type
 * selects colour, icon, name, figures and captions through static lookups that share one rule for
 * unknown types, so these parts always agree. The number of label pairs is fixed at construction,
 * and both the layout and the painted lines follow from it: two pairs make one row, four make two.
 */
#include "cell/OperateCell.h"

#include "DBModel/ShopFigures.h"
#include "DBModel/ShopReportRecords.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPainter>

namespace {
// Treats types outside 1 to 4 as 1, so that type - 1 is a valid index into the four-entry lists.
// Type 7 becomes 1 and reads entry 0; type 4 reads entry 3.
int known(int type) {
    return type >= 1 && type <= 4 ? type : 1;
}
} // namespace

QString OperateCell::getViewBackgroundColorByType(int type) {
    static const QStringList colors{QStringLiteral("#61D2B8"), QStringLiteral("#F1A36C"),
                                    QStringLiteral("#EB6977"), QStringLiteral("#689ED1")};
    return colors[known(type) - 1];
}

QString OperateCell::getIconImageNameByType(int type) {
    static const QStringList names{QStringLiteral("operate_flow"), QStringLiteral("operate_sale"),
                                   QStringLiteral("operate_tranform"), QStringLiteral("operate_callback")};
    return names[known(type) - 1];
}

QString OperateCell::getIconNameByType(int type) {
    static const QStringList names{QStringLiteral("流量"), QStringLiteral("销量"), QStringLiteral("转化"),
                                   QStringLiteral("回访")};
    return names[known(type) - 1];
}

// The texts must stand in the same order as those of captions, since fillWithObject pairs the two
// by index. Types 1 and 2 give four texts, types 3 and 4 give two.
QStringList OperateCell::figureTexts(const OperateModel& m) {
    switch (known(m.cellType)) {
    case 2:
        return {ShopFigures::amount(m.ordAmt), ShopFigures::count(m.ordCustNum),
                ShopFigures::count(m.shopOrder), ShopFigures::amount(m.avgCustPrice)};
    case 3:
        return {ShopFigures::rate(m.custDealRate), ShopFigures::rate(m.firstPaymentRate)};
    case 4:
        return {ShopFigures::rate(m.the30ReturnRate), ShopFigures::rate(m.the30RepeatPurchaseRate)};
    // Only type 1 arrives here, including the unknown types turned into it.
    default:
        return {ShopFigures::count(m.upv), ShopFigures::count(m.customNum), ShopFigures::count(m.collectNum),
                ShopFigures::count(m.shopCollectNum)};
    }
}

// A figure added or moved here needs the same change in figureTexts, or numbers appear under the
// wrong caption.
QStringList OperateCell::captions(int type) {
    switch (known(type)) {
    case 2:
        return {QStringLiteral("下单金额"), QStringLiteral("下单客户数"), QStringLiteral("下单单量"),
                QStringLiteral("客单价")};
    case 3:
        return {QStringLiteral("店铺成交转化率"), QStringLiteral("先付款率")};
    case 4:
        return {QStringLiteral("30日客户回头率"), QStringLiteral("30日重复购买率")};
    default:
        return {QStringLiteral("浏览量"), QStringLiteral("访客数"), QStringLiteral("商品关注量"),
                QStringLiteral("店铺关注量")};
    }
}

OperateCell::OperateCell(const QString& identifier, int figures, QWidget* parent)
    : TableViewCell(identifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    setShowsSeparator(false);
    iconBackgroundView_ = new QWidget(this);
    // Asks for the background from the style sheet to be painted; its colour is set in
    // fillWithObject.
    iconBackgroundView_->setAttribute(Qt::WA_StyledBackground);
    iconImageView = new ImageView(iconBackgroundView_);
    iconImageView->setContentMode(ImageView::ContentMode::AspectFit);
    iconName = new QLabel(iconBackgroundView_);
    iconName->setAlignment(Qt::AlignCenter);
    iconName->setFont(Theme::font(13));
    iconName->setStyleSheet(QStringLiteral("color:white;"));
    // Figure and caption are appended together, so the same index in both lists is one pair.
    for (int i = 0; i < figures; ++i) {
        auto* figure = new QLabel(this);
        figure->setAlignment(Qt::AlignCenter);
        figure->setFont(Theme::font(16, true));
        figureLabels.append(figure);
        auto* caption = new QLabel(this);
        caption->setAlignment(Qt::AlignCenter);
        caption->setFont(Theme::font(12));
        caption->setStyleSheet(QStringLiteral("color:#999999;"));
        captionLabels.append(caption);
    }
}

void OperateCell::fillWithObject(const OperateModel& model) {
    const int type = model.cellType;
    iconImageView->setImage(Bundle::imageNamed(getIconImageNameByType(type)));
    iconName->setText(getIconNameByType(type));
    // Having no selector, the sheet also applies to the icon and name inside the column.
    iconBackgroundView_->setStyleSheet(
        QStringLiteral("background:%1;").arg(getViewBackgroundColorByType(type)));
    const QStringList figures = figureTexts(model);
    const QStringList names = captions(type);
    for (int i = 0; i < figureLabels.size(); ++i) {
        // value() gives an empty string past the end of a list, so a cell with four pairs filled
        // with type 3 leaves the last two blank instead of failing.
        figureLabels[i]->setText(figures.value(i));
        captionLabels[i]->setText(names.value(i));
    }
}

void OperateCell::layoutSubviews() {
    const int h = height();
    // One pixel shorter than the cell, as this child would otherwise cover the bottom line drawn
    // in paintEvent.
    iconBackgroundView_->setGeometry(0, 0, kIconColumn, h - 1);
    iconImageView->setGeometry((kIconColumn - 28) / 2, h / 2 - 26, 28, 28);
    iconName->setGeometry(0, h / 2 + 4, kIconColumn, 20);
    const int qw = (width() - kIconColumn) / 2;
    const int rows = figureLabels.size() / 2;
    // Two pairs stand side by side in each row. The lower bound of 1 avoids dividing by zero when
    // there are fewer than two.
    const int qh = h / std::max(1, rows);
    for (int i = 0; i < figureLabels.size(); ++i) {
        // With four pairs and a height of 140 a row is 70 high: pair 3 goes to the right column at
        // y 70, its figure in the upper 35 pixels and its caption from 105.
        const int x = kIconColumn + (i % 2) * qw;
        const int y = (i / 2) * qh;
        figureLabels[i]->setGeometry(x, y, qw, qh / 2);
        captionLabels[i]->setGeometry(x, y + qh / 2, qw, qh / 2);
    }
}

void OperateCell::paintEvent(QPaintEvent* event) {
    TableViewCell::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(0xE1, 0xE1, 0xE1));
    // The same halving as in layoutSubviews, so the line falls on the border of the two columns.
    const int mid = kIconColumn + (width() - kIconColumn) / 2;
    p.drawLine(mid, 0, mid, height());
    // More than two pairs means a second row, which needs a line above it; it starts after the
    // icon column.
    if (figureLabels.size() > 2) {
        p.drawLine(kIconColumn, height() / 2, width(), height() / 2);
    }
    p.drawLine(0, height() - 1, width(), height() - 1);
}
