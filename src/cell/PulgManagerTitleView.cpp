/*
 * Heads a section with a title chosen by its index and an edit mode hint. fillWithIndex has to
 * come first: until then index_ is -1 and both notices are ignored, as they are for a section
 * other than 0. showText and hideText skip that check.
 */
#include "cell/PulgManagerTitleView.h"

#include "platform/ui/Theme.h"

#include <QLabel>

PulgManagerTitleView::PulgManagerTitleView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PulgManagerTitleView { background: #eeeeee; }"));
    leftLabel = new QLabel(this);
    rightLabel = new QLabel(this);
    leftLabel->setObjectName(QStringLiteral("leftLabel"));
    rightLabel->setObjectName(QStringLiteral("rightLabel"));
    for (QLabel* label : {leftLabel, rightLabel}) {
        label->setFont(Theme::font(14));
        label->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));
    }
    leftLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rightLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFixedHeight(30);
}

void PulgManagerTitleView::fillWithIndex(int index) {
    // A fill drops the hint, so during edit mode shakeNotice has to follow it again.
    rightLabel->clear();
    index_ = index;
    leftLabel->setText(index == 0 ? QStringLiteral("已有插件") : QStringLiteral("点击添加插件"));
}

void PulgManagerTitleView::shakeNotice() {
    if (index_ == 0) {
        showText();
    }
}

void PulgManagerTitleView::noShakeNotice() {
    if (index_ == 0) {
        hideText();
    }
}

void PulgManagerTitleView::showText() {
    rightLabel->setText(QStringLiteral("可拖动排序"));
}

void PulgManagerTitleView::hideText() {
    rightLabel->clear();
}

void PulgManagerTitleView::resizeEvent(QResizeEvent*) {
    const QRect frame(10, 0, width() - 20, height());
    // Both labels share one frame and are kept apart by alignment alone; their transparent
    // background lets the left title show under the right label.
    leftLabel->setGeometry(frame);
    rightLabel->setGeometry(frame);
}
