#pragma once

#include "platform/store/Entity.h"

#include <QDateTime>
#include <QString>

#include <optional>

class LastMessageDB;
namespace store {
class Context;
}

// What one row of the conversation list shows, read once from the
// conversation, its partner and the partner's last message, and handed to
// the row as a value: the row keeps no store objects and reads nothing.
struct ConversationRow {
    store::ObjectId id = 0;            // the conversation
    store::ObjectId partnerId = 0;     // 0 without a partner
    store::ObjectId lastMessageId = 0; // the partner's last message; 0 when none
    QString partnerKey;                // the partner's key (application id and pin)
    QString rawPin;
    QString appID;
    QString nick;
    QString headImg;
    // The partner's presence code; 7 when the conversation has no partner.
    qint64 presence = 7;
    qint64 partnerMark = 0; // the partner's local mark
    bool isMate = false;
    qint64 unreadCount = 0;
    std::optional<QDateTime> msgDate;
    QString filterName; // the search key of the conversation
    // 0 plain, 1 sending, 2 failed, 3 draft.
    qint64 descFlag = 0;
    // The summary: the first line of the last message or draft, bounded, as
    // plain text or as rich text (HTML) with faces drawn.
    QString summary;
    bool summaryIsRich = false;

    bool hasPartner() const { return partnerId != 0; }

    // The row of a conversation as the store holds it now.
    static ConversationRow read(const LastMessageDB& conversation, const store::Context& context);

    friend bool operator==(const ConversationRow&, const ConversationRow&) = default;
};
