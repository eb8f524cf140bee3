/*
 * Shows a text message as a bubble with tappable links or, for a big face, as an animation without
 * a bubble, with an optional tip underneath. configWithModel sizes the cell, places the tip, then
 * the content, all from sizes already stored in the row. ChatSendStateControls, also used by other
 * cells, switches between spinner and resend button: create has to run before apply, and here both
 * run only for sent rows.
 */
#include "viewController/Chat/ChatTextCell.h"

#include "DBModel/FaceText.h"
#include "Utility/FaceHelper.h"
#include "Utility/LongText.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/DocumentLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>

void ChatSendStateControls::create(QWidget* parent, std::function<void()> resend) {
    indicatorView = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, parent);
    indicatorView->setObjectName(QStringLiteral("sendingIndicator"));
    resendBtn = new QPushButton(parent);
    resendBtn->setObjectName(QStringLiteral("resendBtn"));
    resendBtn->setFlat(true);
    resendBtn->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("icon_remind2")))));
    resendBtn->setIconSize(QSize(20, 20));
    resendBtn->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    resendBtn->hide();
    indicatorView->hide();
    // The button is also the connection's context, so the callback goes away together with it.
    QObject::connect(resendBtn, &QPushButton::clicked, resendBtn, [resend = std::move(resend)] { resend(); });
}

// Shows at most one control: none for 0, the spinner for 1, the resend button for 2. Another value
// leaves things as they were. The frame goes to the visible one, and the hidden one is emptied so
// that it keeps no place from an earlier row.
void ChatSendStateControls::apply(int state, const QRect& frame) {
    switch (state) {
    case 0:
        indicatorView->stopAnimating();
        indicatorView->hide();
        indicatorView->setGeometry(QRect());
        resendBtn->hide();
        resendBtn->setGeometry(QRect());
        break;
    case 1:
        indicatorView->setGeometry(frame);
        indicatorView->show();
        indicatorView->startAnimating();
        // The bubble and text share the same parent, so the control has to be brought above them.
        indicatorView->raise();
        resendBtn->hide();
        resendBtn->setGeometry(QRect());
        break;
    case 2:
        indicatorView->stopAnimating();
        indicatorView->hide();
        indicatorView->setGeometry(QRect());
        resendBtn->setGeometry(frame);
        resendBtn->show();
        resendBtn->raise();
        break;
    default:
        break;
    }
}

ChatTextCell::ChatTextCell(const QString& reuseIdentifier, bool sent, const FaceHelper& faces,
                           ChatCellPresenters presenters)
    : ChatBaseCellTableViewCell(reuseIdentifier, std::move(presenters)), sent_(sent), faces_(faces) {
    sendByMe_ = sent;
    block_ = new QWidget(this);
    block_->setObjectName(QStringLiteral("realContentView"));
    textView_ = new DocumentLabel(block_);
    textView_->setObjectName(QStringLiteral("textView"));
    watchTaps(textView_);
    tipsView_ = new QWidget(this);
    tipsView_->setObjectName(QStringLiteral("tipsView"));
    tipsView_->setStyleSheet(QStringLiteral("background:#d1d1d1;border-radius:9px;"));
    tipsIcon_ = new QLabel(tipsView_);
    tipsIcon_->setStyleSheet(QStringLiteral("background:transparent;"));
    tipsIcon_->setPixmap(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("icon_remind")))
                             .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    tipsText_ = new DocumentLabel(tipsView_);
    tipsText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tipsView_->hide();
    bubbleImageView()->setSentByMe(sent);
    if (sent) {
        controls_.create(block_, [this] { resend(); });
    }
}

void ChatTextCell::configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(row, showTimeLine, editModel);
    const MessageDB& m = row.message;
    const int T = showTimeLine ? 40 : 0;
    const int N = m.showName() ? 20 : 0;
    // bodyHeight does not include the time line, so its 40 is added here.
    resize(int(screenWidth()), row.bodyHeight + T);
    const bool hasTip = row.tip.has_value();
    if (hasTip) {
        configTipsView(T, N);
    } else {
        // A reused cell may still show the tip of its former row.
        tipsView_->hide();
    }
    configContentView(T, N);
    if (!isInit_) {
        tipsIcon_->setParent(tipsView_);
        tipsText_->setParent(tipsView_);
        tipsView_->setParent(this);
        tipsIcon_->show();
        tipsText_->show();
        // Has to follow setParent, since Qt hides a widget whose parent changes.
        tipsView_->setVisible(hasTip);
    }
    showContentBlock(block_, showTimeLine);
}

