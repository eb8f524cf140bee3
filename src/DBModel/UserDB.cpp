/*
 * Maps a chat partner to its stored row, files chat rows into the partner's conversation and picks
 * the automatic reply that is due. addLastMessage works inside the caller's save: it settles read
 * or unread, moves the session and reports in AttachEffects what is to follow. Its autoReply flag
 * only says that a reply may be due; CustomerReply makes the choice in a save of its own, from the
 * row as stored by then. Name and mark are mirrored on the session, so rename and setUserMarkState
 * carry changes over to it.
 */
#include "DBModel/UserDB.h"

#include "DBModel/AgentView.h"
#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/store/Context.h"
#include "platform/store/Store.h"

namespace {

const QString kMateAppId = QStringLiteral("vu.ruvozi");
// No automatic reply within this time of the previous one to the same customer.
constexpr qint64 kReplyPauseMs = 300 * 1000;

// An unset switch counts as off, and a switch that is on with an empty text counts as off too, so
// no empty reply goes out.
bool says(const std::optional<bool>& enable, const std::optional<QString>& msg) {
    return enable.value_or(false) && !msg.value_or(QString()).isEmpty();
}

// Whether some automatic reply is switched on with a text.
bool anyReplyOn(const store::Context& context) {
    const auto first = context.first<ReplyFirstDB>();
    const auto leave = context.first<ReplyLeaveDB>();
    const auto huang = context.first<ReplyHuangDB>();
    return (first && says(first->enable, first->msg)) || (leave && says(leave->enable, leave->msg)) ||
           (huang && says(huang->enable, huang->msg));
}

} // namespace

const store::EntityInfo<UserDB>& UserDB::info() {
    static const store::EntityInfo<UserDB> info(
        {
            store::field("pin", &UserDB::pin, true),
            store::field("rawPin", &UserDB::rawPin),
            store::field("appID", &UserDB::appID),
            store::field("nick", &UserDB::nick),
            store::field("headImg", &UserDB::headImg),
            store::field("sign", &UserDB::sign),
            store::field("sex", &UserDB::sex),
            store::field("grade", &UserDB::grade),
            store::field("province", &UserDB::province),
            store::field("country", &UserDB::country),
            store::field("presence", &UserDB::presence),
            store::field("pcOnline", &UserDB::pcOnline),
            store::field("ct", &UserDB::ct),
            store::field("orgGroupId", &UserDB::orgGroupId),
            store::field("gID", &UserDB::gID),
            store::field("mateType", &UserDB::mateType),
            store::field("isBlack", &UserDB::isBlack),
            store::field("isSearch", &UserDB::isSearch),
            store::field("markState", &UserDB::markState),
            store::field("lastReadMsgIDLL", &UserDB::lastReadMsgIDLL),
            store::field("replyDate", &UserDB::replyDate),
            store::field("maxHandle", &UserDB::maxHandle),
            store::field("lastMessage", &UserDB::lastMessage),
        },
        {
            {"UserDB_pin", {"pin"}, true, ""},
            {"UserDB_orgGroupId", {"orgGroupId"}, false, ""},
            {"UserDB_lastMessage", {"lastMessage"}, false, ""},
            {"UserDB_isBlack", {"isBlack"}, false, ""},
        },
        false);
    return info;
}

std::optional<LastMessageDB> UserDB::lastMessageRecord(const store::Context& context) const {
    return context.inverseOne(&LastMessageDB::relationUser, id);
}

// These three look-ups read the same table through different links. A line the agent wrote to a
// customer is found by the customer's messages, through showOwner, but not by the customer's
// messageSender.
std::vector<MessageDB> UserDB::messages(const store::Context& context) const {
    return context.inverseMany(&MessageDB::showOwner, id);
}

std::vector<MessageDB> UserDB::messageSender(const store::Context& context) const {
    return context.inverseMany(&MessageDB::sender, id);
}

std::vector<MessageDB> UserDB::messageRecer(const store::Context& context) const {
    return context.inverseMany(&MessageDB::toUser, id);
}

// A user without an application id counts as a customer, not as a colleague.
bool UserDB::isMate() const {
    return appID.value_or(QString()) == kMateAppId;
}

