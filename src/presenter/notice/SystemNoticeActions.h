#pragma once

#include "platform/store/Entity.h"

#include <QString>

#include <memory>

class Session;
namespace store {
class Store;
}

// What the agent does with the system notices, each one transaction of the
// agent's store saved at once. The notices that become read are acknowledged
// to the server by the session given, after the save, in one "msg_read_ack" per
// group.
class SystemNoticeActions {
public:
    // The group's count goes to 0 and its unread notices become read;
    // answers how many notices were acknowledged, or -1 when the save failed.
    [[nodiscard]] static int openGroup(Session& session, store::Store& store, store::ObjectId group);
    // The group's count goes to 0 again; its notices stay unread until it is opened next.
    [[nodiscard]] static bool resetCount(store::Store& store, store::ObjectId group);
    // openGroup for every group; answers the notices acknowledged, or -1.
    [[nodiscard]] static int markAllRead(Session& session, store::Store& store);
    // Acknowledges what is unread, deletes every notice and every group but
    // the initial one, which is left without count and last notice.
    [[nodiscard]] static bool clearAll(Session& session, store::Store& store);
    [[nodiscard]] static bool setNotify(store::Store& store, store::ObjectId group, bool on);
    // Deletes the group's notices; the group row stays as it is.
    [[nodiscard]] static bool deleteNotices(store::Store& store, store::ObjectId group);

    // The notice tab's badge for the sum of the groups' counts: "" for none, "..." above 99.
    static QString badgeText(qint64 unread);
};
