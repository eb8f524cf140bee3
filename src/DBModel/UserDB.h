#pragma once

#include "platform/store/Entity.h"

class LastMessageDB;
class MessageDB;
struct AgentView;
struct AttachEffects;
struct AutoReply;

namespace store {
class Context;
class Store;
class WriteContext;
} // namespace store

// One customer or colleague of the agent, keyed by `pin`: the application id
// followed directly by the lower-cased pin.
class UserDB {
public:
    static constexpr const char* entityName = "UserDB";
    static const store::EntityInfo<UserDB>& info();

    store::ObjectId id = 0;
    std::optional<QString> pin;     // key: application id + lower-cased pin
    std::optional<QString> rawPin;  // the pin as the server sends it
    std::optional<QString> appID;   // application id; "vu.ruvozi" for colleagues
    std::optional<QString> nick;    // display name; the pin when none is known
    std::optional<QString> headImg; // avatar address
    std::optional<QString> sign;    // signature line
    std::optional<qint64> sex;
    std::optional<qint64> grade;
    std::optional<qint64> province;
    std::optional<qint64> country;
    std::optional<qint64> presence;   // presence code
    std::optional<qint64> pcOnline;   // 1 when the last presence came from a "pc" client
    std::optional<QString> ct;        // client type
    std::optional<qint64> orgGroupId; // organisation group of a colleague
    std::optional<qint64> gID;
    std::optional<qint64> mateType;
    std::optional<bool> isBlack;     // on the agent's blacklist
    std::optional<bool> isSearch;    // found by a remote contact search
    std::optional<qint64> markState; // customer mark
    std::optional<qint64>
        lastReadMsgIDLL;                // server number of the newest message of this partner the agent read
    std::optional<QDateTime> replyDate; // when an automatic reply was last sent to this customer
    std::optional<QString> maxHandle;   // reception load "[%ld/%ld]"
    store::Ref<MessageDB> lastMessage; // last message of the conversation; inverse MessageDB::userLastMessage

    // The session row (inverse of LastMessageDB::relationUser).
    std::optional<LastMessageDB> lastMessageRecord(const store::Context& context) const;
    // Rows shown in this user's chat, rows sent by this user, rows received by this user.
    std::vector<MessageDB> messages(const store::Context& context) const;
    std::vector<MessageDB> messageSender(const store::Context& context) const;
    std::vector<MessageDB> messageRecer(const store::Context& context) const;

    // A colleague: the application id is "vu.ruvozi".
    bool isMate() const;

    // Attaches a chat row, incoming or own, to this partner's conversation as
    // the agent sees it: creates the session, counts the row unread or reads it
    // at once when its chat is on screen, and moves the session. Stores the row
    // when it is new; answers nothing when the store already holds it as a
    // duplicate. The answer says what the caller is to do once the save has
    // committed, never before: the store itself calls nothing. The user is
    // updated in memory as in the store. (AgentView and its companions are in
    // DBModel/AgentView.h.)
    std::optional<AttachEffects> addLastMessage(store::WriteContext& context, MessageDB& message,
                                                const AgentView& agent, bool isGetRemote, bool isLeave);
    // Records the automatic reply that applies to the customer now, in a save
    // of its own, and answers it for the caller to send; nothing when none
    // applies or the save failed. Call it outside any save.
    static std::optional<AutoReply> CustomerReply(store::Store& store, const UserDB& customer,
                                                  const AgentView& agent);
    // Gives the user a new name, in memory; the caller saves his row. A stored user's conversation takes
    // the search key of the name in the same save, so that the conversation list's search finds him by
    // it at once, not only after his next line.
    void rename(store::WriteContext& context, const QString& name);
    // Sets the mark on the user and on its session.
    void setUserMarkState(store::WriteContext& context, int mark);
};