void ChatTextCell::configTipsView(int T, int N) {
    const QSizeF& c = row_.contentSize;
    const QSizeF& t = row_.tipsSize;
    const double W = screenWidth();
    // 29 on the left for the icon and 10 on the right: a tip 200 wide gives a box of 239.
    const int boxW = int(t.width() + 39);
    const int boxH = int(t.height() + 8);
    // Centred on the screen: (375 - 20 - 239) / 2 + 10 = 68. Vertically it sits 15 below content
    // that is at least 40 high, as the block starts at 10 + T.
    tipsView_->setGeometry(int((W - 20 - boxW) / 2 + 10), int(c.height() + 10 + 15 + T + N), boxW, boxH);
    tipsText_->setGeometry(29, 0, int(t.width()), int(t.height()));
    tipsIcon_->setGeometry(9, (boxH - 10) / 2, 10, 10);
    tipsText_->setDocument(row_.tipDocument());
    tipsView_->show();
}

void ChatTextCell::configContentView(int T, int N) {
    const QSizeF& c = row_.contentSize;
    const MessageDB& baseModel_ = row_.message;
    const double W = screenWidth();
    const int cw = int(c.width());
    const int ch = int(c.height());
    const bool bigFace = baseModel_.isBigFace();
    const int state = baseModel_.getTextStatus();
    const int S = sent_ && state != 0 ? 25 : 0;
    const int E = !sent_ && editModelEnable_ ? 38 : 0;
    // Block width in a sent row: the controls' room, the bubble of cw + 10, a gap of 10, the head
    // of 40 and a margin of 10. A big face lacks the bubble's extra 10. In a received row the head
    // and its margins take the first 60.
    const int B = sent_ ? S + cw + (bigFace ? 60 : 70) : cw + 70;
    const int bubbleX = sent_ ? S : 60;
    // Sent rows are aligned to the right: with W = 375 and B = 170 the block starts at 205. The
    // height is at least 40, or the head beside a single line would be cut.
    block_->setGeometry(sent_ ? int(W - B) : E, 10 + T, B, std::max(ch, 40) + N);
    if (sent_) {
        controls_.apply(state, QRect(0, N + (ch - 20) / 2, 20, 20));
    }
    headImage()->setParent(block_);
    headImage()->setGeometry(sent_ ? B - 50 : 10, 0, 40, 40);
    bubbleImageView()->setParent(block_);
    if (bigFace) {
        // The hidden bubble still gets its geometry, because the name label is placed from it
        // below.
        bubbleImageView()->setGeometry(bubbleX, N, cw, ch);
        bubbleImageView()->hide();
        const auto title = faces_.getFaceTitle(baseModel_.msgContent.value_or(QString()));
        const QString path = title ? Bundle::imagePath(*title + QStringLiteral(".gif")) : QString();
        // Made with the first big face and kept for later rows, so it is null in cells that showed
        // only text.
        if (!gifView_) {
            gifView_ = new AnimatedImageView(block_);
            gifView_->setObjectName(QStringLiteral("gifView"));
            gifView_->setContentMode(ImageView::ContentMode::AspectFit);
        }
        // A file that cannot be played clears the view, so that no earlier face stays in it.
        if (!path.isEmpty() && !gifView_->setAnimatedFile(path)) {
            gifView_->setImage(QImage());
        }
        gifView_->setGeometry(bubbleX, N + 10, cw, ch - 20);
        if (!gifView_->isAnimating()) {
            gifView_->startAnimating();
        }
        textView_->hide();
        gifView_->show();
        gifView_->raise();
    } else {
        bubbleImageView()->setGeometry(bubbleX, N, cw + 10, ch);
        bubbleImageView()->show();
        textView_->setParent(block_);
        // The text starts 5 inside a sent bubble and 7 inside a received one, whose left edge is
        // at 60.
        textView_->setGeometry(sent_ ? S + 5 : 67, N, cw, ch);
        auto text = row_.contentDocument();
        // What shows of a link that runs past the cut of a long text is another address or number.
        const QString whole = row_.message.msgContent.value_or(QString());
        FaceText::markLinks(*text,
                            sent_ ? QColor(Qt::white)
                                  : UIColor_Extensions::colorWithHexString(QStringLiteral("#000333")),
                            LongText::cutOff(whole));
        insetMessageText(text.get());
        // The label takes over the document, so links and insets have to be set before this.
        textView_->setDocument(std::move(text));
        // A reused cell may still be playing the face of an earlier row.
        if (gifView_) {
            gifView_->stopAnimating();
            gifView_->hide();
        }
        textView_->show();
        textView_->raise();
    }
    const QRect bubble = bubbleImageView()->geometry();
    configNameLabel(block_,
                    sent_ ? QRect(bubble.x() + bubble.width() - 6 - 100, 0, 100, 15) : QRect(66, 0, 100, 15),
                    sent_);
    // Puts the bubble behind the text or face, which are its siblings in block_.
    bubbleImageView()->lower();
    headImage()->show();
    headImage()->raise();
}

void ChatTextCell::resend() {
    if (actions()) {
        actions()->resend(row_.id());
    }
}