std::optional<AttachEffects> UserDB::addLastMessage(store::WriteContext& w, MessageDB& m,
                                                    const AgentView& agent, bool isGetRemote, bool isLeave) {
    // An id of 0 marks a row not stored yet. The insert has to come first, because msgArrival and
    // lastMessage below refer to the row by its id.
    if (m.id == 0 && !w.insert(m)) {
        return std::nullopt; // already stored
    }
    AttachEffects effects;
    auto session = lastMessageRecord(w);
    if (!session) {
        LastMessageDB fresh;
        fresh.relationUser = store::refTo(*this);
        fresh.unReadCount = 0;
        fresh.markState = 0;
        w.insert(fresh);
        // Copied only after the insert, so that the session carries its row id into the update
        // further down.
        session = fresh;
        w.set(*this, &UserDB::markState, std::optional<qint64>(0));
    }

    // A row without a server number counts as 0, which is below any positive last-read number and
    // so is taken as read.
    const qint64 mid = m.msgIdLL.value_or(0);
    // An incoming message's sender is mostly this partner: no look-up for it.
    const std::optional<UserDB> sender =
        id != 0 && m.sender.id == id ? std::optional<UserDB>(*this) : w.get(m.sender);
    // The comparison includes equality: with 100 as the last-read number, 100 still counts as new
    // and 99 does not. When nothing was read yet, every row is new.
    const bool newerThanRead = !lastReadMsgIDLL || mid >= *lastReadMsgIDLL;
    // Pins name the same agent whatever their letter case (user keys lower-case them).
    const bool own =
        sender && sender->rawPin.value_or(QString()).compare(agent.pin, Qt::CaseInsensitive) == 0;
    // The check for an empty shownChat matters for a user without a pin: both sides would then be
    // empty texts and the chat would pass for the one on screen.
    const bool open = !agent.shownChat.isEmpty() && pin.value_or(QString()) == agent.shownChat;
    // One line per stored message: for debugging only, and built only when kept.
    if (LogLevel::enabled(LogLevel::Debug)) {
        LogLevel::debug(
            QStringLiteral("消息发送者pin:%1  消息mid:%2 已读mid:%3 是否大于:%4 漫游消息:%5")
                .arg(sender ? sender->pin.value_or(QString()) : QString())
                .arg(mid)
                .arg(lastReadMsgIDLL ? QString::number(*lastReadMsgIDLL) : QStringLiteral("(null)"))
                .arg(int(newerThanRead))
                .arg(int(isGetRemote)));
    }

    if (open) {
        m.readed = true;
    }
    // The agent's own lines, fetched history and rows older than the last-read number neither
    // raise the unread count nor alert.
    if (own || isGetRemote || !newerThanRead) {
        m.readed = true;
        LogLevel::debug(QStringLiteral("消息不做+1"));
    } else {
        if (open) {
            LogLevel::debug(QStringLiteral("当前页面打开，此消息不+1"));
            m.readed = true;
            // A receipt is asked for only here, where a new line from someone else arrives in the
            // chat on screen.
            effects.receipt =
                AttachEffects::Receipt{mid, sender ? sender->rawPin.value_or(QString()) : QString(),
                                       sender ? sender->appID.value_or(QString()) : QString()};
        } else {
            m.readed = false;
            session->unReadCount = session->unReadCount.value_or(0) + 1;
        }
        // Set for the chat on screen as well as for a closed one; only the unread count tells them
        // apart.
        effects.alert = true;
    }

    // A transfer row leaves the session's place, date and last message alone, though it may have
    // been counted as unread above.
    if (m.isTransferMsg.value_or(0) == 0) {
        // Counted rather than read: only the last message's server number matters here.
        const bool newerThanLast =
            !lastMessage || w.count<MessageDB>(store::Predicate("id = ?", {store::Value(lastMessage.id)}) &&
                                               store::key(&MessageDB::msgIdLL) > mid) == 0;
        // A late row must not displace a newer last message: with 120 as the last, 118 finds one
        // higher number and stays out, while 120 or 121 moves the session. A row without a number
        // moves it regardless.
        if (mid == 0 || newerThanLast) {
            session->isHide = false;
            session->msgDate = m.msgDate;
            session->msgArrival = m.id;
            session->filterName = LastMessageDB::searchKey(nick.value_or(QString()));
            w.set(*this, &UserDB::lastMessage, store::refTo(m));
            // Flips between 0 and 1, so the stored value differs after each move.
            session->needFlashUI = session->needFlashUI.value_or(0) == 0 ? 1 : 0;
            StatusSubItem item;
            item.uid = rawPin.value_or(QString());
            item.app = appID.value_or(QString());
            effects.subscribe.append(item);
        }
    }
    // Writes the unread count and the move together; it stays outside the branches above because
    // either can change alone.
    w.update(*session);

    m.msgReady = true;
    m.showOwner = store::refTo(*this);
    m.showMsg = true;
    w.update(m);

    // Most agents switch no automatic reply on: asking here spares each incoming message a save of its
    // own, and asking it first spares it the look-up of the agent's row.
    if (!isMate() && newerThanRead && !isLeave && !isGetRemote && anyReplyOn(w)) {
        const std::optional<UserDB> me = agent.me(w);
        const QString senderKey = sender ? sender->pin.value_or(QString()) : QString();
        // The agent's own line calls for no reply. When the agent's row is not found, the sender
        // cannot be matched to it and the flag is set.
        effects.autoReply = !me || senderKey != me->pin.value_or(QString());
    }
    return effects;
}

