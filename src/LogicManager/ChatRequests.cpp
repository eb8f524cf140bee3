/*
 * Sends the signed-in agent's requests to the chat protocol, to HTTP services and to the object
 * storage, and turns the replies into rows of the session's store. A reply that needs the session
 * usually comes back through a callback holding only a weak pointer to it; running() turns that
 * into a live session or drops the reply. The handler then replaces or merges its table in a
 * single store write, so rows that belong together are saved together. Signals, toasts and
 * follow-up requests that depend on the rows come after that write has succeeded. The short
 * methods that take a Block store nothing themselves and pass the reply on to their caller.
 */
#include "LogicManager/ChatRequests.h"

#include "DBModel/PluginDB.h"
#include "DBModel/RecommendationGoodsDB.h"
#include "DBModel/ShopDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/Class/NSObxModel.h"
#include "ExternalLib/Obx/Class/RequestHelper.h"
#include "ExternalLib/Obx/Class/ToolKits.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "LogicManager/AutoReplyXmlParser.h"
#include "LogicManager/AutoReplyXmlWriter.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemMessageDBExpand.h"
#include "LogicManager/UserDefaulManager.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/store/Store.h"
#include "protocol/JsonNumber.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "request/HttpGoodsRequests.h"
#include "request/HttpPluginRequests.h"
#include "request/HttpReplyRequests.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace {

// Counted from the call of getRecommandPrd, so the goods request leaves 15 s later.
constexpr qint64 kRecommendDelayMs = 15000;

// The session that asked, while it runs; null once it is gone or ended.
std::shared_ptr<Session> running(const std::weak_ptr<Session>& session) {
    // The pointer is locked before ended() is asked, and the same strong pointer is returned, so
    // the session cannot be destroyed while the caller works with it. Callers take it afresh in
    // each callback, since the session may have ended between two of them.
    std::shared_ptr<Session> owner = session.lock();
    return owner && !owner->ended() ? owner : nullptr;
}

qint64 integerOf(const QJsonObject& object, const char* key) {
    return getNumberElementForKey(object, QLatin1String(key)).toLongLong();
}

QString textOf(const QJsonObject& object, const char* key) {
    return getStringElementForKey(object, QLatin1String(key));
}

// The plugin's definition fields from a server object; the arrangement (load, sort) is not touched.
void refreshPlugin(PluginDB& plugin, const QJsonObject& object) {
    plugin.name = textOf(object, "name");
    plugin.start_args = textOf(object, "start_args");
    plugin.cfg_args = textOf(object, "config_args");
    // Both addresses pass webAddress, so a "file:" address from the server, for example, is stored
    // as an empty string and not as something to open.
    plugin.request_url = ChatRequests::webAddress(textOf(object, "request_url"));
    plugin.icon = ChatRequests::webAddress(textOf(object, "icon_url"));
    plugin.desc = textOf(object, "desc");
}

// Leaves sort unset for the caller: dealFirstPlugin takes the server's value, dealAddPlugs works
// one out from the rows already stored. A plugin counts as shown only when "load" is exactly 1.
PluginDB newPlugin(const QJsonObject& object) {
    PluginDB plugin;
    plugin.pluginId = integerOf(object, "id");
    plugin.position_id = integerOf(object, "position_id");
    plugin.category_id = integerOf(object, "category_id");
    plugin.load = integerOf(object, "load") == 1;
    refreshPlugin(plugin, object);
    return plugin;
}

// Same plugin: same position and category (the id already matched); refreshed in place when so.
bool isSamePlugin(PluginDB& plugin, const QJsonObject& object) {
    // A missing position or category in the row compares as 0. A plugin whose position or category
    // changed is not the same one, even under its old id: dealPlugin removes the row and adds the
    // entry as new, so the earlier load and sort are not carried over.
    const bool same = plugin.position_id.value_or(0) == integerOf(object, "position_id") &&
                      plugin.category_id.value_or(0) == integerOf(object, "category_id");
    if (same) {
        refreshPlugin(plugin, object);
    }
    return same;
}

// The very first list is taken over with the server's own shown flags and order.
void dealFirstPlugin(const QMap<qint64, QJsonObject>& table, store::WriteContext& w) {
    for (const QJsonObject& object : table) {
        PluginDB plugin = newPlugin(object);
        plugin.sort = integerOf(object, "sort");
        w.insert(plugin);
    }
}

