#pragma once

#include "DBModel/UserDB.h"
#include "protocol/ContactBodies.h"

#include <QList>
#include <QString>

#include <optional>

namespace store {
class Context;
} // namespace store

// What the conversation bookkeeping of the store needs from the session and
// chat logic above it. The application installs one implementation at start.
// Calls that send or ring are made only after the store's save has committed.
class BookkeepingFacade {
public:
    virtual ~BookkeepingFacade() = default;

    // The signed-in agent's pin as entered at sign-in.
    virtual QString currentPin() const = 0;
    // The user key of the chat on screen; empty for none.
    virtual QString currentChatPin() const = 0;
    // The user key: the application id ("vu.ruvozi" when empty) followed by the lower-cased pin.
    virtual QString getAppPin(const QString& pin, const QString& app) const = 0;
    // The agent's own row, read through the given context.
    virtual std::optional<UserDB> getCurrentLoginUserInContext(const store::Context& context) = 0;
    // Subscribes to the presence of users not yet subscribed in this session.
    virtual void status_subSomeBody(const QList<StatusSubItem>& items) = 0;
    virtual void setManagerObjId(store::ObjectId id) = 0;
    // Sends a read receipt up to the server number.
    virtual void readMsg(qint64 mid, const QString& sender, const QString& app) = 0;
    // The new-message alert.
    virtual void playReceiveMsgBeen() = 0;
    // Sends a text to the user as an automatic reply of the given kind.
    virtual void sendMsgToUser(const QString& text, const UserDB& to, int msgType) = 0;

    // The installed implementation, or null before the application installed one.
    static BookkeepingFacade* shared();
    static void setShared(BookkeepingFacade* facade);
};
