#pragma once

#include "DBModel/UserDB.h"
#include "protocol/ContactBodies.h"

#include <QList>
#include <QString>

#include <optional>

// The signed-in agent and the chat on screen, as a message's bookkeeping needs them.
struct AgentView {
    QString pin;            // the agent's pin as entered at sign-in
    QString key;            // the agent's user key
    store::ObjectId id = 0; // the agent's row, read when no row holds the key
    QString shownChat;      // user key of the chat on screen; empty for none

    // The agent's own row, read through the given context.
    std::optional<UserDB> me(const store::Context& context) const;
};

// What attaching a message asks of the session once its save has committed, to
// be done in the order of the members.
struct AttachEffects {
    struct Receipt {
        qint64 mid = 0;
        QString sender; // the sender's raw pin
        QString app;
    };
    std::optional<Receipt> receipt; // the chat is on screen: tell the sender it was read
    bool alert = false;             // the new-message alert
    QList<StatusSubItem> subscribe; // presence to follow
    bool autoReply = false;         // the partner may be due an automatic reply (see CustomerReply)
};

// An automatic reply recorded as sent, for the caller to send.
struct AutoReply {
    QString text;
    UserDB to;
    int msgType = 0;
};
