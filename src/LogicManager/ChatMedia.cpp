/*
 * Plays new-message alerts, moves pictures and voice clips between server and local files, sends
 * feedback and plays one voice clip at a time. Work that may outlast the session holds a weak
 * pointer to it and checks on return whether it still runs. A message download goes from
 * startDownload through the transfer's reports to finishDownload, and the session's set of running
 * addresses keeps that path from fetching one twice at once. Where a caller wants a single answer,
 * BoundedWait gives it on the reply or after a time-out.
 */
#include "LogicManager/ChatMedia.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/Class/ToolKits.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "Utility/QwShopUtility.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/media/AudioPlayer.h"
#include "platform/screen/MainScreen.h"
#include "platform/store/PrivateFiles.h"
#include "platform/store/Store.h"
#include "request/HttpSessionRequests.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSysInfo>

namespace {
constexpr qint64 kProgressIntervalMs = 3000;
} // namespace

// The one voice clip playing.
struct ChatMedia::VoicePlayback {
    std::unique_ptr<AudioPlayer> player; // kept after the end until the next clip replaces it
    QString voiceMsgId;                  // client id of the row playing; empty when idle
    Timer voiceTimer;                    // 1 s progress ticks
};

// lastProgressMs_ starts one interval in the past so that the first report is written even at
// clock reading 0: 0 - (-3000) = 3000, which is not below the interval.
ChatMedia::ChatMedia(Session& session, Clock& clock, ObxManager& obx)
    : session_(session), clock_(clock), obx_(obx), lastProgressMs_(-kProgressIntervalMs),
      playback_(std::make_unique<VoicePlayback>()) {}

ChatMedia::~ChatMedia() {
    // The session's store is closed by now: the clip only stops.
    playback_->voiceTimer.stop();
    // onFinished is taken off before stop, so an end reported by stopping cannot reach
    // endPlayback, which would write to the store.
    if (playback_->player) {
        playback_->player->onFinished = nullptr;
        playback_->player->stop();
    }
}

// Keeps at most one alert waiting for the main thread. The exchange lets the first caller through
// and turns the others back until the posted block clears the flag: ten messages before it runs
// give one alert.
void ChatMedia::playReceiveMsgBeen() {
    // The lines of each alert are for debugging: at the default level a burst of messages would log
    // one each.
    if (alertWaiting_.exchange(true)) {
        return;
    }
    dispatch::runOnMain([session = session_.weak_from_this()] {
        const std::shared_ptr<Session> owner = session.lock();
        if (!owner) {
            return;
        }
        // Cleared before the returns below; left set on one of them, it would keep later messages
        // from posting an alert. A message that arrives during the checks may post the next one.
        owner->media().alertWaiting_ = false;
        if (owner->ended()) {
            return;
        }
        // Asked on the main thread, after the reply blocks of the lines before this message: the
        // do-not-disturb setting that the server sent just before it applies to it.
        // The settings of the session the message came for.
        SystemSetting& setting = owner->settings();
        if (setting.isMsgDndTime()) {
            LogLevel::debug(QStringLiteral("DND no play been"));
            return;
        }
        // The settings may change on the main thread meanwhile: read one consistent copy.
        const SystemSetting::Values settings = setting.snapshot();
        // In a burst of messages a sound plays once per gap: the agent's row is read only when there is
        // something to play, not once per message told.
        const bool sounds = settings.voice == 1 || settings.voice == 2;
        const bool soundNow =
            sounds && (settings.shakeNoitce ? QwShopUtility::canPlayAlert() : QwShopUtility::canPlaySound());
        const bool shakes = settings.shakeNoitce && (!sounds || settings.voice == 2);
        if (!soundNow && !shakes) {
            return;
        }
        const auto me = owner->me();
        // A missing row or value counts as 0, so the pcOnline test below does not silence the
        // alert.
        const qint64 pcOnline = me ? me->pcOnline.value_or(0) : 0;
        if (LogLevel::enabled(LogLevel::Debug)) {
            LogLevel::debug(QStringLiteral("播放声音设置: 肯定播放:%1   在线状态:%2 振动:%3")
                                .arg(int(settings.noticeNewMsgalways))
                                .arg(pcOnline)
                                .arg(int(settings.shakeNoitce)));
        }
        if (!settings.noticeNewMsgalways && pcOnline != 0) {
            return;
        }
        const QString name = QStringLiteral("msg");
        const QString type = QStringLiteral("wav");
        // With shakeNoitce on, voice 1 gives playAlert, voice 2 playAlert and then playShark, and
        // another value playShark alone. With it off, voice 1 and 2 both give playSound.
        if (settings.voice == 1 || settings.voice == 2) {
            if (settings.shakeNoitce) {
                QwShopUtility::playAlert(name, type);
                if (settings.voice == 2) {
                    QwShopUtility::playShark();
                }
            } else {
                QwShopUtility::playSound(name, type);
            }
        } else if (settings.shakeNoitce) {
            QwShopUtility::playShark();
        }
    });
}

