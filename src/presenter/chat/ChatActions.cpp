/*
 * Carries out the agent's actions in one chat. Calls that need the session lock the weak pointer
 * first and do nothing once it is gone; otherwise they hand the work to the session's request,
 * media or outgoing helpers. Answers come back in callbacks that hold this presenter through a
 * QPointer, so storing a result can go on without it while a toast cannot. A voice clip runs from
 * playVoice(), through a download if its file is missing, to playClip(), which decodes it and
 * rewrites its row. Sends that answer a client id go through started(), which turns the id into
 * the sendStarted signal.
 */
#include "presenter/chat/ChatActions.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "ExternalLib/SpeexHandler/SpeexHandler.h"
#include "LogicManager/ChatMedia.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "platform/log/Log.h"
#include "platform/store/PrivateFiles.h"
#include "platform/store/Store.h"
#include "presenter/chat/ChatRules.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/SessionBodies.h"
#include "protocol/TransferBodies.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace {

// The chat position of the plugins.

// Clips whose tap-started download is running: a second tap meanwhile does nothing.
QSet<store::ObjectId>& voiceDownloads() {
    // Static, so all chats share one set: a clip still downloading stays marked when its chat is
    // closed and opened again with a new presenter.
    static QSet<store::ObjectId> rows;
    return rows;
}

// The partner's card with the newest card date whose field holds a value.
std::optional<MessageExtendInfoDB> newestCard(const store::Context& context,
                                              std::optional<QString> MessageExtendInfoDB::*field,
                                              const QString& partnerPin) {
    // The partner is reached from the card through its message and that message's showOwner. The
    // field is filtered before the sort, so a newer card without it hides nothing: with a card of
    // date 10 that has the field and one of date 20 that lacks it, the card of date 10 is
    // answered.
    return context.first<MessageExtendInfoDB>(
        store::key(field).isNotEmpty() &&
            store::key(&MessageExtendInfoDB::owerMsg, &MessageDB::showOwner, &UserDB::pin) == partnerPin,
        {store::desc(&MessageExtendInfoDB::msgDate)});
}

// Decodes the clip of the row once, keeps the sound file, plays it and sends
// the receipt; false when it could not be played.
bool playClip(Session& session, const std::shared_ptr<store::Store>& store, store::ObjectId messageRow) {
    // The row is read afresh instead of being passed in, so a readed flag that the download
    // callback has just cleared is seen here.
    auto m = store->main().get<MessageDB>(messageRow);
    if (!m || m->getVoiceStatus() != 0) {
        return false;
    }
    const QString path = m->filePath.value_or(QString());
    const QString tmpId = m->msgTmpId.value_or(QString());
    // Both tests are needed. The write below sets readed together with a .wav path, so the pair
    // marks a clip already decoded, which is played without decoding or a second receipt. A
    // freshly downloaded clip has readed false and is decoded even if its path ends in .wav.
    if (m->readed.value_or(false) && path.endsWith(QStringLiteral(".wav"))) {
        session.media().playVoice(path, tmpId);
        return true;
    }
    QFile file(path);
    // Stays empty when the file cannot be opened, so that case ends in the same failure as a clip
    // without a decoded result.
    std::optional<QByteArray> wav;
    if (file.open(QIODevice::ReadOnly)) {
        wav = SpeexHandler::DecodeSpeexToPCM(file.readAll());
    }
    if (!wav) {
        Log::info(QStringLiteral("语音转码失败"));
        return false;
    }
    // The sound file is written before the row names it. If writing fails, the row keeps its old
    // path and flag, and the next tap decodes the clip again.
    const QString wavPath = session.getGuidWavPath();
    if (!store::writePrivateFile(wavPath, *wav)) {
        Log::info(QStringLiteral("语音转码失败"));
        return false;
    }
    // Path and flag change in one write because the shortcut above trusts them only as a pair. The
    // row is fetched again inside it, so a row deleted meanwhile is not brought back.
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
    // wavPath is used because m was read before the write and still holds the old path. The
    // receipt follows the save, so a clip that could not be stored sends none; a missing sender or
    // server number goes out as empty texts or 0.
    session.media().playVoice(wavPath, tmpId);
    const auto sender = store->main().get(m->sender);
    session.outgoing().readMsg(m->msgIdLL.value_or(0),
                               sender ? sender->rawPin.value_or(QString()) : QString(),
                               sender ? sender->appID.value_or(QString()) : QString());
    return true;
}

} // namespace