std::optional<AutoReply> UserDB::CustomerReply(store::Store& store, const UserDB& customer,
                                               const AgentView& agent) {
    std::optional<AutoReply> sent;
    const bool saved = store.write([&](store::WriteContext& w) {
        // The row is read again inside the save, so the pause is measured from the stored
        // replyDate and not from the caller's copy, which may be older.
        auto user = w.findFirst(&UserDB::pin, customer.pin.value_or(QString()));
        if (!user) {
            return;
        }
        const QDateTime now = Clock::instance().now();
        // After a reply at 10:00:00, one at 10:04:59 is held back and one at 10:05:00 may go. The
        // pause also outranks the new day: after 23:58, nothing goes out at 00:01.
        if (user->replyDate && user->replyDate->msecsTo(now) < kReplyPauseMs) {
            return;
        }
        // The first reply of the day follows the device's calendar day.
        const bool newDay =
            !user->replyDate || user->replyDate->toLocalTime().date() != now.toLocalTime().date();
        // Notes the time and the text together, and answers false without touching either when the
        // reply is switched off.
        auto reply = [&](const std::optional<bool>& enable, const std::optional<QString>& msg, int msgType) {
            if (!says(enable, msg)) {
                return false;
            }
            w.set(*user, &UserDB::replyDate, std::optional<QDateTime>(now));
            sent = AutoReply{*msg, *user, msgType};
            return true;
        };
        // When the day's first reply is off or has no text, control falls through to the replies
        // chosen by presence.
        if (newDay) {
            const auto first = w.first<ReplyFirstDB>();
            if (first && reply(first->enable, first->msg, 2)) {
                return;
            }
        }
        const std::optional<UserDB> me = agent.me(w);
        const qint64 presence = me ? me->presence.value_or(0) : 0;
        // The agent's presence picks the text: 6 takes the leave reply, 3 the huang reply, and any
        // other code none. An agent whose row is missing counts as 0.
        if (presence == 6) {
            const auto leave = w.first<ReplyLeaveDB>();
            if (leave) {
                reply(leave->enable, leave->msg, 3);
            }
        } else if (presence == 3) {
            const auto huang = w.first<ReplyHuangDB>();
            if (huang) {
                reply(huang->enable, huang->msg, 3);
            }
        }
    });
    // A reply sent without its replyDate on record could be repeated within the pause, so the text
    // chosen above is dropped.
    if (!saved) {
        Log::info(QStringLiteral("error: automatic reply to %1 not saved, not sent")
                      .arg(customer.pin.value_or(QString())));
        return std::nullopt;
    }
    return sent;
}

void UserDB::setUserMarkState(store::WriteContext& w, int mark) {
    w.set(*this, &UserDB::markState, std::optional<qint64>(mark));
    // A user without a session keeps the mark on his own row alone.
    if (auto session = lastMessageRecord(w)) {
        w.set(*session, &LastMessageDB::markState, std::optional<qint64>(mark));
    }
}

void UserDB::rename(store::WriteContext& w, const QString& name) {
    if (nick == name) {
        return;
    }
    nick = name;
    // A user not stored yet has no id for a session to point to, so only the name in memory
    // changes.
    if (id == 0) {
        return;
    }
    if (auto session = lastMessageRecord(w)) {
        w.set(*session, &LastMessageDB::filterName, std::optional<QString>(LastMessageDB::searchKey(name)));
    }
}
