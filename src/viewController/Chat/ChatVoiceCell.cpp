#include "viewController/Chat/ChatVoiceCell.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/SpeexHandler/SpeexHandler.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "viewController/Chat/ChatRules.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QSet>

namespace {

const char* const kHorns[] = {"icon_horn01", "icon_horn02", "icon_horn03"};

// Clips whose tap-started download is running: a second tap meanwhile does nothing.
QSet<store::ObjectId>& downloading() {
    static QSet<store::ObjectId> rows;
    return rows;
}

} // namespace

ChatRecverVoiceCell::ChatRecverVoiceCell()
    : ChatBaseCellTableViewCell(QStringLiteral("ChatRecverVoiceCell")) {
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
    playImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unreadImageView_ = new QLabel(block_);
    unreadImageView_->setObjectName(QStringLiteral("unreadImageView"));
    unreadImageView_->setPixmap(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("mesTips_01")))
                                    .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    downloadingIndicatorView_ = new ActivityIndicatorView(ActivityIndicatorView::Style::White, block_);
    downloadingIndicatorView_->setObjectName(QStringLiteral("voiceDownloading"));
    bubbleImageView()->setSentByMe(false);
}

void ChatRecverVoiceCell::configWithModel(const MessageDB& m, bool showTimeLine, bool editModel) {
    ChatBaseCellTableViewCell::configWithModel(m, showTimeLine, editModel);
    const store::Context* ctx = context();
    const int T = showTimeLine ? 40 : 0;
    const int N = m.showName() ? 20 : 0;
    const int E = editModel ? 38 : 0;
    const int L = int(ChatRules::voiceBubbleLength(m.voiceTotleSecond.value_or(0), screenWidth()));
    block_->setGeometry(E, 10 + T, L + 115, ctx ? m.getHeight(*ctx, editModel) : 60 + N);
    headImage()->setParent(block_);
    headImage()->setGeometry(10, 0, 40, 40);
    configNameLabel(block_, QRect(66, 0, 100, 15), false);
    bubbleImageView()->setParent(block_);
    bubbleImageView()->setGeometry(60, N, L, 40);
    playImageView_->setParent(block_);
    playImageView_->setGeometry(76, N + 14, 12, 12);
    playFrame_ = ChatRules::voiceFrameIndex(m.playVoiceSecond.value_or(0));
    playImageView_->setImage(Bundle::imageNamed(QString::fromLatin1(kHorns[playFrame_])));
    unreadImageView_->setParent(block_);
    unreadImageView_->setGeometry(L + 70, N, 10, 10);
    unreadImageView_->setVisible(!m.readed.value_or(false));
    durationLabel_->setParent(block_);
    durationLabel_->setGeometry(L + 70, N + 15, 30, 15);
    durationLabel_->setText(QStringLiteral("%1\"").arg(m.voiceTotleSecond.value_or(0)));
    durationLabel_->show();
    downloadingIndicatorView_->setParent(block_);
    downloadingIndicatorView_->setGeometry(L + 95, N + 10, 20, 20);
    if (m.getVoiceStatus() == 1 || downloading().contains(m.id)) {
        downloadingIndicatorView_->show();
        downloadingIndicatorView_->startAnimating();
    } else {
        downloadingIndicatorView_->stopAnimating();
        downloadingIndicatorView_->hide();
    }
    headImage()->show();
    bubbleImageView()->show();
    bubbleImageView()->lower();
    playImageView_->show();
    playImageView_->raise();
    if (!isInit_) {
        block_->setParent(this);
        block_->show();
        isInit_ = true;
    }
    ChatBaseCellTableViewCell::showTimeLine(
        showTimeLine, NSDate_Extensions::dateToStringDateTime(m.msgDate.value_or(QDateTime())));
}

void ChatRecverVoiceCell::handleTap() {
    const MessageDB m = baseModel_;
    Log::info(QStringLiteral("void path:%1").arg(m.filePath.value_or(QString())));
    const bool present = m.filePath && !m.filePath->isEmpty() && QFileInfo::exists(*m.filePath);
    if (present) {
        if (m.getVoiceStatus() == 0) {
            playClip(m.id);
        }
        return;
    }
    if (downloading().contains(m.id)) {
        return;
    }
    downloading().insert(m.id);
    const store::ObjectId row = m.id;
    // The screen stays live while the clip downloads; it plays when the download ends.
    ChatLogic::shared()->DownLoadMessageVocSyc(m, [row](bool written) {
        downloading().remove(row);
        if (!written) {
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("下载文件失败"));
            return;
        }
        const auto store = UserStore::current();
        if (!store) {
            return;
        }
        // The fresh clip is decoded below, whatever the row said before.
        const bool saved = store->write([row](store::WriteContext& context) {
            if (auto stored = context.get<MessageDB>(row)) {
                context.set(*stored, &MessageDB::readed, std::optional<bool>(false));
            }
        });
        if (!saved) {
            Log::info(QStringLiteral("chat: the downloaded clip's state could not be saved"));
            return;
        }
        playClip(row);
    });
}

bool ChatRecverVoiceCell::playClip(store::ObjectId messageRow) {
    const auto store = UserStore::current();
    if (!store) {
        return false;
    }
    auto m = store->main().get<MessageDB>(messageRow);
    if (!m || m->getVoiceStatus() != 0) {
        return false;
    }
    const QString path = m->filePath.value_or(QString());
    const QString tmpId = m->msgTmpId.value_or(QString());
    if (m->readed.value_or(false) && path.endsWith(QStringLiteral(".wav"))) {
        ChatLogic::shared()->playVoice(path, tmpId);
        return true;
    }
    QFile file(path);
    std::optional<QByteArray> wav;
    if (file.open(QIODevice::ReadOnly)) {
        wav = SpeexHandler::DecodeSpeexToPCM(file.readAll());
    }
    if (!wav) {
        Log::info(QStringLiteral("语音转码失败"));
        return false;
    }
    const QString wavPath = LogicManager::sharedLogicManager().getGuidWavPath();
    QSaveFile out(wavPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(*wav) != wav->size() || !out.commit()) {
        Log::info(QStringLiteral("语音转码失败"));
        return false;
    }
    const bool saved = store->write([messageRow, wavPath](store::WriteContext& context) {
        if (auto stored = context.get<MessageDB>(messageRow)) {
            stored->filePath = wavPath;
            stored->readed = true;
            context.update(*stored);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: the decoded clip could not be stored"));
        return false;
    }
    ChatLogic::shared()->playVoice(wavPath, tmpId);
    const auto sender = store->main().get(m->sender);
    ChatLogic::shared()->readMsg(m->msgIdLL.value_or(0),
                                 sender ? sender->rawPin.value_or(QString()) : QString(),
                                 sender ? sender->appID.value_or(QString()) : QString());
    return true;
}
