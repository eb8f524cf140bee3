/*
 * Fills three kinds of chat row: a centred line of tip text, a product card with a button that
 * sends its link, and an order card. The card constructors build and place their child widgets
 * once, at fixed offsets inside a frame as wide as the screen less its margins. After that,
 * configWithModel only replaces texts, pictures and the button's state, so it has to write each of
 * them again for a reused cell. The base configuration comes first because it stores the row,
 * whose id sendLink reads later. A row without a card still configures, with empty texts.
 */
#include "viewController/Chat/ChatCardCells.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/NSString_Extensions.h"
#include "platform/ui/ImageView.h"
#include "presenter/chat/ChatRules.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The cards are 96 high: an 80-point frame view with 8 points above and below.
constexpr int kCardTop = 8;
constexpr int kCardHeight = 80;

// The parent owns the label. The colour is pasted into the style sheet as it stands, so it must be
// written in a form style sheets accept. The size is in pixels, so it does not follow the font's
// point size.
QLabel* cardLabel(QWidget* parent, int pixelSize, const QString& color, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Titles, numbers and tips come from customers and servers: shown as written, never as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color));
    return label;
}

QWidget* cardFrame(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("realView"));
    view->setAttribute(Qt::WA_StyledBackground);
    // The selector depends on the object name set above. It keeps the border and the white fill on
    // the frame itself instead of passing them down to the labels and button inside.
    view->setStyleSheet(
        QStringLiteral("#realView{background:white;border:1px solid #C1C1C1;border-radius:5px;}"));
    return view;
}

} // namespace

// No presenters are passed on, so actions() and conversation() are null in this row.
ChatTransferMsgTipTableViewCell::ChatTransferMsgTipTableViewCell()
    : ChatBaseCellTableViewCell(QStringLiteral("ChatTransferMsgTipTableViewCell")) {
    tipsLabel_ = cardLabel(this, 12, QStringLiteral("#8E8E93"), QStringLiteral("tipsLabel"));
    tipsLabel_->setAlignment(Qt::AlignCenter);
    tipsLabel_->setWordWrap(true);
}

void ChatTransferMsgTipTableViewCell::configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(row, showTimeLine, editModel);
    // A row without a tip clears the label, so a reused cell does not keep the note of its
    // previous row.
    tipsLabel_->setText(row.tip.value_or(QString()));
    // Leaves 10 points on either side: on a screen 375 wide the label is 355 wide. The height is
    // the one the cell has at this moment, and resizeEvent sets the frame again when that changes.
    tipsLabel_->setGeometry(10, 0, int(screenWidth()) - 20, height());
}

void ChatTransferMsgTipTableViewCell::resizeEvent(QResizeEvent* event) {
    ChatBaseCellTableViewCell::resizeEvent(event);
    tipsLabel_->setGeometry(10, 0, int(screenWidth()) - 20, height());
}

// The right-hand column ends 8 points inside the frame. On a screen 375 wide the frame is 355
// wide; the name runs from 80 to 347, the price from 80 to 269 and the button from 277 to 347, so
// a long price stops 8 points before the button.
ChatRecommandGoodsTableViewCell::ChatRecommandGoodsTableViewCell(ChatCellPresenters presenters)
    : ChatBaseCellTableViewCell(QStringLiteral("ChatRecommandGoodsTableViewCell"), std::move(presenters)) {
    const int W = int(screenWidth());
    realView_ = cardFrame(this);
    realView_->setGeometry(10, kCardTop, W - 20, kCardHeight);
    goodsImage_ = new ImageView(realView_);
    goodsImage_->setGeometry(8, 8, 64, 64);
    goodsImage_->setContentMode(ImageView::ContentMode::AspectFill);
    goodsNameLabel_ = cardLabel(realView_, 14, QStringLiteral("#000333"), QStringLiteral("goodsNameLabel"));
    goodsNameLabel_->setGeometry(80, 8, W - 20 - 88, 38);
    goodsNameLabel_->setWordWrap(true);
    goodsNameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    goodsPriceLabel_ = cardLabel(realView_, 13, QStringLiteral("#e3878d"), QStringLiteral("goodsPriceLabel"));
    goodsPriceLabel_->setGeometry(80, 50, W - 20 - 88 - 78, 22);
    sendLinkBtn_ = new QPushButton(QStringLiteral("发送链接"), realView_);
    sendLinkBtn_->setObjectName(QStringLiteral("sendLinkBtn"));
    sendLinkBtn_->setGeometry(W - 20 - 78, 48, 70, 24);
    connect(sendLinkBtn_, &QPushButton::clicked, this, [this] { sendLink(); });
}

