/*
 * Carries out the notice centre's changes, each action in one store write. Opening a group,
 * marking all read and clearing all go through readGroup, which marks notices read, zeroes the
 * count and collects acknowledgement items; acknowledgeAfterCommit then queues those for the
 * session to send once the write is committed. The other actions change the store only and
 * acknowledge nothing.
 */
#include "presenter/notice/SystemNoticeActions.h"

#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "protocol/ReceiptBodies.h"

#include <QDateTime>
#include <QList>

namespace {

using Group = store::Ref<SystemMessageGroupDB>;

// Marks the group's unread notices read and answers their acknowledgements.
QList<MsgReadRecvAckItem> readGroup(store::WriteContext& w, store::ObjectId group) {
    // The items are collected before the update, because afterwards the notices no longer match
    // the unread condition. The group's count is set to 0 even when no notice matched.
    const store::Predicate unread = store::key(&SystemMessageDB::owerGroup) == Group(group) &&
                                    store::key(&SystemMessageDB::isRead) == false;
    QList<MsgReadRecvAckItem> items;
    for (const SystemMessageDB& notice : w.fetch<SystemMessageDB>(unread)) {
        MsgReadRecvAckItem item;
        item.mid = notice.msgIdLL.value_or(0);
        item.sender = notice.pin.value_or(QString());
        item.app = QStringLiteral("vu.ruvozi");
        items.append(item);
    }
    if (!items.isEmpty()) {
        w.updateWhere<SystemMessageDB>(unread,
                                       {store::assign(&SystemMessageDB::isRead, std::optional<bool>(true))});
    }
    w.updateWhere<SystemMessageGroupDB>(
        store::Predicate("id = ?", {store::Value(group)}),
        {store::assign(&SystemMessageGroupDB::unreadNumber, std::optional<qint64>(0))});
    return items;
}

void acknowledgeAfterCommit(Session& session, store::WriteContext& w,
                            const QList<MsgReadRecvAckItem>& items) {
    if (items.isEmpty()) {
        return;
    }
    // Sending waits for the commit, so the server is not told of reads that the store failed to
    // keep. The weak pointer lets the session end in between; nothing is sent then.
    w.afterCommit([weak = session.weak_from_this(), items] {
        if (const std::shared_ptr<Session> session = weak.lock()) {
            session->outgoing().readAllSystemMsg(items);
        }
    });
}

} // namespace

int SystemNoticeActions::openGroup(Session& session, store::Store& store, store::ObjectId group) {
    int acknowledged = 0;
    const bool saved = store.write([&](store::WriteContext& w) {
        const QList<MsgReadRecvAckItem> items = readGroup(w, group);
        acknowledged = int(items.size());
        acknowledgeAfterCommit(session, w, items);
    });
    // The number was set inside the write and means nothing if that failed, so -1 marks failure
    // and 0 means nothing was unread.
    return saved ? acknowledged : -1;
}

bool SystemNoticeActions::resetCount(store::Store& store, store::ObjectId group) {
    // Changes the count alone; the notices' read flags stay as they are. A count already at 0 is
    // not written again.
    return store.write([&](store::WriteContext& w) {
        w.updateWhere<SystemMessageGroupDB>(
            store::Predicate("id = ?", {store::Value(group)}) &&
                store::key(&SystemMessageGroupDB::unreadNumber) != qint64(0),
            {store::assign(&SystemMessageGroupDB::unreadNumber, std::optional<qint64>(0))});
    });
}

int SystemNoticeActions::markAllRead(Session& session, store::Store& store) {
    int acknowledged = 0;
    const bool saved = store.write([&](store::WriteContext& w) {
        for (const SystemMessageGroupDB& group :
             w.fetch<SystemMessageGroupDB>({}, {store::asc(&SystemMessageGroupDB::sortId)})) {
            // Groups with 3, 0 and 2 unread notices add up to 5 and queue two acknowledgement
            // calls, as an empty list is skipped.
            const QList<MsgReadRecvAckItem> items = readGroup(w, group.id);
            acknowledged += int(items.size());
            acknowledgeAfterCommit(session, w, items);
        }
    });
    return saved ? acknowledged : -1;
}

bool SystemNoticeActions::clearAll(Session& session, store::Store& store) {
    return store.write([&](store::WriteContext& w) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (SystemMessageGroupDB group : w.fetch<SystemMessageGroupDB>()) {
            // The acknowledgements are built from the stored notices, so this has to come before
            // their removal below.
            acknowledgeAfterCommit(session, w, readGroup(w, group.id));
            // Read again because readGroup has changed the stored row, which leaves the loop's
            // copy out of date.
            group = *w.get<SystemMessageGroupDB>(group.id);
            group.unreadNumber = 0;
            group.lastMsg = {};
            group.lastDate = now;
            w.update(group);
        }
        w.removeWhere<SystemMessageDB>({});
        // Groups whose isInitMessage is false go; those with it true stay, with no count and no
        // newest notice.
        w.removeWhere<SystemMessageGroupDB>(store::key(&SystemMessageGroupDB::isInitMessage) == false);
    });
}

bool SystemNoticeActions::setNotify(store::Store& store, store::ObjectId group, bool on) {
    return store.write([&](store::WriteContext& w) {
        w.updateWhere<SystemMessageGroupDB>(
            store::Predicate("id = ?", {store::Value(group)}),
            {store::assign(&SystemMessageGroupDB::playBeen, std::optional<bool>(on))});
    });
}

bool SystemNoticeActions::deleteNotices(store::Store& store, store::ObjectId group) {
    return store.write([&](store::WriteContext& w) {
        w.removeWhere<SystemMessageDB>(store::key(&SystemMessageDB::owerGroup) == Group(group));
    });
}

// 0 gives an empty text, 99 gives "99" and 100 gives "...".
QString SystemNoticeActions::badgeText(qint64 unread) {
    if (unread <= 0) {
        return {};
    }
    return unread > 99 ? QStringLiteral("...") : QString::number(unread);
}