// The session is held weakly, so a chat does not keep it alive, while the store is shared and
// stays usable after the session ends. The partner is a copy taken here and not refreshed later.
ChatActions::ChatActions(const std::shared_ptr<Session>& session, UserDB partner, QObject* parent)
    : Presenter(parent), session_(session), store_(session ? session->store() : nullptr),
      partner_(std::move(partner)) {}

// ---------------------------------------------------------------- transfer and blacklist

void ChatActions::transferToWaiter(const QString& pin, const QString& reason) {
    const QString customer = partner_.rawPin.value_or(QString());
    const QString appId = partner_.appID.value_or(QString());
    // Capturing by reference holds because transfer() calls this before it returns and does not
    // keep it. The reply is moved on, since it has to outlive the call.
    transfer([&](ChatRequests& requests, Reply reply) {
        requests.chatTranserMate(customer, appId, pin, reason, std::move(reply));
    });
}

void ChatActions::transferToGroup(qint64 groupId, const QString& reason) {
    const QString customer = partner_.rawPin.value_or(QString());
    const QString appId = partner_.appID.value_or(QString());
    transfer([&](ChatRequests& requests, Reply reply) {
        requests.chatTranserGroup(customer, appId, groupId, reason, std::move(reply));
    });
}

// Common path of both transfers: ask only chooses the request, while the indicator, the answer and
// the messages are handled here.
void ChatActions::transfer(const std::function<void(ChatRequests&, Reply)>& ask) {
    const std::shared_ptr<Session> session = session_.lock();
    if (!session) {
        return;
    }
    // Raised only after the session check, so an early return cannot leave the indicator on. The
    // callback takes it down before looking at the reply, whether accepted, refused or null.
    emit busy(QString());
    // The agent hears how it ended wherever he is by then: the customer must not wait unattended.
    const AnswerToken token = awaitAnswer(session->scope());
    QPointer<ChatActions> self(this);
    ask(session->requests(),
        [self, token, weak = session_, partner = partner_](const std::shared_ptr<MessageModel>& reply) {
            // The check of self comes first so that answerCame() is not called on a presenter that
            // is gone. The note further down does not depend on tell.
            const bool tell = self && self->answerCame(token);
            if (self) {
                emit self->busyEnded();
            }
            const auto result = reply ? reply->body<ChatTransferResult>() : nullptr;
            const auto failure = reply ? reply->body<FailureSubMsgModel>() : nullptr;
            // Only code 1 is an acceptance. A null reply gives neither body, so the text below
            // stays empty and becomes the default one; a result with code 2 and its own message
            // shows that message.
            if (result && result->code.toInteger() == 1) {
                // The note is stored by the session the conversation was in, if it still runs.
                if (const std::shared_ptr<Session> session = weak.lock()) {
                    // The note takes its time and number from the server's reply, and the partner
                    // from the copy in the callback, as the presenter may be gone.
                    session->incoming().createTranferOutMessage(
                        QStringLiteral("您将客户%1成功转给其他同事!").arg(result->customer), partner,
                        reply->datetime, reply->mid);
                }
                return;
            }
            // A refusal says why in its own text; one without text still says that it failed.
            QString text = result ? result->msg : failure ? failure->msg : QString();
            if (text.isEmpty()) {
                text = QStringLiteral("转接失败");
            }
            if (tell) {
                emit self->toast(text);
            }
        });
}

