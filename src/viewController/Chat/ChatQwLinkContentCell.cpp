/*
 * Fills a goods link's row: picture, title and price once the card has a title, otherwise the link
 * text, both in a bubble of the same 84 height. configWithModel lets the base class take the row,
 * configContent then places everything from row_, and showContentBlock finishes. Sent and received
 * rows share this code and differ by sent_, which sets the side, the colours and whether the
 * sending controls exist. A tap on the bubble opens the address found in the message text.
 */
#include "viewController/Chat/ChatQwLinkContentCell.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/LinkOpener.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "Utility/QWUtils.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/DocumentLabel.h"
#include "platform/ui/ImageView.h"
#include "presenter/chat/ChatRules.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

namespace {

QLabel* makeLabel(QWidget* parent, int pixelSize, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // The goods' title and price come from the link's page: shown as written, never as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Set in pixels because the cell's layout is computed in pixels too.
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

} // namespace

ChatQwLinkContentCell::ChatQwLinkContentCell(const QString& reuseIdentifier, bool sent,
                                             ChatCellPresenters presenters)
    : ChatBaseCellTableViewCell(reuseIdentifier, std::move(presenters)), sent_(sent) {
    sendByMe_ = sent;
    block_ = new QWidget(this);
    block_->setObjectName(QStringLiteral("realContentView"));
    linkContentImageView_ = new ImageView(block_);
    linkContentImageView_->setObjectName(QStringLiteral("linkContentImageView"));
    linkContentImageView_->setContentMode(ImageView::ContentMode::AspectFill);
    // The contents let the mouse through, so that a tap on them reaches the bubble beneath.
    linkContentImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    linkNameLabel_ = makeLabel(block_, 14, QStringLiteral("linkNameLabel"));
    linkNameLabel_->setWordWrap(true);
    linkNameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    linkNameLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    qwPriceLabel_ = makeLabel(block_, 12, QStringLiteral("qwPriceLabel"));
    qwPriceLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    qwPriceCountLabel_ = makeLabel(block_, 12, QStringLiteral("qwPriceCountLabel"));
    qwPriceCountLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    linkLabel_ = new DocumentLabel(block_);
    linkLabel_->setObjectName(QStringLiteral("linkLabel"));
    linkLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bubbleImageView()->setSentByMe(sent);
    // Received cells never get these controls, so controls_.apply must stay behind a test of
    // sent_.
    if (sent) {
        controls_.create(block_, [this] { resend(); });
    }
}

void ChatQwLinkContentCell::configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(row, showTimeLine, editModel);
    // The time line takes 40 at the top and pushes the whole block down by that much.
    configContent(showTimeLine ? 40 : 0);
    showContentBlock(block_, showTimeLine);
}

