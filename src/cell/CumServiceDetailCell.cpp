/*
 * Shows six statistics as a grid of two rows by three columns under a title. The labels are built
 * once and filled from a model; layoutSubviews places them, and paintEvent draws the grid lines
 * between them from the same two heights, so text and lines stay aligned only while both use those
 * constants.
 */
#include "cell/CumServiceDetailCell.h"

#include "DBModel/ShopFigures.h"
#include "DBModel/ShopReportRecords.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPainter>

namespace {
constexpr int kTitleHeight = 30;
constexpr int kBoxHeight = 70;
} // namespace

CumServiceDetailCell::CumServiceDetailCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    setShowsSeparator(false);
    cellTitleLabel = new QLabel(this);
    cellTitleLabel->setFont(Theme::font(15, true));
    // The order here fixes each caption's cell in the grid, left to right and then down, and must
    // match the named labels assigned below.
    const QStringList titles{QStringLiteral("咨询量"), QStringLiteral("接待量"), QStringLiteral("下单量"),
                             QStringLiteral("应答率"), QStringLiteral("下单率"), QStringLiteral("满意度")};
    for (const QString& title : titles) {
        auto* value = new QLabel(this);
        value->setAlignment(Qt::AlignCenter);
        value->setFont(Theme::font(16, true));
        value->setStyleSheet(QStringLiteral("color:#4A6CB9;"));
        values_.append(value);
        auto* caption = new QLabel(title, this);
        caption->setAlignment(Qt::AlignCenter);
        caption->setFont(Theme::font(12));
        caption->setStyleSheet(QStringLiteral("color:#999999;"));
        titles_.append(caption);
    }
    // The named members point to the same labels as the list: names are used for filling, the list
    // for layout.
    topLeftViewVaule = values_[0];
    topCenterViewVaule = values_[1];
    topRightViewVaule = values_[2];
    bottomLeftViewVaule = values_[3];
    bottomCenterViewVaule = values_[4];
    bottomRightViewVaule = values_[5];
    // An empty model puts the default figures in place, so the card has content before its first
    // real fill.
    fillWithObject(CumServiceDetailModel());
}

void CumServiceDetailCell::fillWithObject(const CumServiceDetailModel& model) {
    cellTitleLabel->setText(model.dateText);
    topLeftViewVaule->setText(ShopFigures::count(model.consultNum));
    topCenterViewVaule->setText(ShopFigures::count(model.serviceNum));
    topRightViewVaule->setText(ShopFigures::count(model.orderNum));
    bottomLeftViewVaule->setText(ShopFigures::rate(model.answerRate));
    bottomCenterViewVaule->setText(ShopFigures::rate(model.orderRate));
    bottomRightViewVaule->setText(ShopFigures::rate(model.satisfiedRate));
}

void CumServiceDetailCell::layoutSubviews() {
    const int w = width();
    cellTitleLabel->setGeometry(15, 0, w, kTitleHeight);
    for (int i = 0; i < values_.size(); ++i) {
        // The remainder by 3 is the column and the quotient the row. Figure 4 is in the middle of
        // the lower row: x is w / 3 and top is 30 + 1 + 71 = 102, so the value stands at 112 and
        // its caption at 132.
        const int x = (i % 3) * w / 3;
        const int top = kTitleHeight + 1 + (i / 3) * (kBoxHeight + 1);
        values_[i]->setGeometry(x, top + 10, w / 3, 20);
        titles_[i]->setGeometry(x, top + 30, w / 3, 20);
    }
}

void CumServiceDetailCell::paintEvent(QPaintEvent* event) {
    // The base paints first, otherwise it could cover the strip and lines drawn below.
    TableViewCell::paintEvent(event);
    QPainter p(this);
    // The last 10 pixels take the page's background colour, which separates this card from the
    // next.
    p.fillRect(rect().adjusted(0, height() - 10, 0, 0), Theme::kBackground);
    p.setPen(QColor(0xE1, 0xE1, 0xE1));
    const int w = width();
    for (int line = 0; line < 3; ++line) {
        // Gives lines at 30, 101 and 172: above, between and below the two rows of boxes, each box
        // being 70 high plus 1 for the line.
        const int y = kTitleHeight + line * (kBoxHeight + 1);
        p.drawLine(0, y, w, y);
    }
    for (int column = 1; column < 3; ++column) {
        // Ends at 30 + 2 * 71 = 172, on the lowest horizontal line.
        p.drawLine(column * w / 3, kTitleHeight, column * w / 3, kTitleHeight + 2 * (kBoxHeight + 1));
    }
}
