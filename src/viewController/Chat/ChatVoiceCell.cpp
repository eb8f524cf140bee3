/*
 * Lays out the row of a voice clip and passes a tap on it to the chat's actions by message id. The
 * constructor creates the child views once; configWithModel then fills them for a given row and
 * can run again for another. It therefore sets the dot and the spinner in both their states, shown
 * or hidden, so that nothing is left over from the row before.
 */
#include "viewController/Chat/ChatVoiceCell.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "presenter/chat/ChatRules.h"

#include <QLabel>

namespace {

const char* const kHorns[] = {"icon_horn01", "icon_horn02", "icon_horn03"};

} // namespace

ChatRecverVoiceCell::ChatRecverVoiceCell(ChatCellPresenters presenters)
    : ChatBaseCellTableViewCell(QStringLiteral("ChatRecverVoiceCell"), std::move(presenters)) {
    block_ = new QWidget(this);
    block_->setObjectName(QStringLiteral("realContentView"));
    durationLabel_ = new QLabel(block_);
    durationLabel_->setObjectName(QStringLiteral("durationLabel"));
    QFont font = durationLabel_->font();
    font.setPixelSize(12);
    durationLabel_->setFont(font);
    durationLabel_->setStyleSheet(QStringLiteral("color:#000333;background:transparent;"));
    playImageView_ = new ImageView(block_);
    playImageView_->setObjectName(QStringLiteral("playImageView"));
    // The loudspeaker lies over the bubble, so it lets mouse events through to what is beneath it.
    playImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unreadImageView_ = new QLabel(block_);
    unreadImageView_->setObjectName(QStringLiteral("unreadImageView"));
    unreadImageView_->setPixmap(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("mesTips_01")))
                                    .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    downloadingIndicatorView_ = new ActivityIndicatorView(ActivityIndicatorView::Style::White, block_);
    downloadingIndicatorView_->setObjectName(QStringLiteral("voiceDownloading"));
    bubbleImageView()->setSentByMe(false);
}

void ChatRecverVoiceCell::configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(row, showTimeLine, editModel);
    const MessageDB& m = row.message;
    const int T = showTimeLine ? 40 : 0;
    const int N = m.showName() ? 20 : 0;
    const int E = editModel ? 38 : 0;
    const int L = int(ChatRules::voiceBubbleLength(m.voiceTotleSecond.value_or(0), screenWidth()));
    // With time line, edit mode and a bubble of 100, the block starts at (38, 50) and is 215 wide.
    // The extra 115 is what the row needs: the spinner starts at L + 95 and is 20 wide.
    block_->setGeometry(E, 10 + T, L + 115, row.bodyHeight);
    headImage()->setParent(block_);
    headImage()->setGeometry(10, 0, 40, 40);
    configNameLabel(block_, QRect(66, 0, 100, 15), false);
    bubbleImageView()->setParent(block_);
    bubbleImageView()->setGeometry(60, N, L, 40);
    playImageView_->setParent(block_);
    playImageView_->setGeometry(76, N + 14, 12, 12);
    // The value indexes kHorns directly, so it has to stay within 0 to 2. A clip with no played
    // second recorded counts as 0.
    playFrame_ = ChatRules::voiceFrameIndex(m.playVoiceSecond.value_or(0));
    playImageView_->setImage(Bundle::imageNamed(QString::fromLatin1(kHorns[playFrame_])));
    unreadImageView_->setParent(block_);
    unreadImageView_->setGeometry(L + 70, N, 10, 10);
    // A message whose read state is not set counts as unheard and shows the dot.
    unreadImageView_->setVisible(!m.readed.value_or(false));
    durationLabel_->setParent(block_);
    // The length's label is 20 wide, right of the bubble.
    durationLabel_->setGeometry(L + 70, N + 15, 20, 15);
    durationLabel_->setText(QStringLiteral("%1\"").arg(m.voiceTotleSecond.value_or(0)));
    durationLabel_->show();
    downloadingIndicatorView_->setParent(block_);
    downloadingIndicatorView_->setGeometry(L + 95, N + 10, 20, 20);
    // Either source is enough for the spinner: the status in the row or the actions' own record of
    // a running download.
    if (row.voiceStatus == 1 || (actions() && actions()->isDownloadingVoice(m.id))) {
        downloadingIndicatorView_->show();
        downloadingIndicatorView_->startAnimating();
    } else {
        downloadingIndicatorView_->stopAnimating();
        downloadingIndicatorView_->hide();
    }
    headImage()->show();
    bubbleImageView()->show();
    // The bubble goes to the bottom of the stack and the loudspeaker to the top; otherwise the
    // bubble could cover it.
    bubbleImageView()->lower();
    playImageView_->show();
    playImageView_->raise();
    showContentBlock(block_, showTimeLine);
}

void ChatRecverVoiceCell::handleTap() {
    if (actions()) {
        actions()->playVoice(row_.id());
    }
}