// A new plugin goes after every other when shown, before every other when hidden.
void dealAddPlugs(const QJsonObject& object, store::WriteContext& w) {
    PluginDB plugin = newPlugin(object);
    // newPlugin has set load for certain, so the optional can be read without a test.
    const bool shown = *plugin.load;
    // Takes the row at the end where the new one belongs: the highest sort for a shown plugin, the
    // lowest for a hidden one. With stored sorts from -2 to 5, a shown plugin gets 6 and a hidden
    // one -3; with no rows they get 1 and -1.
    const auto reference = w.first<PluginDB>(
        store::Predicate(), {shown ? store::desc(&PluginDB::sort) : store::asc(&PluginDB::sort)});
    const qint64 base = reference ? reference->sort.value_or(0) : 0;
    plugin.sort = shown ? base + 1 : base - 1;
    w.insert(plugin);
}

// The stored rows to delete; matched entries leave the table, their rows refreshed.
std::vector<PluginDB> getRedundantPlusName(std::vector<PluginDB>& stored, QMap<qint64, QJsonObject>& table,
                                           store::WriteContext& w) {
    std::vector<PluginDB> redundant;
    for (PluginDB& plugin : stored) {
        // Each match is erased from the table, so what is left there afterwards is new to the
        // store. With rows 1, 2, 3 and a server list of 2, 3, 4, rows 2 and 3 are refreshed, row 1
        // is returned for removal and entry 4 stays for dealAddPlugs. A second row with an id
        // already matched finds no entry and is returned too.
        auto entry = table.find(plugin.pluginId.value_or(0));
        if (entry != table.end() && isSamePlugin(plugin, *entry)) {
            w.update(plugin);
            table.erase(entry);
        } else {
            redundant.push_back(plugin);
        }
    }
    return redundant;
}

// Stores the notice-type table and its version, keeping the unread counts and
// notify switches of the types that stay.
void storeNoticeTypes(const QJsonArray& data, const QString& dataVersion, store::WriteContext& w) {
    // The version is written in the same save as the table it belongs to. Saved apart, a failure
    // between the two could leave a new version beside old types.
    ShopDB shop = w.firstOrCreate<ShopDB>();
    w.set(shop, &ShopDB::systemGroupVer, std::optional<QString>(dataVersion));
    // Starts out with the stored types; each one the list names is taken out below, and what
    // remains at the end is deleted. With an empty list nothing is taken out.
    QHash<qint64, SystemMessageGroupDB> unlisted;
    for (const auto& group : w.fetch<SystemMessageGroupDB>()) {
        unlisted.insert(group.goupType.value_or(0), group);
    }
    qint64 index = 0;
    for (const auto& entry : data) {
        const QJsonObject object = entry.toObject();
        const qint64 type = integerOf(object, "type");
        auto group = w.findFirst(&SystemMessageGroupDB::goupType, type);
        if (group) {
            unlisted.remove(type);
        } else {
            // Only a type new to the store gets these starting values: notify switch on, nothing
            // unread. A row that was found keeps both, and just its order, texts and icon are
            // overwritten below.
            group = SystemMessageGroupDB();
            group->goupType = type;
            group->playBeen = true;
            group->unreadNumber = 0;
        }
        // The order is the position in the server's list, counted from 0 and renumbered each time,
        // so the third entry gets 2 whatever it had before.
        group->sortId = index++;
        group->msgName = textOf(object, "msgName");
        group->subMsgName = textOf(object, "subMsgName");
        group->icon = textOf(object, "icon");
        w.save(*group);
    }
    for (const auto& group : unlisted) {
        w.remove(group);
    }
}

// The stored users under the list's keys, by key: one read per few hundred entries instead of one each.
QHash<QString, UserDB> storedUsers(const store::Context& context, const QJsonArray& list,
                                   const QString& app) {
    constexpr qsizetype kKeysPerRead = 500;
    QHash<QString, UserDB> users;
    std::vector<QString> keys;
    for (qsizetype i = 0; i < list.size(); ++i) {
        keys.push_back(sessionhelpers::getAppPin(textOf(list.at(i).toObject(), "pin").toLower(), app));
        // Reads when a batch is full or the list ends. A list of 1200 entries takes three reads,
        // of 500, 500 and 200 keys; with exactly 1000 the second full batch is also the last, so
        // no empty read follows. An empty list skips the loop and gives an empty map.
        if (qsizetype(keys.size()) == kKeysPerRead || i == list.size() - 1) {
            for (UserDB& user : context.fetch<UserDB>(store::key(&UserDB::pin).in(keys))) {
                users.insert(user.pin.value_or(QString()), std::move(user));
            }
            keys.clear();
        }
    }
    return users;
}

} // namespace