void ChatActions::addUserToBlack() {
    // The reply needs nothing of the screen: the partner is marked even when the chat is gone by then.
    const store::ObjectId userId = partner_.id;
    // The callback shares ownership, so the store object exists until the answer has been dealt
    // with.
    const std::shared_ptr<store::Store> store = store_;
    const std::shared_ptr<Session> session = session_.lock();
    if (!session) {
        return;
    }
    const AnswerToken token = awaitAnswer(session->scope());
    QPointer<ChatActions> self(this);
    session->requests().addBlackUser(
        partner_, [self, token, userId, store](const std::shared_ptr<MessageModel>& reply) {
            // Settled once at the start, so every outcome below can call tell() without checking
            // the presenter itself.
            const bool told = self && self->answerCame(token);
            const auto tell = [&](const QString& text) {
                if (told) {
                    emit self->toast(text);
                }
            };
            if (reply && reply->body<PushIntoBlacklistModel>()) {
                // Kept apart from saved because a write can succeed without finding the user: with
                // the row deleted, saved is true but marked stays false, and the agent is told of
                // a failure.
                bool marked = false;
                const bool saved = store && store->write([userId, &marked](store::WriteContext& context) {
                    if (auto user = context.get<UserDB>(userId)) {
                        context.set(*user, &UserDB::isBlack, std::optional<bool>(true));
                        marked = true;
                    }
                });
                if (!saved || !marked) {
                    Log::info(QStringLiteral("error: the blacklisted user %1 was not marked").arg(userId));
                    tell(QStringLiteral("添加失败"));
                    return;
                }
                tell(QStringLiteral("添加成功"));
            } else if (const auto failure = reply ? reply->body<FailureSubMsgModel>() : nullptr) {
                tell(failure->msg);
            } else {
                tell(QStringLiteral("添加失败"));
            }
        });
}

// ---------------------------------------------------------------- voice

bool ChatActions::isDownloadingVoice(store::ObjectId messageRow) const {
    return voiceDownloads().contains(messageRow);
}

void ChatActions::playVoice(store::ObjectId messageRow) {
    const std::shared_ptr<Session> session = session_.lock();
    if (!store_ || !session) {
        return;
    }
    const auto m = store_->main().get<MessageDB>(messageRow);
    if (!m) {
        return;
    }
    Log::info(QStringLiteral("void path:%1").arg(m->filePath.value_or(QString())));
    // False for a missing path, an empty one and a file no longer on disk; all three lead to a
    // download. A file that is present is never downloaded again, even when its status keeps it
    // from being played.
    const bool present = m->filePath && !m->filePath->isEmpty() && QFileInfo::exists(*m->filePath);
    if (present) {
        if (m->getVoiceStatus() == 0) {
            playClip(*session, store_, messageRow);
        }
        return;
    }
    if (voiceDownloads().contains(messageRow)) {
        return;
    }
    // Marked before the download is asked for, so the callback finds the row to remove however
    // soon it runs. It removes it first, on success and failure alike, so a later tap can try
    // again.
    voiceDownloads().insert(messageRow);
    QPointer<ChatActions> self(this);
    const std::shared_ptr<store::Store> store = store_;
    // The pin, not rawPin, because ChatConversation::setShown() gives the session this value as
    // the shown chat, and the callback compares the two.
    const QString pin = partner_.pin.value_or(QString());
    session->media().DownLoadMessageVocSyc(*m, [self, weak = session_, store, messageRow, pin](bool written) {
        voiceDownloads().remove(messageRow);
        if (!written) {
            if (self) {
                emit self->toast(QStringLiteral("下载文件失败"));
            }
            return;
        }
        // The fresh clip is decoded when it is first played, whatever the row said before.
        const bool saved = store->write([messageRow](store::WriteContext& context) {
            if (auto stored = context.get<MessageDB>(messageRow)) {
                context.set(*stored, &MessageDB::readed, std::optional<bool>(false));
            }
        });
        if (!saved) {
            Log::info(QStringLiteral("chat: the downloaded clip's state could not be saved"));
            return;
        }
        // The agent who left the chat meanwhile hears nothing: the chat shown now is another one or none,
        // whether or not its screen has been taken down yet.
        const std::shared_ptr<Session> session = weak.lock();
        if (self && session && session->shownChat() == pin) {
            playClip(*session, store, messageRow);
        }
    });
}

// ---------------------------------------------------------------- the agent's own messages

QString ChatActions::started(const QString& clientId, std::optional<store::ObjectId> messageRow) {
    if (clientId.isEmpty()) {
        return clientId;
    }
    // A new message is known here only by its client id, so its row is looked up; resend() passes
    // the row it already has. When no row is found the id is still answered, but nothing is
    // announced.
    if (!messageRow && store_) {
        if (const auto row = store_->main().findFirst(&MessageDB::msgTmpId, clientId)) {
            messageRow = row->id;
        }
    }
    if (messageRow) {
        emit sendStarted(*messageRow, clientId);
    }
    return clientId;
}

QString ChatActions::send(const QString& text) {
    const std::shared_ptr<Session> session = session_.lock();
    return session ? started(session->outgoing().sendMsgToUser(text, partner_, 1)) : QString();
}

