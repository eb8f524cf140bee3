/*
 * Shows a loading or failure message in place of figures, with a retry button only after a
 * failure. showState() sets text, button and visibility together, and the button's click is passed
 * on as retryTapped(); the view itself loads nothing and waits for the next showState().
 */
#include "view/FiguresStateView.h"

#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 34;

} // namespace

FiguresStateView::FiguresStateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("figuresStateView"));
    tipLabel = new QLabel(this);
    tipLabel->setFont(Theme::font(15));
    tipLabel->setAlignment(Qt::AlignCenter);
    tipLabel->setWordWrap(true);
    tipLabel->setStyleSheet(QStringLiteral("color:#999999;"));
    retryButton = new QPushButton(QStringLiteral("重新加载"), this);
    retryButton->setObjectName(QStringLiteral("retryButton"));
    retryButton->setFont(Theme::font(15));
    retryButton->setStyleSheet(
        QStringLiteral("QPushButton{background:white;border:1px solid #DBDFE4;border-radius:4px;}"));
    connect(retryButton, &QPushButton::clicked, this, &FiguresStateView::retryTapped);
    // Starts in the loading state, so the label has a text before the owner's first call.
    showState(FiguresLoad::State::Loading);
}

void FiguresStateView::showState(FiguresLoad::State state) {
    switch (state) {
    case FiguresLoad::State::Loading:
        tipLabel->setText(QStringLiteral("正在加载..."));
        retryButton->hide();
        break;
    case FiguresLoad::State::Failed:
        tipLabel->setText(QStringLiteral("数据加载失败"));
        retryButton->show();
        break;
    // The texts stay as they were, since the whole view is hidden below.
    case FiguresLoad::State::Shown:
        break;
    }
    setVisible(state != FiguresLoad::State::Shown);
    if (isVisible()) {
        raise();
    }
}

void FiguresStateView::resizeEvent(QResizeEvent*) {
    // The tip sits a little above a third of the height: 480 gives 130, with the button at 174.
    // Below a height of 90 it stays at 0.
    const int top = std::max(0, height() / 3 - 30);
    tipLabel->setGeometry(15, top, width() - 30, 30);
    retryButton->setGeometry((width() - kButtonWidth) / 2, top + 44, kButtonWidth, kButtonHeight);
}