namespace {

// The longest a caller waits for a transfer or request it started here.
constexpr qint64 kMediaWaitMs = 60000;

// The store of the session that started a transfer, while that session runs.
std::shared_ptr<store::Store> storeOf(const std::weak_ptr<Session>& session) {
    const std::shared_ptr<Session> owner = session.lock();
    return owner && !owner->ended() ? owner->store() : nullptr;
}

void refreshConversation(store::WriteContext& w, const MessageDB& row) {
    if (auto partner = w.get(row.showOwner)) {
        if (auto session = partner->lastMessageRecord(w)) {
            session->updateUI(w);
        }
    }
}

// Writes the downloaded bytes into the store of the session that started the download and ends the
// row's download; a file that cannot be written fails the download.
bool finishDownload(const std::weak_ptr<Session>& session, const QString& tag, const QString& url,
                    const std::optional<QByteArray>& data) {
    const std::shared_ptr<Session> owner = session.lock();
    // The address is released before anything can return, whether the transfer worked or not;
    // otherwise startDownload would go on refusing it as still downloading.
    if (owner) {
        owner->removeDownloading(url);
    }
    const std::shared_ptr<store::Store> store = storeOf(session);
    if (!owner || !owner->isLogined() || !store) {
        return false;
    }
    // Not enough by itself for a true answer: the file may be on disk while the store write that
    // records its path fails, and then the result is still false.
    bool written = false;
    const bool saved = store->write([&](store::WriteContext& w) {
        auto row = w.findFirst(&MessageDB::msgTmpId, tag);
        if (!row) {
            Log::info(QStringLiteral("URL对应MSG未找到msgTmpId:%1").arg(tag));
            return;
        }
        // State and percentage are reset on success and failure alike; only filePath tells them
        // apart, as it changes once the file is written. startDownload takes an existing file
        // there as done.
        row->sendState = 0;
        row->loadPercent = 0;
        if (data) {
            // The tag names the file: a picture row with tag T becomes T.png in the picture
            // folder, another row T.spx in the voice folder.
            const bool picture = row->isPicture.value_or(false);
            const QString path = picture ? QStringLiteral("%1/%2.png").arg(owner->getPicDir(), tag)
                                         : QStringLiteral("%1/%2.spx").arg(owner->getVoiceDir(), tag);
            if (store::writePrivateFile(path, *data)) {
                Log::info(QStringLiteral("文件下载完成:%1,---:%2").arg(tag, url));
                row->filePath = path;
                written = true;
            } else {
                Log::info(QStringLiteral("下载文件写入失败:%1").arg(path));
            }
        } else {
            Log::info(QStringLiteral("下载失败,---:%1").arg(url));
        }
        w.update(*row);
        refreshConversation(w, *row);
    });
    if (!saved) {
        Log::info(QStringLiteral("error: download of %1 not saved").arg(tag));
        return false;
    }
    return written;
}

// Writes a percentage at most once per interval, shared by the object's downloads. With the last
// write at 10000, a report at 12000 is dropped and one at 13000 is stored. Of two reports arriving
// together on different threads, the compare-and-exchange lets one take the slot.
void recordProgress(std::atomic<qint64>& lastProgressMs, Clock& clock, const Session& owner,
                    const std::shared_ptr<store::Store>& store, const QString& tag, int percent) {
    const qint64 now = clock.monotonicMs();
    qint64 last = lastProgressMs.load();
    if (now - last < kProgressIntervalMs || !lastProgressMs.compare_exchange_strong(last, now)) {
        return;
    }
    if (!store || !owner.isLogined()) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        if (auto row = w.findFirst(&MessageDB::msgTmpId, tag)) {
            w.set(*row, &MessageDB::loadPercent, std::optional<qint64>(percent));
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: progress of %1 not saved").arg(tag));
    }
}

} // namespace

