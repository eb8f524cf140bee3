/*
 * Draws a delivery step as an icon between two line pieces, so that stacked rows read as one
 * continuous line. The constructor builds the parts, config chooses between the current and the
 * older look, and layoutSubviews places the pieces end to end.
 */
#include "cell/OrderTrace.h"

#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/OrderDetail.h"

#include <QLabel>

OrderTrace::OrderTrace(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    // A separator would cut across the line that runs from row to row.
    setShowsSeparator(false);
    viewTopLine = new QWidget(this);
    viewBottomLine = new QWidget(this);
    for (QWidget* line : {viewTopLine, viewBottomLine}) {
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(QStringLiteral("background:#C8C8C8;"));
    }
    img = new ImageView(this);
    img->setContentMode(ImageView::ContentMode::AspectFit);
    labelDetail = new QLabel(this);
    labelDetail->setObjectName(QStringLiteral("labelDetail"));
    labelDetail->setWordWrap(true);
    labelDetail->setFont(Theme::font(14));
    labelTime = new QLabel(this);
    labelTime->setObjectName(QStringLiteral("labelTime"));
    labelTime->setFont(Theme::font(12));
    labelTime->setStyleSheet(QStringLiteral("color:#999999;"));
    for (QLabel* label : {labelDetail, labelTime}) {
        label->setTextFormat(Qt::PlainText);
    }
}

void OrderTrace::config(const OrderTraceStep& step, bool isFirst) {
    labelDetail->setText(step.content);
    labelTime->setText(step.operateTime);
    // Visibility, icon and colour are set for both cases, so a cell that was the first row can
    // show an older step later.
    viewTopLine->setVisible(!isFirst);
    img->setImage(Bundle::imageNamed(isFirst ? QStringLiteral("trace_now") : QStringLiteral("trace_old")));
    labelDetail->setStyleSheet(isFirst ? QStringLiteral("color:#F0683A;") : QStringLiteral("color:#000000;"));
}

void OrderTrace::layoutSubviews() {
    viewTopLine->setGeometry(22, 0, 1, 12);
    img->setGeometry(15, 12, 16, 16);
    // The upper piece covers 0 to 12, the icon 12 to 28 and this one the rest, 41 px at a height
    // of 69, down to where the next row's upper piece starts.
    viewBottomLine->setGeometry(22, 28, 1, height() - 28);
    labelDetail->setGeometry(42, 6, width() - 52, 36);
    labelTime->setGeometry(42, 44, width() - 52, 18);
}
