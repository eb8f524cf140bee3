#pragma once

#include "protocol/MessageModelDispatcher.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <functional>

class ObxManager;
class Session;
class UserDB;
namespace store {
class WriteContext;
} // namespace store

// The requests around the chat that are not chat messages: the steps after
// sign-in (plugins, organisation tree, filter words, notice types, the
// automatic replies' document), the blacklist, notices, recommended goods,
// own profile, transfers, quick replies and the shop record. Reply blocks run
// on the main thread with the reply, or with nothing after the protocol's
// time-out. One per session: what comes back is stored in its session's store,
// and nothing is once the session ended.
class ChatRequests {
public:
    using Block = MessageModelDispatcher::ReplyBlock;

    ChatRequests(Session& session, ObxManager& obx) : session_(session), obx_(obx) {}
    ChatRequests(const ChatRequests&) = delete;
    ChatRequests& operator=(const ChatRequests&) = delete;

    // ---- After sign-in ----

    void getPlugin(std::function<void()> finish);
    void SendOrg();
    void getFilter();
    void dealNewVersonSysMsgType(const QJsonValue& data, const QString& dataVersion);
    void receiveReplyMsg();
    void uploadReplyMsg(std::function<void(bool uploaded)> done);
    static QString replyDocumentName(const QString& pin);
    void receiveBlackList(const QJsonArray& list);

    // ---- Plugins ----

    // Merges the plugin list reply ("data") into the store, keeping the agent's
    // shown flags and order for plugins whose id, position and category are
    // unchanged. An empty list changes nothing. Announces pluginsChanged after a
    // merge that changed the store.
    void dealPlugin(const QJsonValue& reply);
    // The server's list as a table from id to object; a later duplicate wins.
    static QMap<qint64, QJsonObject> pluginTable(const QJsonArray& list);

    // ---- Notices ----

    // Asks for the old notice list ("get_notice_type").
    void GetNoticeMessage(Block block);
    // Makes sure the group of notice type 0 exists, without storing a notice.
    void createOneMessage();
    // Writes a colleague's reception load "[status/max]" on its user row.
    void updateReviceCount(const QJsonObject& dic);

    // ---- Blacklist and goods ----

    void GetAllBlackList(Block block);
    void addBlackUser(const UserDB& user, Block block);
    // Replaces the stored recommended goods by the list's objects.
    void receiveRecommandationGoods(const QJsonArray& list);
    // 15 s later, fetches the shop's recommended goods and stores them; a failure changes nothing.
    void getRecommandPrd();

    // ---- Own profile ----

    // Uploads the picture (JPEG, quality 0.6) and sets it as the agent's avatar;
    // "上传头像失败" when the upload fails. `failed` runs (main thread) when the
    // avatar did not change, so that the screen can show the old one again. Main thread.
    void updateSelfAvatar(const QImage& image, std::function<void()> failed = {});
    // Sets the avatar on the server and, once the server acknowledges it, on
    // the agent's row and remembered account; toasts the outcome; `failed` as above.
    void setSelfAvatar(const QString& url, std::function<void()> failed = {});
    void setUserAvatar(const QString& url, Block block);
    void setUserNick(const QString& nick, Block block);
    void setUserSign(const QString& sign, Block block);

    // ---- Transfers ----

    void chatTranserMate(const QString& customer, const QString& cappId, const QString& toWaiter,
                         const QString& reason, Block block);
    void chatTranserGroup(const QString& customer, const QString& cappId, qint64 groupId,
                          const QString& reason, Block block);
    // Hands the customer to a colleague through a "transfer_user" message.
    void sendTransferUser(const UserDB& user, const UserDB& to, const QString& reason);

    // ---- Quick replies ----

    // What a quick-reply download came to.
    enum QuickReplyResult { QuickReplyStored = 0, QuickReplyFailed = 1, QuickReplyNone = 2 };

    // Downloads every quick-reply group with its phrases and puts them in
    // place of the stored ones, under the busy indicator "下载中". done runs
    // once on the main thread with the result: stored; failed (the request
    // failed or the store refused, nothing local changed); or the server
    // listed no group (the stored groups are gone). Main thread.
    void getQuickReply(std::function<void(int result)> done);
    // The download's reply ("body" -> "groups") stored in place of every stored
    // group and phrase, in one transaction; answers the result as above.
    int storeQuickReplies(const QJsonValue& reply);

    // ---- Shop ----

    // Updates the shop record: the name and id when not empty, type and level when not 0.
    void updateCurrrentShop(const QString& shopName, const QString& shopId, qint64 type, qint64 level);

    // An address from the server as stored: kept only when it is http or https, else "".
    static QString webAddress(const QString& url);

private:
    Session& session_;
    ObxManager& obx_;
};
