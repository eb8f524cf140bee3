/*
 * Lays out a panel of labelled icon buttons and passes each tap on to the delegate. The
 * constructor places the items for a panel 320 wide, then widens the panel to the screen and
 * spreads the items to match. A tap runs from the button through a stored member function pointer
 * to a handler, which at most writes a log line and then calls the delegate if one is set.
 */
#include "view/inputMoreView.h"

#include "UI_Extensions/UIViewExpand.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewTag.h"
#include "view/inputMoreDelegate.h"

#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kItemWidth = 80;
// Rows at y 10 and 110 with items this high end at 100 and 200, inside the 216-high panel.
constexpr int kItemHeight = 90;
constexpr int kIconSide = 56;
const QColor kPanelBackground{0xF6, 0xF8, 0xF6};

} // namespace

inputMoreView::inputMoreView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inputMoreView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelBackground);
    setPalette(pal);
    resize(320, 216);

    // Two rows of four on a 320-point screen; transfer, untagged, starts the
    // second row at x 0, where the spreading leaves it anyway.
    picView =
        makeItem(QStringLiteral("more_pic"), QStringLiteral("图片"), 0, 10, 1001, &inputMoreView::tapPic);
    cameraView = makeItem(QStringLiteral("more_camera"), QStringLiteral("拍照"), 80, 10, 1002,
                          &inputMoreView::tapCamera);
    commentView = makeItem(QStringLiteral("more_comment"), QStringLiteral("备注"), 160, 10, 1003,
                           &inputMoreView::tapComment);
    visitView = makeItem(QStringLiteral("more_visit"), QStringLiteral("邀评"), 240, 10, 1004,
                         &inputMoreView::tapVisit);
    translateView = makeItem(QStringLiteral("more_translate"), QStringLiteral("转接"), 0, 110, 0,
                             &inputMoreView::tapTranslate);
    orderView = makeItem(QStringLiteral("more_order"), QStringLiteral("订单"), 80, 110, 1005,
                         &inputMoreView::tapOrder);
    goodsView = makeItem(QStringLiteral("more_goods"), QStringLiteral("推荐"), 160, 110, 1006,
                         &inputMoreView::tapGoods);

    const float width = static_cast<float>(UIViewExpand::screenWidth());
    UIViewExpand::setWidth(this, width);
    adjustItems(this, width);
}

QWidget* inputMoreView::makeItem(const QString& image, const QString& title, int x, int y, int tag,
                                 void (inputMoreView::*action)()) {
    auto* item = new QWidget(this);
    item->setGeometry(x, y, kItemWidth, kItemHeight);
    ViewTag::set(item, tag);

    auto* button = new QToolButton(item);
    button->setObjectName(title);
    button->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(image))));
    button->setIconSize(QSize(kIconSide, kIconSide));
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    // Centres the 56-wide icon in the 80-wide item, at x 12; the label below then runs from y 64
    // to 84, inside the item's height of 90.
    button->setGeometry((kItemWidth - kIconSide) / 2, 4, kIconSide, kIconSide);
    // The lambda keeps the member pointer by value and calls it on this panel; with the panel as
    // context, the connection ends when the panel does.
    connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });

    auto* label = new QLabel(title, item);
    label->setFont(Theme::font(12));
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Theme::kDetailText);
    label->setPalette(pal);
    label->setGeometry(0, 4 + kIconSide + 4, kItemWidth, 20);
    return item;
}

QAbstractButton* inputMoreView::buttonOf(QWidget* item) {
    // The search finds the one button makeItem put in the item; a null item gives null.
    return item ? item->findChild<QAbstractButton*>() : nullptr;
}

void inputMoreView::adjustItems(QWidget* panel, float width) {
    for (int tag = kFirstTag; tag <= kLastTag; ++tag) {
        for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (ViewTag::get(child) == tag) {
                // Scales the left edge only, from where it stands, so items keep their width and
                // the gaps grow: at 400 wide, x 80 becomes 100 and 240 becomes 300. A second call
                // would scale again, 100 to 125, so it suits only positions still laid out for
                // 320.
                UIViewExpand::setOrginX(child, UIViewExpand::orginX(child) * width / 320.0f);
            }
        }
    }
}

void inputMoreView::tapPic() {
    // Without a delegate the tap is dropped, as in the handlers below.
    if (delegate_) {
        delegate_->tapPic();
    }
}

void inputMoreView::tapCamera() {
    if (delegate_) {
        delegate_->tapCamera();
    }
}

void inputMoreView::tapComment() {
    Log::info(QStringLiteral("MORE-备注"));
    if (delegate_) {
        delegate_->tapComment();
    }
}

void inputMoreView::tapVisit() {
    Log::info(QStringLiteral("MORE-邀评"));
    if (delegate_) {
        delegate_->tapVisit();
    }
}

void inputMoreView::tapTranslate() {
    Log::info(QStringLiteral("MORE-转接"));
    if (delegate_) {
        delegate_->tapTranslate();
    }
}

void inputMoreView::tapOrder() {
    Log::info(QStringLiteral("MORE-订单"));
    if (delegate_) {
        delegate_->tapOrder();
    }
}

void inputMoreView::tapGoods() {
    Log::info(QStringLiteral("MORE-推荐"));
    if (delegate_) {
        delegate_->tapGoods();
    }
}