// ---- The steps after sign-in and the blacklist handler ----

void ChatRequests::SendOrg() {
    Log::info(QStringLiteral("拉取组织架构"));
    session_.protocol().sendOrgNew(JsonNumber(1));
}

// finish may be empty. Otherwise it runs on the main thread after success and failure alike, and
// even when the session has ended meanwhile, so a caller waiting for it is not left hanging. On
// success it comes after dealPlugin, so it finds the new list already handled.
void ChatRequests::getPlugin(std::function<void()> finish) {
    HttpGetPlugin::requestWithSuccecc(
        session_.requestContext(),
        [session = session_.weak_from_this(), finish](const QJsonValue& reply) {
            // The session is looked up inside the main-thread task and not before it is queued,
            // because it may end while the task waits.
            dispatch::runOnMain([session, reply, finish] {
                if (const auto owner = running(session)) {
                    owner->requests().dealPlugin(reply);
                }
                if (finish) {
                    finish();
                }
            });
        },
        [finish](const std::optional<RequestError>&) {
            if (finish) {
                dispatch::runOnMain(finish);
            }
        });
}

void ChatRequests::getFilter() {
    session_.protocol().getFilterWithBlock(
        [session = session_.weak_from_this()](const std::shared_ptr<MessageModel>& reply) {
            // A null reply, or one without a filter body, leaves the words in force as they are. A
            // body whose list holds no usable word still goes through and hands the session an
            // empty list.
            const auto body = reply ? reply->body<SubFilterKeyWordModelDown>() : nullptr;
            const auto owner = running(session);
            if (!body || !owner) {
                return;
            }
            QStringList words;
            for (const auto& word : body->content.toArray()) {
                // An empty word would match everywhere and star out every text.
                if (word.isString() && !word.toString().isEmpty()) {
                    words.append(word.toString());
                }
            }
            owner->setFilterWords(words);
        });
}

void ChatRequests::dealNewVersonSysMsgType(const QJsonValue& data, const QString& dataVersion) {
    auto store = session_.store();
    if (!store) {
        return;
    }
    // The data has to be the array of types: any other JSON value reads as an empty array, and
    // storeNoticeTypes then treats the stored types as no longer listed.
    const QJsonArray list = data.toArray();
    if (!store->write([&](store::WriteContext& w) { storeNoticeTypes(list, dataVersion, w); })) {
        Log::info(QStringLiteral("error: notice types of version %1 not saved").arg(dataVersion));
    }
}

