#include "LogicManager/SystemMessageDBExpand.h"

#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/Session.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

#include <atomic>

namespace {

// Sort positions of the groups made for non-zero notice types, in order of creation in this process.
std::atomic<qint64> sortIdCounter{1};

SystemMessageGroupDB newGroup(qint64 groupType, const QDateTime& date, bool isInitMessage, qint64 sortId) {
    SystemMessageGroupDB group;
    group.goupType = groupType;
    group.unreadNumber = 0;
    group.lastDate = date;
    group.isInitMessage = isInitMessage;
    group.playBeen = true;
    group.sortId = sortId;
    return group;
}

std::optional<SystemMessageGroupDB> findGroup(const store::Context& context, qint64 groupType) {
    return context.findFirst(&SystemMessageGroupDB::goupType, groupType);
}

bool addGroupOnly(Session& session, const QDateTime& date, qint64 groupType) {
    auto store = session.store();
    if (!store) {
        return false;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        if (auto group = findGroup(w, groupType)) {
            w.set(*group, &SystemMessageGroupDB::isInitMessage, std::optional<bool>(true));
            return;
        }
        auto group = newGroup(groupType, date, true, 0);
        w.insert(group);
    });
    if (!saved) {
        Log::info(QStringLiteral("error: notice group %1 not saved").arg(groupType));
    }
    return false;
}

} // namespace

bool SystemMessageDBExpand::addSysMessage(Session& session, const QString& title, const QString& content,
                                          const QDateTime& date, qint64 groupType, bool isInitMessage,
                                          qint64 messageId, const QString& withPin) {
    if (isInitMessage) {
        return addGroupOnly(session, date, groupType);
    }
    auto store = session.store();
    if (!store) {
        session.droppedWithoutStore(QStringLiteral("notices"));
        return false;
    }
    bool stored = false;
    bool playBeen = false;
    const bool committed = store->write([&](store::WriteContext& w) {
        const auto same = store::key(&SystemMessageDB::msgIdLL) == messageId &&
                          store::key(&SystemMessageDB::pin) == withPin;
        if (w.count<SystemMessageDB>(same) > 0) {
            return;
        }
        SystemMessageDB notice;
        notice.title = title;
        notice.date = date;
        notice.content = content;
        notice.pin = withPin;
        notice.msgIdLL = messageId;
        notice.isRead = false;
        if (!w.insert(notice)) {
            return; // the unique index already holds it
        }
        auto group = findGroup(w, groupType);
        if (!group) {
            group = newGroup(groupType, date, false, groupType == 0 ? 0 : sortIdCounter.fetch_add(1));
            w.insert(*group);
        }
        w.set(notice, &SystemMessageDB::owerGroup, store::Ref<SystemMessageGroupDB>(group->id));
        group->lastMsg = store::Ref<SystemMessageDB>(notice.id);
        group->unreadNumber = group->unreadNumber.value_or(0) + 1;
        group->lastDate = date;
        w.update(*group);
        stored = true;
        playBeen = group->playBeen.value_or(false);
    });
    if (!committed || !stored) {
        return false;
    }
    session.incoming().sendMsgReceiveAck(messageId, withPin, IncomingChat::noticeAckApp());
    return playBeen;
}

void SystemMessageGroupDBExpand::addHttpSysMessage(Session& session, const QString&, const QString&,
                                                   const QDateTime& date, qint64 groupType, qint64 sortId) {
    auto store = session.store();
    if (!store) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        if (auto group = findGroup(w, groupType)) {
            w.set(*group, &SystemMessageGroupDB::isInitMessage, std::optional<bool>(true));
            return;
        }
        auto group = newGroup(groupType, date, true, groupType == 0 ? 0 : (sortId == 0 ? 1 : sortId));
        w.insert(group);
    });
    if (!saved) {
        Log::info(QStringLiteral("error: notice group %1 not saved").arg(groupType));
    }
}
