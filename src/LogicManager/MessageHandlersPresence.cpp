/*
 * Applies presence changes, the organisation tree, the agent's profile and the shop's details to
 * the session. Status lists, tree, profile and shop are each written in one blockSave, and their
 * completions then announce or reload on the main thread. Subscribed and broadcast presence is not
 * saved here but goes to session.broadcast. The tree is walked by two functions that call each
 * other, processUsersThenGroups and process_org_new_group, with the same write context passed all
 * the way down so that the whole tree belongs to one save.
 */
#include "LogicManager/MessageHandlers.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/ShopDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModel.h"

namespace {

OrgGroupDB findOrCreateGroup(store::WriteContext& w, qint64 gid) {
    // Groups are matched by number, so a tree that arrives again updates its groups instead of
    // adding second copies.
    return w.findOrCreate(&OrgGroupDB::gid, gid);
}

void processUsersThenGroups(Session& session, const QJsonArray& users, const QJsonArray& groups,
                            const OrgGroupDB& group, qint64 level, const QString& app,
                            store::WriteContext& w) {
    for (const auto& user : users) {
        process_org_new_user(session, user.toObject(), group, app, w);
    }
    for (const auto& child : groups) {
        // The top group has level 1, its children 2 and their children 3. The recursion ends at
        // groups whose child array is empty, so its depth is that of the received tree.
        process_org_new_group(session, child.toObject(), group, level + 1, app, w);
    }
}

} // namespace

void process_status(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<StatusSubMsgModel>();
    if (!body) {
        return;
    }
    const QString currentPin = session.pin();
    bool isMe = false;
    for (const auto& item : body->users) {
        // Gathered over the whole list before the save, by bare pin, so it does not depend on the
        // agent having a user record.
        isMe = isMe || item.pin == currentPin;
    }
    blockSave(
        session,
        [&](store::WriteContext& w) {
            for (const auto& item : body->users) {
                // A status for somebody the store does not know is dropped; no user is created for
                // it.
                auto user = w.findFirst(&UserDB::pin, sessionhelpers::getAppPin(item.pin, item.app));
                if (!user) {
                    continue;
                }
                user->presence = NSString_Extensions::integerValue(item.status);
                // Only "pc" counts as online on a computer; any other client kind sets 0.
                user->pcOnline = item.ct == QLatin1String("pc") ? 1 : 0;
                w.update(*user);
            }
        },
        [isMe, owner = session.shared_from_this()](bool) {
            // The save's result is ignored: being on the list is enough for the announcement. The
            // shared pointer keeps the session alive until this has run.
            if (isMe) {
                owner->announceSelfStatusChanged();
            }
        });
}

void process_status_sub(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<StatusSubSubMsgModel>();
    if (!body) {
        return;
    }
    QList<PresencePush> pushes;
    for (const auto& item : body->statusList) {
        // An inf that does not convert to a number becomes 0.
        pushes.append({item.uid, item.app, item.ec, item.ct, item.inf.toLongLong()});
    }
    // The pushes go out as one batch, not one call per user.
    session.broadcast(pushes);
}

void process_broadcast(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<BroadcastSubMsgModel>()) {
        // A single push is wrapped in a list so that it takes the same route as a subscription
        // answer.
        session.broadcast({{body->uid, body->app, body->ec, body->ct, body->inf}});
    }
}

void process_org_new(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<Org_new_down>();
    if (!body) {
        return;
    }
    // One app serves the whole tree: each user created below gets it, and it is empty when the
    // message has no sender.
    const QString app = model->from ? model->from->app : QString();
    blockSave(
        session, [&](store::WriteContext& w) { real_process_org_new(session, 1, app, *body, w); },
        [owner = session.shared_from_this()](bool success) {
            // Announced only after a successful save, so listeners that read the store find the
            // new tree there.
            if (success) {
                Log::info(QStringLiteral("save org_new ok"));
                owner->announceOrgTreeStored();
            } else {
                Log::info(QStringLiteral("save org_new error:%1").arg(QStringLiteral("the save failed")));
            }
        });
}

void real_process_org_new(Session& session, qint32 level, const QString& app, const Org_new_down& body,
                          store::WriteContext& context) {
    // The top group has no parent, so owerId is not touched here, unlike in process_org_new_group.
    OrgGroupDB group = findOrCreateGroup(context, body.groupid.toInteger());
    group.name = body.groupname;
    group.type = body.groupType;
    group.level = level;
    // The group's own fields are handed to the save before its users and child groups are
    // processed.
    context.update(group);
    processUsersThenGroups(session, body.users.toArray(), body.group.toArray(), group, level, app, context);
}