void ChatRequests::receiveBlackList(const QJsonArray& list) {
    Log::info(QStringLiteral("收到黑名单返回"));
    auto store = session_.store();
    if (!store) {
        return;
    }
    // Entries of the blacklist live under an app id of their own. Their store keys are built from
    // it, which keeps them apart from the row the same customer has under the app he chats from.
    const QString app = QStringLiteral("black");
    // Filled during the save but used only after it succeeded, so a blacklist that was not stored
    // asks for nothing.
    QList<StatusSubItem> subscriptions;
    subscriptions.reserve(list.size());
    const bool saved = store->write([&](store::WriteContext& w) {
        // The list's own rows go. A customer marked from his chat keeps his row, and with it his
        // conversation; his mark stays while the list names his pin.
        w.removeWhere<UserDB>(store::key(&UserDB::isBlack) == true && store::key(&UserDB::appID) == app);
        // Pins are compared in lower case on both sides: a list entry "Tom" keeps the mark of a
        // row whose raw pin is "tom".
        QSet<QString> listed;
        for (const auto& entry : list) {
            listed.insert(textOf(entry.toObject(), "pin").toLower());
        }
        // The list's own rows were removed just before, so this finds customers marked under other
        // app ids. One the list no longer names loses the mark and nothing else.
        for (UserDB& marked : w.fetch<UserDB>(store::key(&UserDB::isBlack) == true)) {
            if (!listed.contains(marked.rawPin.value_or(QString()).toLower())) {
                w.set(marked, &UserDB::isBlack, std::optional<bool>(false));
            }
        }
        // A pin listed twice finds the row its first entry saved.
        QHash<QString, UserDB> users = storedUsers(w, list, app);
        for (const auto& entry : list) {
            const QJsonObject item = entry.toObject();
            const QString pin = textOf(item, "pin");
            const QString lower = pin.toLower();
            const QString nick = textOf(item, "nick");
            const QString key = sessionhelpers::getAppPin(lower, app);
            // take() gives the stored row, or an empty UserDB when the key is unknown, which
            // save() then adds. The saved row goes back into the map at the end of the round, so
            // "Tom" and "tom" in one list share a key and end up as one row.
            UserDB user = users.take(key);
            user.pin = key;
            user.appID = app;
            user.rawPin = lower;
            user.orgGroupId = 0;
            // A customer without a nick is shown by his pin in lower case.
            user.rename(w, nick.isEmpty() ? lower : nick);
            user.isBlack = true;
            w.save(user);
            users.insert(key, std::move(user));
            StatusSubItem subscription;
            // The subscription and the user info request carry the pin as the server spelled it;
            // only the row and its key use lower case.
            subscription.uid = pin;
            subscription.app = app;
            subscriptions.append(subscription);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: blacklist not saved"));
        return;
    }
    // The cards and presence are asked once the rows are saved, as for any user the store gains.
    for (const StatusSubItem& subscription : subscriptions) {
        session_.getUserInfo(subscription.uid, app);
    }
    session_.status_subSomeBody(subscriptions);
}

// ---- The screens' requests ----

QString ChatRequests::webAddress(const QString& url) {
    // The address is judged by its scheme alone and returned unchanged, so "HTTPS:" in capitals
    // passes. A "file:" address, a relative path or an empty string has no accepted scheme and
    // gives an empty string, which callers store as no address.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url : QString();
}

QMap<qint64, QJsonObject> ChatRequests::pluginTable(const QJsonArray& list) {
    QMap<qint64, QJsonObject> table;
    for (const auto& entry : list) {
        const QJsonObject object = entry.toObject();
        // insert() replaces, so of two entries with one id the later counts. The map is also
        // walked in ascending id order, which fixes the order in which new plugins get their
        // places: ids 9 and 4 from the server are added as 4, then 9.
        table.insert(integerOf(object, "id"), object);
    }
    return table;
}

void ChatRequests::dealPlugin(const QJsonValue& reply) {
    const QJsonArray list = getArrayElementForKey(reply.toObject(), QStringLiteral("data"));
    auto store = session_.store();
    // An empty or absent list counts as no answer and leaves the stored plugins alone; taken
    // literally, it would remove them all.
    if (list.isEmpty() || !store) {
        return;
    }
    QMap<qint64, QJsonObject> table = pluginTable(list);
    bool changed = false;
    const bool saved = store->write([&](store::WriteContext& w) {
        std::vector<PluginDB> stored = w.fetch<PluginDB>();
        if (stored.empty()) {
            dealFirstPlugin(table, w);
        } else {
            // Redundant rows are removed before new ones are added, so a plugin that changed its
            // position or category is placed by the rows that stay, not by its own old row.
            for (const auto& plugin : getRedundantPlusName(stored, table, w)) {
                w.remove(plugin);
            }
            for (const QJsonObject& object : table) {
                dealAddPlugs(object, w);
            }
        }
        // Asked while the write context is still alive. The flag is acted on only after the save
        // succeeded, and a list that changed nothing is not announced.
        changed = !w.changes().isEmpty();
    });
    if (!saved) {
        Log::info(QStringLiteral("error: plugin list not saved"));
        return;
    }
    if (changed) {
        session_.announcePluginsChanged();
    }
}

void ChatRequests::GetNoticeMessage(Block block) {
    session_.protocol().GetNoticeMessage(std::move(block));
}

void ChatRequests::createOneMessage() {
    SystemMessageDBExpand::addSysMessage(session_, QStringLiteral("系统消息"), QString(), QDateTime(), 0,
                                         true, 0, QString());
}

void ChatRequests::updateReviceCount(const QJsonObject& dic) {
    auto store = session_.store();
    if (!store) {
        return;
    }
    // The pin is used as the store key just as it arrives, without getAppPin, so it has to be in
    // the key's form already. A key the store does not know gets a new row.
    const QString key = textOf(dic, "pin");
    const qint64 max = integerOf(dic, "max");
    const qint64 status = integerOf(dic, "status");
    const bool saved = store->write([&](store::WriteContext& w) {
        UserDB user = w.findOrCreate(&UserDB::pin, key);
        // Kept as ready-made text: status 3 and max 10 give "[3/10]".
        w.set(user, &UserDB::maxHandle,
              std::optional<QString>(QStringLiteral("[%1/%2]").arg(status).arg(max)));
    });
    if (!saved) {
        Log::info(QStringLiteral("error: reception count of %1 not saved").arg(key));
    }
}

void ChatRequests::GetAllBlackList(Block block) {
    Log::info(QStringLiteral("拉取黑名单"));
    session_.protocol().getAllBlacklistWithBlock(std::move(block));
}

// Only asks the server: the user's isBlack mark in the store is not changed here.
void ChatRequests::addBlackUser(const UserDB& user, Block block) {
    const QString nick = user.nick.value_or(QString());
    Log::info(QStringLiteral("确认加黑:%1").arg(nick));
    session_.protocol().sendPushIntoBlacklist(user.rawPin.value_or(QString()), user.appID.value_or(QString()),
                                              nick, std::move(block));
}

void ChatRequests::receiveRecommandationGoods(const QJsonArray& list) {
    auto store = session_.store();
    if (!store) {
        return;
    }
    // The rows are prepared before the save, so the store's writer is not held while texts are
    // decoded.
    std::vector<RecommendationGoodsDB> rows;
    for (const auto& entry : list) {
        const QJsonObject object = entry.toObject();
        RecommendationGoodsDB goods;
        goods.url = webAddress(textOf(object, "imgUrl"));
        goods.price = NSString_Extensions::fromHtmlString(textOf(object, "price"));
        goods.sku = textOf(object, "pid");
        goods.name = NSString_Extensions::fromHtmlString(textOf(object, "name"));
        // Decoded first and checked second, so that the scheme test judges the same address that
        // is stored.
        goods.link = webAddress(NSString_Extensions::fromHtmlString(textOf(object, "link")));
        rows.push_back(std::move(goods));
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        // The empty predicate matches every row. Removal and insertion share one save: a failure
        // keeps the earlier goods, while an empty list that is saved clears them.
        w.removeWhere<RecommendationGoodsDB>(store::Predicate());
        for (auto& goods : rows) {
            w.insert(goods);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: recommended goods not saved"));
    }
}

void ChatRequests::getRecommandPrd() {
    // Only a weak pointer waits out the delay, so a pending fetch does not keep an ended session
    // alive. The session is checked when the delay is over and again when the reply arrives, as it
    // may end during either wait. A failed request leaves the stored goods as they are.
    std::function<void()> fetch = [session = session_.weak_from_this()] {
        const auto owner = running(session);
        if (!owner) {
            return;
        }
        HttpShopPrGet::requestWithSuccecc(
            owner->requestContext(),
            [session](const QJsonValue& reply) {
                if (const auto owner = running(session)) {
                    const QJsonObject data = reply.toObject().value(QStringLiteral("data")).toObject();
                    owner->requests().receiveRecommandationGoods(
                        getArrayElementForKey(data, QStringLiteral("dataList")));
                }
            },
            [](const std::optional<RequestError>&) {});
    };
    // The agent's work, which another agent's sign-in ends, bounds the wait as well.
    if (const std::shared_ptr<SessionScope> scope = session_.scope()) {
        fetch = scope->bind(std::move(fetch));
    }
    dispatch::runOnMainAfter(kRecommendDelayMs, std::move(fetch));
}

// The picture is encoded in memory and uploaded, and the address the storage returns goes to
// setSelfAvatar, which makes it the agent's avatar. failed may be empty and is called when the
// upload or the later setting fails, but not once the session has ended.
void ChatRequests::updateSelfAvatar(const QImage& image, std::function<void()> failed) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Quality 60 on Qt's scale of 0 to 100 trades some detail for a smaller upload.
    image.save(&buffer, "JPEG", 60);
    ObxManager& storage = obx_;
    // The default record only fills in for a missing one: a record without keys never replaces the session's.
    storage.setObxParams(std::make_shared<NSObxModel>());
    storage.startUpLoad(session_.requestContext(), QStringLiteral("test.jpg"), 0, data, ToolKits::guid(), 0,
                        [session = session_.weak_from_this(), failed](bool success, const QVariant& result,
                                                                      bool uploadFailed, bool, int) {
                            const auto owner = running(session);
                            if (!owner || !owner->isLogined()) {
                                return;
                            }
                            if (success && !result.toString().isEmpty()) {
                                owner->requests().setSelfAvatar(result.toString(), failed);
                            } else if (uploadFailed) {
                                // The strong pointer travels with the task, so the session still
                                // exists when its signal is emitted on the main thread. Reports
                                // that are neither a success nor a failure pass without effect.
                                dispatch::runOnMain([owner, failed] {
                                    emit owner->toastRequested(QStringLiteral("上传头像失败"));
                                    if (failed) {
                                        failed();
                                    }
                                });
                            }
                        });
}

// The server is asked first and the agent's own row follows only after its acknowledgement, so a
// refused avatar never shows up locally.
void ChatRequests::setSelfAvatar(const QString& url, std::function<void()> failed) {
    setUserAvatar(
        url, [session = session_.weak_from_this(), url, failed](const std::shared_ptr<MessageModel>& reply) {
            // The agent who asked signed out: his screen is gone, and the store is not his.
            const auto owner = running(session);
            if (!owner) {
                return;
            }
            const auto ack = reply ? reply->body<ACKSubModel>() : nullptr;
            auto store = owner->store();
            // A missing reply, an acknowledgement of another type and a closed store are all
            // treated as a failure: the agent is told, and failed runs if it was given.
            if (!ack || ack->type != QLatin1String("set_user_info") || !store) {
                emit owner->toastRequested(QStringLiteral("设置失败"));
                if (failed) {
                    failed();
                }
                return;
            }
            const bool saved = store->write([&](store::WriteContext& w) {
                if (auto me = owner->me(w)) {
                    w.set(*me, &UserDB::headImg, std::optional<QString>(url));
                }
            });
            if (!saved) {
                Log::info(QStringLiteral("error: own avatar not saved"));
                emit owner->toastRequested(QStringLiteral("设置失败"));
                if (failed) {
                    failed();
                }
                return;
            }
            // Comes after the save, so whoever reacts to the status change and reads the agent's
            // row finds the new address there.
            UserDefaulManager::UpdateLastLoginUserHead(url);
            owner->announceSelfStatusChanged();
            emit owner->toastRequested(QStringLiteral("设置成功"));
        });
}

// Changes the avatar on the server alone; setSelfAvatar builds on it and updates the store.
void ChatRequests::setUserAvatar(const QString& url, Block block) {
    session_.protocol().setUserInfokey(QStringLiteral("avatar"), url, std::move(block));
}

void ChatRequests::setUserNick(const QString& nick, Block block) {
    session_.protocol().setUserInfokey(QStringLiteral("nickname"), nick, std::move(block));
}

void ChatRequests::setUserSign(const QString& sign, Block block) {
    session_.protocol().setUserInfokey(QStringLiteral("signature"), sign, std::move(block));
}

void ChatRequests::chatTranserMate(const QString& customer, const QString& cappId, const QString& toWaiter,
                                   const QString& reason, Block block) {
    session_.protocol().chatTranserMate(customer, cappId, toWaiter, reason, std::move(block));
}

void ChatRequests::chatTranserGroup(const QString& customer, const QString& cappId, qint64 groupId,
                                    const QString& reason, Block block) {
    session_.protocol().chatTranserGroup(customer, cappId, JsonNumber(groupId), reason, std::move(block));
}

void ChatRequests::sendTransferUser(const UserDB& user, const UserDB& to, const QString& reason) {
    // Both users are named by their raw pins, not by their store keys; a user without one is sent
    // as an empty pin.
    session_.adaptor().sendTransferUser(user.rawPin.value_or(QString()), to.rawPin.value_or(QString()),
                                        session_.pin(), reason, QLatin1String(sessionhelpers::kMateAppId), 0);
}

void ChatRequests::getQuickReply(std::function<void(int result)> done) {
    Log::info(QStringLiteral("拉去快捷短语"));
    const quint64 busy = session_.newBusyId();
    // Raised before the request starts, so the busy notice exists by the time any answer tries to
    // end it. The id ties the end to this call, so two downloads at once do not close each other's
    // notice.
    emit session_.busyRequested(busy, QStringLiteral("下载中"));
    // Shared by the success and failure paths, so each ends the busy notice before it reports. The
    // session comes in as a parameter and is not captured, which keeps a waiting request from
    // holding it alive.
    auto finish = [done, busy](Session& owner, int result) {
        emit owner.busyEnded(busy);
        if (done) {
            done(result);
        }
    };
    // A reply for an agent who signed out meanwhile ends nothing of the next agent's.
    HttpGetReplysGroup::requestWithGroupID(
        session_.requestContext(), std::nullopt,
        [session = session_.weak_from_this(), finish](const QJsonValue& reply) {
            if (const auto owner = running(session)) {
                // The argument is evaluated first: the phrases are stored, or have failed to be,
                // before the notice ends and done hears the result.
                finish(*owner, owner->requests().storeQuickReplies(reply));
            }
        },
        [session = session_.weak_from_this(), finish](const std::optional<RequestError>&) {
            if (const auto owner = running(session)) {
                finish(*owner, QuickReplyFailed);
            }
        });
}

// Replaces the stored groups and phrases with those of the reply. An empty group list is a valid
// answer: it clears both tables and gives QuickReplyNone. QuickReplyFailed means that no store was
// open or the save did not succeed.
int ChatRequests::storeQuickReplies(const QJsonValue& reply) {
    auto store = session_.store();
    if (!store) {
        Log::info(QStringLiteral("error: quick replies not stored, no store open"));
        return QuickReplyFailed;
    }
    const QJsonObject body = getDicElementForKey(reply.toObject(), QStringLiteral("body"));
    const QJsonArray groups = getArrayElementForKey(body, QStringLiteral("groups"));
    const bool saved = store->write([&](store::WriteContext& w) {
        // A group's phrases go with it: no list shows a phrase without its group.
        w.removeWhere<ShortReplyDB>(store::Predicate());
        w.removeWhere<ShortReplyGroupDB>(store::Predicate());
        for (const auto& entry : groups) {
            const QJsonObject object = entry.toObject();
            ShortReplyGroupDB group;
            group.name = textOf(object, "groupName");
            group.groupID = integerOf(object, "groupid");
            // The group goes in before its phrases, because their ownerGroup is built from
            // group.id, which belongs to the inserted row.
            w.insert(group);
            for (const auto& item : getArrayElementForKey(object, QStringLiteral("sps"))) {
                const QJsonObject phrase = item.toObject();
                ShortReplyDB row;
                row.text = textOf(phrase, "content");
                row.phaseId = integerOf(phrase, "phaseid");
                row.orderId = integerOf(phrase, "order");
                row.ownerGroup = store::Ref<ShortReplyGroupDB>(group.id);
                w.insert(row);
            }
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: quick replies not stored"));
        return QuickReplyFailed;
    }
    // Groups are counted, not phrases: a single group without any phrase still gives
    // QuickReplyStored.
    return groups.isEmpty() ? QuickReplyNone : QuickReplyStored;
}

void ChatRequests::updateCurrrentShop(const QString& shopName, const QString& shopId, qint64 type,
                                      qint64 level) {
    auto store = session_.store();
    if (!store) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        // An empty text or a 0 means that the caller does not know the value, and the stored one
        // stays. A call with name "A", no id, type 0 and level 3 changes the name and the level
        // only. For the same reason no field can be reset to empty or 0 through here.
        ShopDB shop = w.firstOrCreate<ShopDB>();
        if (!shopName.isEmpty()) {
            shop.shopName = shopName;
        }
        if (!shopId.isEmpty()) {
            shop.shopID = shopId;
        }
        if (type != 0) {
            shop.type = type;
        }
        if (level != 0) {
            shop.level = level;
        }
        w.update(shop);
    });
    if (!saved) {
        Log::info(QStringLiteral("error: current shop not saved"));
    }
}

// ---- The automatic replies' document in the object storage: fetched after each sign-in, uploaded when
// the agent saves his replies ----

namespace {
// A year: the link is made afresh at every sign-in anyway.
constexpr double kLinkSeconds = 31536000.0;
// The link, the download and the upload of the document share this one value, so they cannot drift
// apart.
constexpr int kFileKind = 1;
// A second download under a running one's tag joins it, so the tag names the agent: another
// agent's download must never answer for his.
QString downloadTag(const QString& pin) {
    // In lower case, so "Tom" and "tom" give the same tag, "autoRply-tom", and count as one agent.
    return QStringLiteral("autoRply-%1").arg(pin.toLower());
}
} // namespace

QString ChatRequests::replyDocumentName(const QString& pin) {
    // Upload and download both take the name from here, so the document saved is the one fetched
    // at the next sign-in, however the pin was typed. A change to the pattern would leave
    // documents already uploaded under names nobody asks for.
    return QStringLiteral("QW_SHOP_AUTOREPLY_%1.xml").arg(pin.toLower());
}

void ChatRequests::receiveReplyMsg() {
    ObxManager& storage = obx_;
    // Copied now and captured below: it names the agent the document belongs to, and the callback
    // compares it with whoever is signed in when the download ends.
    const QString pin = session_.pin();
    const std::shared_ptr<const NSObxModel> model = storage.obxModel();
    // Without a record the storage client refuses the download itself and says so.
    const QString link =
        model ? RequestHelper::createOutLink(*model, replyDocumentName(pin), kLinkSeconds, kFileKind)
              : QString();
    // The storage client reports on the main thread, where the store is written.
    storage.startDownLoad(session_.requestContext(), link, kFileKind, downloadTag(pin), QSizeF(0, 0), 0,
                          [session = session_.weak_from_this(), pin](bool success, const QVariant& result,
                                                                     bool failed, bool, int code) {
                              // The callback can run several times: a failure ends it with a log
                              // line, a report that is neither failure nor success is progress,
                              // and only success carries the document.
                              if (failed) {
                                  Log::info(QStringLiteral("下载自动回复失败 (%1)").arg(code));
                                  return;
                              }
                              if (!success) {
                                  return; // progress
                              }
                              const auto owner = running(session);
                              // Stays null when the session is gone, so the test below covers a
                              // missing session and a closed store together.
                              const std::shared_ptr<store::Store> store = owner ? owner->store() : nullptr;
                              // Signed out, or signed in as someone else, since the download started: not
                              // this store's replies.
                              if (!owner || !owner->isLogined() || !store ||
                                  owner->pin().toLower() != pin.toLower()) {
                                  Log::info(QStringLiteral("自动回复到达时已退出登录,丢弃"));
                                  return;
                              }
                              if (!AutoReplyXmlParser::parse(*store, result.toByteArray())) {
                                  Log::info(QStringLiteral("自动回复文档未能完整读取"));
                              }
                          });
}

// done has to hold a function, since it is called without a test. Without an open store, or when
// the replies cannot be read, it is called with false before this method returns; otherwise the
// storage client's final report decides.
void ChatRequests::uploadReplyMsg(std::function<void(bool uploaded)> done) {
    const std::shared_ptr<store::Store> store = session_.store();
    if (!store) {
        Log::info(QStringLiteral("上传自动回复失败:未登录"));
        done(false);
        return;
    }
    // The whole document is built in memory before the upload starts, so replies edited while it
    // runs do not mix into it.
    const std::optional<QByteArray> document = AutoReplyXmlWriter::writeInData(store->main());
    if (!document) {
        // A reply that could not be read would go up switched off and empty.
        LogLevel::error(QStringLiteral("上传自动回复失败:自动回复未能读取"));
        done(false);
        return;
    }
    const QString name = replyDocumentName(session_.pin());
    // Unlike the download, the callback does not look at the session: it touches neither store nor
    // screen itself and only passes the outcome to done. Progress reports match neither branch and
    // are ignored.
    obx_.startUpLoad(session_.requestContext(), name, kFileKind, *document, ToolKits::guid(), 0,
                     [done](bool success, const QVariant&, bool failed, bool, int) {
                         if (failed) {
                             Log::info(QStringLiteral("上传自动回复失败"));
                             done(false);
                         } else if (success) {
                             done(true);
                         }
                     });
}