void ChatRecommandGoodsTableViewCell::configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(row, showTimeLine, editModel);
    const auto& card = row.card;
    goodsNameLabel_->setText(card ? card->msgTitle.value_or(QString()) : QString());
    goodsPriceLabel_->setText(
        ChatRules::decodedPriceString(card ? card->msgPrice.value_or(QString()) : QString()));
    UIImageViewLoading::setImageWithString(goodsImage_, card ? card->msgImage.value_or(QString()) : QString(),
                                           QStringLiteral("goods2"));
    const QString url = card ? card->msgUrl.value_or(QString()) : QString();
    // An address that is empty, or that isNullString recognises, turns the button off, and a
    // disabled button emits no click. Both the state and the style are set on either path, so a
    // reused cell cannot keep the look of its last product.
    const bool usable = !NSString_Extensions::isEmptyString(url) && !NSString_Extensions::isNullString(url);
    sendLinkBtn_->setEnabled(usable);
    sendLinkBtn_->setStyleSheet(
        usable ? QStringLiteral("color:white;background:rgb(53,76,150);border-radius:5px;")
               : QStringLiteral("color:#8E8E93;background:rgb(102,102,102);border-radius:5px;"));
}

// Only the row's id is handed over, not the address shown on the card.
void ChatRecommandGoodsTableViewCell::sendLink() {
    if (actions()) {
        actions()->sendProductLink(row_.id());
    }
}

// The three lines are 20 high and start at 8, 30 and 52, with 2 points between them. The last ends
// at 72, which leaves the same 8 points below as above in the 80-point frame.
ChatOrderDetailTableViewCell::ChatOrderDetailTableViewCell()
    : ChatBaseCellTableViewCell(QStringLiteral("ChatOrderDetailTableViewCell")) {
    const int W = int(screenWidth());
    realView_ = cardFrame(this);
    realView_->setGeometry(10, kCardTop, W - 20, kCardHeight);
    orderImage_ = new ImageView(realView_);
    orderImage_->setGeometry(8, 8, 64, 64);
    orderImage_->setContentMode(ImageView::ContentMode::AspectFill);
    orderNoLabel_ = cardLabel(realView_, 14, QStringLiteral("#000333"), QStringLiteral("orderNoLabel"));
    orderNoLabel_->setGeometry(80, 8, W - 20 - 88, 20);
    orderAmount_ = cardLabel(realView_, 13, QStringLiteral("#e3878d"), QStringLiteral("orderAmount"));
    orderAmount_->setGeometry(80, 30, W - 20 - 88, 20);
    orderTime_ = cardLabel(realView_, 12, QStringLiteral("#8E8E93"), QStringLiteral("orderTime"));
    orderTime_->setGeometry(80, 52, W - 20 - 88, 20);
}

void ChatOrderDetailTableViewCell::configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(row, showTimeLine, editModel);
    const auto& card = row.card;
    orderNoLabel_->setText(card ? card->msgOrder.value_or(QString()) : QString());
    orderAmount_->setText(
        ChatRules::decodedPriceString(card ? card->msgPrice.value_or(QString()) : QString()));
    // A missing card and a missing date both end as an invalid QDateTime, which shows as empty
    // text and is not passed to the formatter.
    const QDateTime date = card ? card->msgDate.value_or(QDateTime()) : QDateTime();
    orderTime_->setText(date.isValid()
                            ? NSDate_Extensions::ToNSString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            : QString());
    UIImageViewLoading::setImageWithString(orderImage_,
                                           card ? card->msgImage.value_or(QString()) : QString());
}
