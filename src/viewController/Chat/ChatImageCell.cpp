/*
 * Shows a picture message as a sent or a received row and acts on taps. The base configuration
 * stores the row, then the subclass's configContent places the head image, bubble and picture
 * inside one content block, and showContentBlock puts that block into the row. Frames and
 * visibility are worked out again at each configuration because cells are reused, while the upload
 * mask, the download spinner and the download hint are made on first need and then kept. A tap
 * goes by the row's picture status: it opens the photo browser, asks for a download or does
 * nothing.
 */
#include "viewController/Chat/ChatImageCell.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "view/AppShell.h"
#include "viewController/Chat/ChatPhotoBrowser.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

ChatImageCell::ChatImageCell(const QString& reuseIdentifier, bool sent, AppShell* shell,
                             ChatCellPresenters presenters)
    : ChatBaseCellTableViewCell(reuseIdentifier, std::move(presenters)), shell_(shell) {
    sendByMe_ = sent;
    block_ = new QWidget(this);
    block_->setObjectName(QStringLiteral("realContentView"));
    contentImageView_ = new ImageView(block_);
    contentImageView_->setObjectName(QStringLiteral("contentImageView"));
    contentImageView_->setContentMode(ImageView::ContentMode::ScaleToFill);
    // Taps come back from the base class as bubbleTapped, which calls imageTouched. The picture is
    // raised above the bubble, so it has to be watched itself.
    watchTaps(contentImageView_);
    bubbleImageView()->setSentByMe(sent);
}

void ChatImageCell::configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(row, showTimeLine, editModel);
    // The time line takes 40 points at the top: the block starts at 50 with it and at 10 without.
    // showContentBlock must come after this call, since it stands the mark button against the
    // block's finished frame.
    configContent(showTimeLine ? 40 : 0);
    showContentBlock(block_, showTimeLine);
}

// Status 0 is a picture that is present, and 2 and 3 are ones a tap can fetch. Status 1, which the
// received row draws with a spinner, falls to the default, so tapping during a download does not
// ask for it again.
void ChatImageCell::imageTouched() {
    switch (row_.pictureStatus) {
    case 0:
        openPicBrower();
        break;
    case 2:
    case 3:
        if (actions()) {
            actions()->download(row_.id());
        }
        // The cast gives null for a sent row, which has no download spinner.
        if (auto* recver = qobject_cast<ChatRecverImageCell*>(this)) {
            recver->hideDownloadIndicator(false);
        }
        break;
    default:
        break;
    }
}

void ChatImageCell::openPicBrower() {
    if (!conversation()) {
        return;
    }
    emit photosOpening();
    const QList<ChatCellPic> pictures = conversation()->chatPicArray();
    // The list is read anew at each opening, and the tapped picture found by its row.
    int start = 0;
    // With pictures from rows A, B and C, a tap on B gives 1. If no picture belongs to this row
    // the browser starts at the first one, and if several do, the last of them wins because the
    // loop runs to the end.
    for (int i = 0; i < int(pictures.size()); ++i) {
        if (pictures[i].messageRow == row_.id()) {
            start = i;
        }
    }
    auto* browser = new ChatPhotoBrowser(pictures, start);
    ViewController* top = shell_ ? shell_->getTopViewController() : nullptr;
    if (!top) {
        // The browser was made without a parent, so nothing else would free it when there is no
        // screen to present it.
        delete browser;
        return;
    }
    top->presentViewController(browser, true);
}

// ---------------------------------------------------------------- sent

ChatSenderImageCell::ChatSenderImageCell(AppShell* shell, ChatCellPresenters presenters)
    : ChatImageCell(QStringLiteral("ChatSenderImageCell"), true, shell, std::move(presenters)) {
    resendBtn_ = new QPushButton(block_);
    resendBtn_->setObjectName(QStringLiteral("resendBtn"));
    resendBtn_->setFlat(true);
    resendBtn_->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("icon_remind2")))));
    resendBtn_->setIconSize(QSize(20, 20));
    resendBtn_->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    connect(resendBtn_, &QPushButton::clicked, this, [this] { reSend(); });
}