// Starts the download unless the file is there or the address is downloading.
void ChatMedia::startDownload(const MessageDB& row, int fileKind, QSizeF size, const QString& kindName) {
    const QString url = row.mediaUrl.value_or(QString());
    const QString tag = row.msgTmpId.value_or(QString());
    if (!row.filePath.value_or(QString()).isEmpty() && QFileInfo::exists(*row.filePath)) {
        Log::info(QStringLiteral("%1下载完成:%2").arg(kindName, url));
        return;
    }
    if (url.isEmpty() || tag.isEmpty()) {
        return;
    }
    // Of two requests for the same address only the first goes on. From here the address has to be
    // released again: by the failed write below, or by finishDownload when the transfer ends.
    if (!session_.addDownloading(url)) {
        Log::info(QStringLiteral("%1正在下:%2").arg(kindName, url));
        return;
    }
    Log::info(QStringLiteral("开始%1:%2").arg(kindName, url));
    session_.createPath();
    if (auto store = session_.store()) {
        // Recorded before the transfer starts, so that this state 1 cannot overwrite the 0 that
        // finishDownload writes at the end.
        const bool saved = store->write([&](store::WriteContext& w) {
            if (auto stored = w.get<MessageDB>(row.id)) {
                stored->downloadNumber = stored->downloadNumber.value_or(0) + 1;
                stored->sendState = 1;
                w.update(*stored);
                refreshConversation(w, *stored);
            }
        });
        if (!saved) {
            Log::info(QStringLiteral("error: %1 download of %2 not saved, not started").arg(kindName, url));
            session_.removeDownloading(url);
            return;
        }
    }
    obx_.startDownLoad(session_.requestContext(), url, fileKind, tag, size, 0,
                       [session = session_.weak_from_this(), tag,
                        url](bool success, const QVariant& result, bool failed, bool progress, int number) {
                           if (success) {
                               finishDownload(session, tag, url, result.toByteArray());
                           } else if (failed) {
                               finishDownload(session, tag, url, std::nullopt);
                           } else if (progress) {
                               if (const std::shared_ptr<Session> owner = session.lock()) {
                                   ChatMedia& media = owner->media();
                                   recordProgress(media.lastProgressMs_, media.clock_, *owner,
                                                  storeOf(session), tag, number);
                               }
                           }
                       });
}

// Asks for half the window in each direction: a 400 x 800 window gives 200 x 400. Kind 0 is a
// picture, kind 1 a voice clip, which passes a zero size.
void ChatMedia::DownLoadMessagePic(const MessageDB& row) {
    // The phone's screen is the main window here, not the desktop's screen.
    const QSize screen = MainScreen::size();
    startDownload(row, 0, QSizeF(screen.width() / 2.0, screen.height() / 2.0), QStringLiteral("图片"));
}

void ChatMedia::DownLoadMessageVoc(const MessageDB& row) {
    startDownload(row, 1, QSizeF(0, 0), QStringLiteral("语音"));
}

namespace {

// Hands the caller exactly one answer, whichever comes first: the reply or the
// time-out. Main thread only.
template <typename T> struct BoundedWait {
    explicit BoundedWait(Clock& timerClock) : clock(timerClock) {}

    Clock& clock;
    std::function<void(T)> done;
    Clock::TimerId timer = 0;

    // done is moved out and emptied before it is called, so a second end, even one made from
    // inside that call, finds nothing to do. If the time-out comes first at 60 s, a reply at 61 s
    // is ignored here.
    void end(T value) {
        if (done) {
            clock.cancel(timer);
            auto call = std::move(done);
            done = nullptr;
            call(std::move(value));
        }
    }
};

// The timer's callback shares ownership of the wait, so it lasts until the time-out even if no
// reply handler kept it. The clock is held by reference and must outlive the wait.
template <typename T>
std::shared_ptr<BoundedWait<T>> startWait(Clock& clock, std::function<void(T)> done, T onTimeOut,
                                          const QString& what) {
    auto wait = std::make_shared<BoundedWait<T>>(clock);
    wait->done = std::move(done);
    wait->timer = clock.schedule(kMediaWaitMs, [wait, onTimeOut, what] {
        Log::info(QStringLiteral("%1超时").arg(what));
        wait->end(onTimeOut);
    });
    return wait;
}

// Uploads the pictures from index on, collecting each address after a comma,
// then hands the links text on; nullopt as soon as one picture fails.
void uploadPictures(const std::weak_ptr<Session>& session, QList<QImage> pics, qsizetype index, QString links,
                    std::function<void(std::optional<QString> links)> done) {
    // Reached after the last picture, and at once for an empty list, whose empty text still counts
    // as success. Two uploads end as ",a1,a2", with the leading comma.
    if (index == pics.size()) {
        done(links);
        return;
    }
    const std::shared_ptr<Session> owner = session.lock();
    if (!owner || owner->ended()) {
        done(std::nullopt);
        return;
    }
    // Copied out first, because the list is moved into the callback in the same call and must not
    // be read after that.
    const QImage picture = pics.at(index);
    owner->media().updatePic(picture, [session, pics = std::move(pics), index, links = std::move(links),
                                       done = std::move(done)](std::optional<QString> address) mutable {
        if (!address || address->isEmpty()) {
            Log::info(QStringLiteral("反馈图片上传失败"));
            done(std::nullopt);
            return;
        }
        // The next upload starts only when this one has its address, so the links keep the order
        // of the pictures.
        uploadPictures(session, std::move(pics), index + 1, links + u',' + *address, std::move(done));
    });
}

} // namespace