QString ChatActions::sendPicture(const QImage& picture) {
    const std::shared_ptr<Session> session = session_.lock();
    return session ? started(session->outgoing().sendImageMessage(picture, partner_)) : QString();
}

void ChatActions::sendVisit(const QString& text) {
    if (const std::shared_ptr<Session> session = session_.lock()) {
        session->outgoing().sendVisitMessage(text, partner_);
    }
}

QString ChatActions::resend(store::ObjectId messageRow) {
    const std::shared_ptr<Session> session = session_.lock();
    if (!store_ || !session) {
        return QString();
    }
    const auto row = store_->main().get<MessageDB>(messageRow);
    if (!row) {
        return QString();
    }
    // Every kind not routed as a picture is sent again as text. Pictures first need their stored
    // percentage cleared.
    if (OutgoingChat::resendRoute(row->kind()) != OutgoingChat::Resend::Picture) {
        return started(session->outgoing().reSendTextMsg(*row), messageRow);
    }
    // The percentage starts again from 0.
    const bool saved = store_->write([messageRow](store::WriteContext& context) {
        if (auto stored = context.get<MessageDB>(messageRow)) {
            context.set(*stored, &MessageDB::loadPercent, std::optional<qint64>());
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: the picture's percentage could not be cleared"));
        return QString();
    }
    // Read again after the write, since row still carries the old percentage and the upload should
    // start from the cleared copy.
    const auto cleared = store_->main().get<MessageDB>(messageRow);
    return cleared ? started(session->outgoing().reSendImgMsg(*cleared), messageRow) : QString();
}

QString ChatActions::download(store::ObjectId messageRow) {
    const std::shared_ptr<Session> session = session_.lock();
    // One empty value stands for no store, no session and no such row, so a single check covers
    // them all.
    const auto row = store_ && session ? store_->main().get<MessageDB>(messageRow) : std::nullopt;
    if (!row) {
        return QString();
    }
    session->media().DownLoadMessagePic(*row);
    return row->msgTmpId.value_or(QString());
}

QString ChatActions::sendProductLink(store::ObjectId cardRow) {
    const std::shared_ptr<Session> session = session_.lock();
    const auto row = store_ && session ? store_->main().get<MessageDB>(cardRow) : std::nullopt;
    return row ? started(session->outgoing().sendProductLink(*row)) : QString();
}

// ---------------------------------------------------------------- chat plugins

std::vector<PluginDB> ChatActions::chatPlugins() const {
    if (!store_) {
        return {};
    }
    return store_->main().fetch<PluginDB>(store::key(&PluginDB::position_id) == PluginDB::kChatPosition &&
                                              store::key(&PluginDB::load) == true,
                                          {store::asc(&PluginDB::sort)});
}

// Looks by id alone, so it can also find a plugin that chatPlugins() leaves out for its position
// or load flag.
std::optional<PluginDB> ChatActions::plugin(qint64 pluginId) const {
    return store_ ? store_->main().findFirst(&PluginDB::pluginId, pluginId) : std::nullopt;
}

QString ChatActions::webPluginAddress(const PluginDB& plugin) const {
    const QString partnerPin = partner_.pin.value_or(QString());
    std::vector<std::pair<QString, QString>> parameters;
    // Names are compared exactly, without trimming. For "cpin,skuId,shop", cpin gets the raw pin,
    // skuId is added only if a card holds a product id, and shop is dropped. Empty arguments split
    // into one empty name, which matches nothing.
    for (const QString& name : plugin.start_args.value_or(QString()).split(u',')) {
        if (name == u"cpin") {
            parameters.emplace_back(name, partner_.rawPin.value_or(QString()));
        } else if (name == u"skuId" && store_) {
            if (const auto card = newestCard(store_->main(), &MessageExtendInfoDB::msgPId, partnerPin)) {
                parameters.emplace_back(name, card->msgPId.value_or(QString()));
            }
        } else if (name == u"orderId" && store_) {
            // Searched separately from skuId, so the order and the product may come from different
            // cards, each the newest holding its own value.
            if (const auto card = newestCard(store_->main(), &MessageExtendInfoDB::msgOrder, partnerPin)) {
                parameters.emplace_back(name, card->msgOrder.value_or(QString()));
            }
        }
    }
    return ChatRules::pluginAddress(plugin.request_url.value_or(QString()), parameters);
}
