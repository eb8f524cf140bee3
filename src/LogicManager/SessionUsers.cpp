// The people a session follows: the users it finds or creates in its store, their cards and their presence,
// asked on its own link.
#include "LogicManager/Session.h"

#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/SessionHelpers.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Context.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"

namespace {

constexpr qsizetype kStatusSubBatch = 20;

QString clientTypeText(qint64 ct) {
    switch (ct) {
    case 1:
        return QStringLiteral("pc");
    case 2:
        return QStringLiteral("ios");
    case 3:
        return QStringLiteral("android");
    default:
        return QStringLiteral("comet");
    }
}

} // namespace

UserDB Session::createUserWithPin(const QString& pin, const QString& nick, qint64 gid, const QString& appid,
                                  store::WriteContext* withManager) {
    const QString lower = pin.toLower();
    const QString key = sessionhelpers::getAppPin(lower, appid);
    UserDB user;
    // One statement per colleague: an update of the stored row, or the insert of a complete new one.
    auto fill = [&](store::WriteContext& context) {
        auto found = context.findFirst(&UserDB::pin, key);
        user = found ? std::move(*found) : UserDB();
        user.pin = key;
        user.appID = appid.isEmpty() ? QString::fromLatin1(sessionhelpers::kMateAppId) : appid;
        user.rawPin = lower;
        user.orgGroupId = gid;
        user.rename(context, nick.isEmpty() ? lower : nick);
        context.save(user);
    };
    // The card request and the presence subscription go out once the row is saved, not while the
    // store's writer is held; on this session's link, and not once it has gone.
    auto request = [weak = weak_from_this(), pin, appid] {
        if (const std::shared_ptr<Session> session = weak.lock()) {
            session->getUserInfo(pin, appid);
            StatusSubItem item;
            item.uid = pin;
            item.app = appid;
            session->status_subSomeBody({item});
        }
    };
    if (withManager) {
        fill(*withManager);
        withManager->afterCommit(std::move(request));
        return user;
    }
    if (const auto owned = store(); owned && !owned->write(fill)) {
        Log::info(QStringLiteral("error: user %1 not saved").arg(key));
        return UserDB();
    }
    request();
    return user;
}

void Session::getUserInfo(const QString& pin, const QString& appid) {
    adaptor().GetCard(pin, appid);
}

void Session::status_one(const UserDB& user) {
    if (!isLogined()) {
        return;
    }
    const QString rawPin = user.rawPin.value_or(QString());
    const QString app = user.appID.value_or(QString());
    addSubscribed(sessionhelpers::getAppPin(rawPin, app));
    StatusSubItem item;
    item.uid = rawPin;
    item.app = app;
    protocol().sendStatusSub({item});
}

void Session::status_subSomeBody(const QList<StatusSubItem>& items) {
    if (!isLogined()) {
        return;
    }
    QList<QList<StatusSubItem>> batches;
    QList<StatusSubItem> batch;
    for (const StatusSubItem& item : items) {
        if (!addSubscribed(sessionhelpers::getAppPin(item.uid, item.app))) {
            continue;
        }
        batch.append(item);
        if (batch.size() >= kStatusSubBatch) {
            batches.append(batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty()) {
        batches.append(batch);
    }
    for (const QList<StatusSubItem>& each : batches) {
        protocol().sendStatusSub(each);
    }
}

void Session::sendStatusSubForTransfer(const QList<StatusSubItem>& items,
                                       MessageModelDispatcher::ReplyBlock block) {
    protocol().sendStatusSubForTransfer(items, [weak = weak_from_this(), block = std::move(block)](
                                                   const std::shared_ptr<MessageModel>& reply) {
        const auto body = reply ? reply->body<StatusSubMsgModel>() : nullptr;
        const std::shared_ptr<Session> session = weak.lock();
        const auto owned = session ? session->store() : nullptr;
        if (body && owned) {
            const bool saved = owned->write([&](store::WriteContext& context) {
                for (const StatusUserItem& user : body->users) {
                    auto row = context.findFirst(&UserDB::pin, sessionhelpers::getAppPin(user.pin, user.app));
                    if (!row) {
                        continue;
                    }
                    row->presence = user.status.toLongLong();
                    row->pcOnline = user.ct == u"pc" ? 1 : 0;
                    context.update(*row);
                }
            });
            if (!saved) {
                Log::info(QStringLiteral("error: presence for the transfer not saved"));
            }
        }
        if (block) {
            block(reply);
        }
    });
}

void Session::broadcast(const QList<PresencePush>& pushes) {
    QList<PresencePush> changes;
    for (const PresencePush& push : pushes) {
        Log::info(QStringLiteral("收到广播信息:pin:%1   ec:%2 ct:%3 inf:%4")
                      .arg(push.pin)
                      .arg(push.ec)
                      .arg(push.ct)
                      .arg(push.inf));
        if (push.ec != 1) {
            Log::info(QStringLiteral("ec !=1 本次不做修改"));
            continue;
        }
        changes.append(push);
    }
    if (changes.isEmpty()) {
        return;
    }
    const auto owned = store();
    if (!owned) {
        droppedWithoutStore(QStringLiteral("presence changes"));
        return;
    }
    QList<std::pair<QString, int>> changed;
    const bool saved = owned->write([&](store::WriteContext& context) {
        changed.clear();
        for (const PresencePush& push : changes) {
            const QString key = sessionhelpers::getAppPin(push.pin, push.app);
            auto row = context.findFirst(&UserDB::pin, key);
            if (!row) {
                continue;
            }
            row->ct = clientTypeText(push.ct);
            row->presence = push.inf;
            context.update(*row);
            changed.append({key, int(push.inf)});
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: presence not saved: the save failed"));
        return;
    }
    if (!changed.isEmpty()) {
        dispatch::runOnMain([weak = weak_from_this(), changed] {
            if (const std::shared_ptr<Session> session = weak.lock(); session && !session->ended()) {
                for (const auto& [key, presence] : changed) {
                    emit session->presenceChanged(key, presence);
                }
            }
        });
    }
}