// Returns without waiting; done gets true only when the file is written and the row saved. Unlike
// startDownload it neither looks for an existing file nor joins the set of running downloads.
void ChatMedia::DownLoadMessageVocSyc(const MessageDB& row, std::function<void(bool written)> done) {
    const QString url = row.mediaUrl.value_or(QString());
    const QString tag = row.msgTmpId.value_or(QString());
    Log::info(QStringLiteral("开始语音:%1").arg(url));
    auto wait = startWait<bool>(clock_, std::move(done), false, QStringLiteral("语音下载"));
    obx_.startDownLoad(session_.requestContext(), url, 1, tag, QSizeF(0, 0), 0,
                       [session = session_.weak_from_this(), wait, tag,
                        url](bool success, const QVariant& result, bool failed, bool, int) {
                           if (!success && !failed) {
                               return; // progress
                           }
                           const QByteArray data = result.toByteArray();
                           dispatch::runOnMain([session, wait, tag, url, success, data] {
                               const std::shared_ptr<Session> owner = session.lock();
                               const bool signedIn = owner && owner->isLogined();
                               // finishDownload runs before end is entered, so a clip that arrives
                               // after the time-out is still stored although the caller was
                               // already told false. A failed transfer skips it and leaves the row
                               // untouched.
                               wait->end(success && signedIn && finishDownload(session, tag, url, data));
                           });
                       });
}

// A picture that cannot be encoded is answered before this returns, so callers must be ready for
// done during the call. Other answers come on the main thread.
void ChatMedia::updatePic(const QImage& picture, std::function<void(std::optional<QString> address)> done) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "JPEG", 60)) {
        Log::info(QStringLiteral("图片编码失败"));
        done(std::nullopt);
        return;
    }
    auto wait =
        startWait<std::optional<QString>>(clock_, std::move(done), std::nullopt, QStringLiteral("图片上传"));
    obx_.startUpLoad(session_.requestContext(), QStringLiteral("tmp.jpg"), 0, data, ToolKits::guid(), 0,
                     [wait](bool success, const QVariant& result, bool failed, bool, int) {
                         if (!success && !failed) {
                             return; // progress
                         }
                         const std::optional<QString> address =
                             success ? std::optional<QString>(result.toString()) : std::nullopt;
                         dispatch::runOnMain([wait, address] { wait->end(address); });
                     });
}

void ChatMedia::sendFeedBack(const QString& text, const QString& phone, const QList<QImage>& pics,
                             std::function<void(bool accepted)> done) {
    const QString content = QStringLiteral("用户意见:") + text + QStringLiteral(" ；") +
                            QStringLiteral("手机型号:") + QSysInfo::currentCpuArchitecture() + u'/' +
                            QStringLiteral("系统名称:") + QSysInfo::productType() + u'/' +
                            QStringLiteral("系统版本:") + QSysInfo::productVersion() + QStringLiteral(" ；") +
                            QStringLiteral("软件版本:") + session_.facts().snapshot()->version;
    // Pictures go first because the request needs their addresses. Each has its own 60 s limit and
    // the request another, so with two pictures the answer may take about 180 s.
    uploadPictures(session_.weak_from_this(), pics, 0, QString(),
                   [&clock = clock_, session = session_.weak_from_this(), content, phone,
                    done = std::move(done)](std::optional<QString> links) mutable {
                       // The feedback goes as the session that sends it; one that ended sends nothing.
                       const std::shared_ptr<Session> owner = session.lock();
                       // Null links mean that a picture failed, an empty text that there were
                       // none. The session is checked again because it may have ended during the
                       // uploads.
                       if (!links || !owner || owner->ended()) {
                           done(false);
                           return;
                       }
                       auto wait = startWait<bool>(clock, std::move(done), false, QStringLiteral("意见反馈"));
                       HttpSendFeedBack::requestWithContent(
                           owner->requestContext(), content, phone, *links, [wait] { wait->end(true); },
                           [wait](const auto&...) { wait->end(false); });
                   });
}