// Works from the right edge of the screen. With a screen 375 wide and a picture of 100 by 80 that
// has not failed, cw is 100 and ch is 100, so the block starts at 215 and is 160 wide. The head
// image sits at 110 inside it, 10 points right of the picture and 10 short of the edge. Without a
// picture, the 116 by 110 placeholder size is used.
void ChatSenderImageCell::configContent(int T) {
    const MessageDB& m = row_.message;
    const int N = m.showName() ? 20 : 0;
    const double W = screenWidth();
    const QImage picture = m.getImage();
    const qint64 state = m.sendState.value_or(0);
    QSizeF size;
    int cw = 116;
    int ch = 110;
    if (!picture.isNull()) {
        size = row_.imageSize;
        cw = int(size.width()) + (state == 2 ? 25 : 0);
        ch = int(size.height()) + 20;
    }
    const bool failed = state == 2 && !picture.isNull();
    const bool uploading = state == 1 && !picture.isNull();
    // A failed picture gets 25 points on its left for the resend button. Since cw grew by the same
    // 25, the block moves left while the picture stays put on screen: in the example above the
    // block starts at 190 and the picture at 190 + 25 = 215.
    const int G = failed ? 25 : 0;
    block_->setGeometry(int(W - 60 - cw), 10 + T, cw + 60, ch + N);
    // Qt hides a widget when its parent changes, so the head image and the picture need the
    // explicit show() calls further down. Setting the same parent again does nothing.
    headImage()->setParent(block_);
    headImage()->setGeometry(cw + 10, 0, 40, 40);
    bubbleImageView()->setParent(block_);
    bubbleImageView()->setGeometry(G, N, cw - G, ch);
    contentImageView_->setParent(block_);
    resendBtn_->setParent(block_);
    if (!picture.isNull()) {
        bubbleImageView()->hide();
        contentImageView_->setImage(picture);
        contentImageView_->setGeometry(G, N + 10, int(size.width()), int(size.height()));
        if (failed) {
            const int h = block_->height();
            // Centres the 20-point button on the picture, leaving out the name line. For a picture
            // 80 high, h is 100 without a name and the button stands at 40; with a name h is 120
            // and it stands at 60, lower by the name's 20 points.
            resendBtn_->setGeometry(0, N == 0 ? (h - 20) / 2 : 20 + (h - 40) / 2, 20, 20);
        } else {
            // Built for a picture in any state but failed, although only state 1 shows it.
            if (!imageMaskView_) {
                imageMaskView_ = new QWidget(block_);
                imageMaskView_->setObjectName(QStringLiteral("imageMaskView"));
                imageMaskView_->setStyleSheet(
                    QStringLiteral("background:rgba(0,0,0,128);border-radius:5px;"));
                sendingIndicatorView_ =
                    new ActivityIndicatorView(ActivityIndicatorView::Style::White, imageMaskView_);
                sendingPercentageLabel_ = new QLabel(imageMaskView_);
                sendingPercentageLabel_->setObjectName(QStringLiteral("sendingPercentageLabel"));
                sendingPercentageLabel_->setAlignment(Qt::AlignCenter);
                sendingPercentageLabel_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
                QFont font = sendingPercentageLabel_->font();
                font.setPixelSize(14);
                sendingPercentageLabel_->setFont(font);
            }
            const QRect frame = contentImageView_->geometry();
            imageMaskView_->setGeometry(frame);
            // Spinner, gap and percentage make a stack of 30 + 10 + 20 = 60 points, centred in the
            // picture. In a picture 100 high the spinner starts at 20 and the text at 60.
            sendingIndicatorView_->setGeometry((frame.width() - 30) / 2, (frame.height() - 60) / 2, 30, 30);
            sendingPercentageLabel_->setGeometry(0, sendingIndicatorView_->y() + 40, frame.width(), 20);
            sendingPercentageLabel_->setText(QStringLiteral("%1%").arg(m.loadPercent.value_or(0)));
        }
    } else {
        bubbleImageView()->show();
        contentImageView_->setImage(Bundle::imageNamed(QStringLiteral("chatPic_icon1")));
        contentImageView_->setGeometry(29, N + 29, 52, 52);
    }
    const QRect bubble = bubbleImageView()->geometry();
    // The name ends 6 points before the bubble's right edge. The bubble's frame is set even when a
    // picture hides it, so it can be measured in both cases.
    configNameLabel(block_, QRect(bubble.x() + bubble.width() - 6 - 100, 0, 100, 15), true);
    bubbleImageView()->show();
    if (!picture.isNull()) {
        bubbleImageView()->hide();
    }
    contentImageView_->show();
    contentImageView_->raise();
    headImage()->show();
    // Called for rows that are not uploading too, so that a reused cell drops the mask and stops
    // the spinner of its last row. It must follow the raise of the picture, which would otherwise
    // cover the mask.
    showImageMaskView(uploading);
    resendBtn_->setVisible(failed);
    if (failed) {
        resendBtn_->raise();
    }
}

// The mask does not exist until a picture that has not failed is first laid out, so before that
// there is nothing to show or hide.
void ChatSenderImageCell::showImageMaskView(bool show) {
    if (!imageMaskView_) {
        return;
    }
    if (show) {
        sendingIndicatorView_->startAnimating();
        imageMaskView_->show();
        imageMaskView_->raise();
    } else {
        sendingIndicatorView_->stopAnimating();
        imageMaskView_->hide();
    }
}

void ChatSenderImageCell::reSend() {
    if (actions()) {
        actions()->resend(row_.id());
    }
}

// ---------------------------------------------------------------- received