void process_org_new_group(Session& session, const QJsonObject& dictionary, const OrgGroupDB& parent,
                           qint64 level, const QString& app, store::WriteContext& context) {
    OrgGroupDB group =
        findOrCreateGroup(context, getIntegerElementForKey(dictionary, QStringLiteral("groupid")));
    group.name = getStringElementForKey(dictionary, QStringLiteral("groupname"));
    group.type = getStringElementForKey(dictionary, QStringLiteral("groupType"));
    // This links the child to its parent by number: group 7 directly under top group 1 gets owerId
    // 1 and level 2.
    group.owerId = parent.gid;
    group.level = level;
    context.update(group);
    processUsersThenGroups(session, getArrayElementForKey(dictionary, QStringLiteral("users")),
                           getArrayElementForKey(dictionary, QStringLiteral("group")), group, level, app,
                           context);
}

void process_org_new_user(Session& session, const QJsonObject& user, const OrgGroupDB& group,
                          const QString& app, store::WriteContext& context) {
    const QString pin = getStringElementForKey(user, QStringLiteral("pin"));
    // Without a pin there is no key to create the user under. Only this entry is skipped; the walk
    // goes on.
    if (pin.isEmpty()) {
        Log::info(QStringLiteral("org_new get user have no pin"));
        return;
    }
    // Passing the context makes the creation part of the tree's save. A group without a number
    // counts as 0.
    session.createUserWithPin(pin, getStringElementForKey(user, QStringLiteral("nickname")),
                              group.gid.value_or(0), app, &context);
}

void process_get_user_info(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<GetUserInfo>();
    if (!body) {
        return;
    }
    const QJsonObject userDic = body->userDic.toObject();
    // Avatar, nickname and signature sit in the nested profile, while "verified" is read from the
    // outer object.
    const QJsonObject profile = getDicElementForKey(userDic, QStringLiteral("profile"));
    const QString avatar = getStringElementForKey(profile, QStringLiteral("avatar"));
    const QString nickname = getStringElementForKey(profile, QStringLiteral("nickname"));
    const QString signature = getStringElementForKey(profile, QStringLiteral("signature"));
    blockSave(
        session,
        [&](store::WriteContext& w) {
            // The verified flag needs an existing shop record; without one it is skipped and the
            // agent's own record is still updated.
            if (auto shop = w.first<ShopDB>()) {
                w.set(*shop, &ShopDB::realNameVerified,
                      std::optional<qint64>(getIntegerElementForKey(userDic, QStringLiteral("verified"))));
            }
            auto me = session.me(w);
            if (me) {
                // Empty values in the answer never overwrite what is stored: each of the three
                // fields is guarded on its own.
                if (!avatar.isEmpty()) {
                    me->headImg = avatar;
                }
                if (!nickname.isEmpty()) {
                    me->rename(w, nickname);
                }
                if (!signature.isEmpty()) {
                    me->sign = signature;
                }
                w.update(*me);
            }
        },
        // The remembered account is recorded whatever the save did; its settings belong to the main thread.
        [avatar, nickname, userDic, owner = session.shared_from_this()](bool success) {
            if (!avatar.isEmpty()) {
                UserDefaulManager::UpdateLastLoginUserHead(avatar);
            }
            if (!nickname.isEmpty()) {
                UserDefaulManager::UpdateLastLoginNick(nickname);
            }
            UserDefaulManager::UpdateLastLoginUserInfo(userDic.toVariantMap());
            // Unlike the remembered account, the announcement depends on the save, because it
            // tells others to expect the new profile.
            if (success) {
                owner->announceSelfStatusChanged();
            } else {
                Log::info(
                    QStringLiteral("process_get_user_info error:%1").arg(QStringLiteral("the save failed")));
            }
        });
}

void process_get_waiter_info(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<GetWaiterInfoSubMsgModel>();
    if (!body) {
        return;
    }
    blockSave(
        session,
        [&](store::WriteContext& w) {
            // The details go into the first shop record; when there is none, this handler does not
            // create it.
            auto shop = w.first<ShopDB>();
            if (!shop) {
                return;
            }
            shop->shopName = body->mallName;
            // The mall number is kept as text, so 42 is stored as "42".
            shop->shopID = QString::number(body->mallId);
            shop->level = body->level;
            shop->type = body->mallType;
            w.update(*shop);
        },
        // The shop id that requests carry is read from the record again.
        [weak = session.weak_from_this()](bool success) {
            // After a failed save the record still holds the old values, so there is nothing new
            // to read; the same goes for a session that is gone.
            if (const std::shared_ptr<Session> running = weak.lock(); running && success) {
                running->getCurrentShop();
            }
        });
}

void process_check_aid(Session&, const std::shared_ptr<MessageModel>&) {}