// Sets both forms of the row completely on each call, since the same cell may have shown the other
// form before. N is the room for the name, E the shift for the mark button in edit mode, S the
// room for the sending controls.
void ChatQwLinkContentCell::configContent(int T) {
    const MessageDB& m = row_.message;
    const auto& card = row_.card;
    const double W = screenWidth();
    const int N = m.showName() ? 20 : 0;
    const int E = !sent_ && editModelEnable_ ? 38 : 0;
    const int state = m.getTextStatus();
    const int S = sent_ && state != 0 ? 25 : 0;
    // Width of the contents inside the bubble: on a screen 375 wide it is 229, or 204 when a sent
    // row needs the 25 for its controls.
    const int cw = int(W - 146 - S);
    const QFont small = qwPriceLabel_->font();
    // The caption is measured because the price starts right after it and the title gets the
    // height it leaves.
    const QSize caption = QFontMetrics(small).size(0, QStringLiteral("QW价:"));
    const int pw = caption.width();
    const int ph = caption.height();
    // Left edge of the contents, 16 inside the bubble, which starts at S in sent rows and at 50 in
    // received ones.
    const int C = sent_ ? 16 + S : 66;

    if (sent_) {
        block_->setGeometry(60, 10 + T, int(W - 60), 84 + N);
        headImage()->setGeometry(int(W - 110), 0, 40, 40);
        // The right edge stays at W - 120 whatever S is, 10 short of the head; the controls' room
        // is taken from the left.
        bubbleImageView()->setGeometry(S, N, int(W - 120 - S), 84);
    } else {
        // The block holds the head (50) and the whole bubble (cw + 26), so that the card is not cut.
        block_->setGeometry(10 + E, 10 + T, 50 + cw + 26, 84 + N);
        headImage()->setGeometry(0, 0, 40, 40);
        bubbleImageView()->setGeometry(50, N, cw + 26, 84);
    }
    // Positions are relative to block_, so the base class's views have to live in it. Qt hides a
    // widget when its parent changes, hence the show calls further down.
    headImage()->setParent(block_);
    bubbleImageView()->setParent(block_);
    for (QWidget* w : {static_cast<QWidget*>(linkContentImageView_), static_cast<QWidget*>(linkNameLabel_),
                       static_cast<QWidget*>(qwPriceLabel_), static_cast<QWidget*>(qwPriceCountLabel_),
                       static_cast<QWidget*>(linkLabel_)}) {
        w->setParent(block_);
    }
    const QString title = card ? card->msgTitle.value_or(QString()) : QString();
    // This branch reads card directly, so it relies on cardHasTitle() being false for a row
    // without one.
    if (row_.cardHasTitle()) {
        linkContentImageView_->setGeometry(C, N + 10, 64, 64);
        UIImageViewLoading::setImageWithString(linkContentImageView_, card->msgImage.value_or(QString()));
        // Title, a gap of 5 and the price together match the picture's 64: with a caption 15 high
        // the title gets 44 and the price starts at N + 59, ending at N + 74 like the picture.
        const int titleHeight = 64 - ph - 5;
        linkNameLabel_->setGeometry(C + 74, N + 10, cw - 74, titleHeight);
        linkNameLabel_->setStyleSheet(sent_ ? QStringLiteral("color:white;")
                                            : QStringLiteral("color:#5d83c3;"));
        linkNameLabel_->setText(title);
        const int priceY = N + 10 + titleHeight + 5;
        qwPriceLabel_->setGeometry(C + 74, priceY, pw, ph);
        qwPriceLabel_->setText(QStringLiteral("QW价:"));
        qwPriceLabel_->setStyleSheet(sent_ ? QStringLiteral("color:white;")
                                           : QStringLiteral("color:#b3b3b3;"));
        // Takes what is left of the line, so that it ends at C + cw like the title: 229 - 74 - 30
        // - 5 = 120 for a caption 30 wide.
        qwPriceCountLabel_->setGeometry(C + 74 + pw + 5, priceY, cw - 74 - pw - 5, ph);
        qwPriceCountLabel_->setText(ChatRules::decodedPriceString(card->msgPrice.value_or(QString())));
        qwPriceCountLabel_->setStyleSheet(QStringLiteral("color:#e3878d;"));
        for (QWidget* w :
             {static_cast<QWidget*>(linkContentImageView_), static_cast<QWidget*>(linkNameLabel_),
              static_cast<QWidget*>(qwPriceLabel_), static_cast<QWidget*>(qwPriceCountLabel_)}) {
            w->show();
            w->raise();
        }
        linkLabel_->hide();
    } else {
        linkLabel_->setGeometry(C, N + 10, cw, 64);
        linkLabel_->setDocument(row_.contentDocument());
        linkContentImageView_->hide();
        linkNameLabel_->hide();
        qwPriceLabel_->hide();
        qwPriceCountLabel_->hide();
        linkLabel_->show();
        linkLabel_->raise();
    }
    if (sent_) {
        // Centred on the bubble's height: (84 - 20) / 2 = 32 below its top.
        controls_.apply(state, QRect(0, N + 32, 20, 20));
    }
    const QRect bubble = bubbleImageView()->geometry();
    // In sent rows the label ends 6 before the bubble's right edge; it uses the strip above the
    // bubble that N keeps free.
    configNameLabel(block_,
                    sent_ ? QRect(bubble.x() + bubble.width() - 6 - 100, 0, 100, 15) : QRect(56, 0, 100, 15),
                    sent_);
    bubbleImageView()->show();
    // Lowered last, so that the contents stay above the bubble's picture.
    bubbleImageView()->lower();
    headImage()->show();
}

void ChatQwLinkContentCell::handleTap() {
    const QString text = row_.message.msgContent.value_or(QString());
    if (!QWUtils::validateString(text)) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("链接无效"));
        return;
    }
    // The address is taken out of the message text, not the card, so the tap works the same before
    // the card has arrived.
    LinkOpener::open(ChatRules::matchedAddress(text));
}

void ChatQwLinkContentCell::resend() {
    // Without an actions presenter the button does nothing.
    if (actions()) {
        actions()->resend(row_.id());
    }
}