ChatRecverImageCell::ChatRecverImageCell(AppShell* shell, ChatCellPresenters presenters)
    : ChatImageCell(QStringLiteral("ChatRecverImageCell"), false, shell, std::move(presenters)) {}

// Works from the left edge, 38 points further in while edit mode is on to make room for the mark
// button. A picture of 100 by 80 with no name gives a block 176 wide and 100 high: 40 for the head
// image, a gap of 10, then the picture's 100 and 26 spare. Any status but 0 uses the 116 by 110
// placeholder size.
void ChatRecverImageCell::configContent(int T) {
    const MessageDB& m = row_.message;
    const int N = m.showName() ? 20 : 0;
    const int E = editModelEnable_ ? 38 : 0;
    const int status = row_.pictureStatus;
    QSizeF size;
    int cw = 116;
    int ch = 110;
    if (status == 0) {
        size = row_.imageSize;
        cw = int(size.width()) + 26;
        ch = int(size.height()) + 20;
    }
    block_->setGeometry(10 + E, 10 + T, cw + 50, ch + N);
    headImage()->setParent(block_);
    headImage()->setGeometry(0, 0, 40, 40);
    bubbleImageView()->setParent(block_);
    bubbleImageView()->setGeometry(50, N, cw, ch);
    contentImageView_->setParent(block_);
    bool spinner = false;
    bool download = false;
    switch (status) {
    case 0:
        bubbleImageView()->hide();
        contentImageView_->setGeometry(50, N + 10, int(size.width()), int(size.height()));
        contentImageView_->setImage(m.getImage());
        break;
    case 1:
        bubbleImageView()->show();
        contentImageView_->setGeometry(85, N + 29, 52, 52);
        contentImageView_->setImage(Bundle::imageNamed(QStringLiteral("chatPic_icon0")));
        spinner = true;
        break;
    case 2:
        bubbleImageView()->show();
        // Icon, gap and hint take 52 + 10 + 20 = 82 points together. In the 110-point bubble this
        // leaves 14 above the icon and 14 below the hint.
        contentImageView_->setGeometry(85, N + (ch - 82) / 2, 52, 52);
        contentImageView_->setImage(Bundle::imageNamed(QStringLiteral("chatPic_icon0")));
        download = true;
        break;
    // Status 3 lands here: it shows no download hint, yet a tap on it still asks for the download.
    default:
        bubbleImageView()->show();
        contentImageView_->setGeometry(85, N + 29, 52, 52);
        contentImageView_->setImage(Bundle::imageNamed(QStringLiteral("chatPic_icon1")));
        break;
    }
    if (spinner && !downloadingIndicator_) {
        downloadingIndicator_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, block_);
        downloadingIndicator_->setObjectName(QStringLiteral("downloadingIndicator"));
    }
    if (downloadingIndicator_) {
        // Shares its centre with the icon of status 1, at 111 across and N + 55 down.
        downloadingIndicator_->setGeometry(96, N + 40, 30, 30);
        hideDownloadIndicator(!spinner);
    }
    if (download && !clickToDownloadLabel_) {
        clickToDownloadLabel_ = new QLabel(QStringLiteral("点击下载"), block_);
        clickToDownloadLabel_->setObjectName(QStringLiteral("clickToDownloadLabel"));
        QFont font = clickToDownloadLabel_->font();
        font.setPixelSize(14);
        clickToDownloadLabel_->setFont(font);
        clickToDownloadLabel_->setStyleSheet(QStringLiteral("color:#b3b3b3;background:transparent;"));
    }
    if (clickToDownloadLabel_) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. Without a name the
        // icon spans 14 to 65, so the hint starts at 76.
        clickToDownloadLabel_->setGeometry(85, contentImageView_->geometry().bottom() + 1 + 10,
                                           block_->width() - 79, 20);
        hideClickToDownloadLabel(!download);
    }
    configNameLabel(block_, QRect(56, 0, 100, 15), false);
    bubbleImageView()->lower();
    contentImageView_->show();
    contentImageView_->raise();
    headImage()->show();
    // The picture was raised just above, so the spinner and the hint have to be raised after it or
    // the icon would cover them.
    if (spinner) {
        downloadingIndicator_->raise();
    }
    if (download) {
        clickToDownloadLabel_->raise();
    }
}

// Reached from configContent and also straight from a tap, which may come before any configuration
// has made the spinner.
void ChatRecverImageCell::hideDownloadIndicator(bool hide) {
    if (!downloadingIndicator_) {
        return;
    }
    if (hide) {
        downloadingIndicator_->stopAnimating();
        downloadingIndicator_->hide();
    } else {
        downloadingIndicator_->startAnimating();
        downloadingIndicator_->show();
    }
}

void ChatRecverImageCell::hideClickToDownloadLabel(bool hide) {
    if (clickToDownloadLabel_) {
        clickToDownloadLabel_->setVisible(!hide);
    }
}