namespace {

// Applies next to the value the row holds at that moment, within one write; nullopt from next
// empties the field. An empty id stands for a clip without a row and is ignored.
void setPlayVoiceSecond(const std::shared_ptr<store::Store>& store, const QString& msgTmpId,
                        const std::function<std::optional<qint64>(std::optional<qint64>)>& next) {
    if (!store || msgTmpId.isEmpty()) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        if (auto row = w.findFirst(&MessageDB::msgTmpId, msgTmpId)) {
            w.set(*row, &MessageDB::playVoiceSecond, next(row->playVoiceSecond));
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: played seconds of %1 not saved").arg(msgTmpId));
    }
}

} // namespace

// The row is written first, as voiceMsgId is needed to find it. The player stays in place: this
// also runs from its onFinished, and destroying it there would destroy the callback being
// executed.
void ChatMedia::endPlayback() {
    setPlayVoiceSecond(session_.store(), playback_->voiceMsgId, [](auto) { return std::nullopt; });
    playback_->voiceMsgId.clear();
    playback_->voiceTimer.stop();
}

// The clip already playing is stopped, a different one is ended first, and then the new clip
// starts. Without a msgTmpId it plays with no ticks and leaves voiceMsgId empty, so stopVoice does
// not act on it.
void ChatMedia::playVoice(const QString& path, const QString& msgTmpId) {
    if (!QFileInfo::exists(path)) {
        Log::info(QStringLiteral("文件不存在,不能播放:%1").arg(path));
        return;
    }
    VoicePlayback& state = *playback_;
    if (!msgTmpId.isEmpty() && state.voiceMsgId == msgTmpId) {
        Log::info(QStringLiteral("点击正在播放的语音，停止"));
        stopVoice();
        return;
    }
    if (!state.voiceMsgId.isEmpty()) {
        endPlayback();
    }
    if (!msgTmpId.isEmpty()) {
        state.voiceMsgId = msgTmpId;
        // The timer goes with this object, and its ticks with it.
        state.voiceTimer.start(1000, true, [this] {
            setPlayVoiceSecond(session_.store(), playback_->voiceMsgId, [](std::optional<qint64> played) {
                return std::optional<qint64>(played.value_or(0) + 1);
            });
        });
    }
    dispatch::runOnMain([session = session_.weak_from_this(), path] {
        const std::shared_ptr<Session> owner = session.lock();
        if (!owner || owner->ended()) {
            return;
        }
        ChatMedia& media = owner->media();
        VoicePlayback& state = *media.playback_;
        QString error;
        auto player = AudioPlayer::create(path, &error);
        // The id and the timer were set before the player existed, so they are taken back here;
        // otherwise the ticks would go on counting for a clip that never started.
        if (!player) {
            Log::info(QStringLiteral("play wav error: %1").arg(error));
            state.voiceMsgId.clear();
            state.voiceTimer.stop();
            return;
        }
        state.player = std::move(player);
        // The player goes with this object, and its end with it.
        state.player->onFinished = [&media](bool successfully) {
            Log::info(QStringLiteral("播放语音完毕 %1").arg(int(successfully)));
            if (!media.playback_->voiceMsgId.isEmpty()) {
                media.endPlayback();
            }
        };
        // Started last, so that onFinished is in place even for a clip that ends almost at once.
        state.player->play();
    });
}

void ChatMedia::stopVoice() {
    Log::info(QStringLiteral("停止声音播放"));
    VoicePlayback& state = *playback_;
    if (state.voiceMsgId.isEmpty() || !state.player) {
        return;
    }
    // A stopped clip leaves 0 in the field, while one that ran to its end leaves it empty.
    setPlayVoiceSecond(session_.store(), state.voiceMsgId, [](auto) { return std::optional<qint64>(0); });
    // Cleared before the player stops: should stopping report an end, onFinished finds no id and
    // does not overwrite the 0 just written.
    state.voiceMsgId.clear();
    state.voiceTimer.stop();
    state.player->stop();
}
