#include "IncomingMessages.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"

#include <chrono>
#include <stdexcept>

using store::key;

namespace {

UserDB partnerRow(store::WriteContext& w, const IncomingPartner& partner) {
    UserDB user = w.findOrCreate(&UserDB::pin, partner.key);
    if (!user.rawPin) {
        user.rawPin = partner.pin;
        user.appID = partner.app;
        user.nick = partner.pin;
        w.update(user);
    }
    return user;
}

} // namespace

double storeIncoming(store::Store& s, int count, const std::function<IncomingPartner(int)>& partnerOf,
                     int first) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = first; i < first + count; ++i) {
        const IncomingPartner partner = partnerOf(i);
        const bool saved = s.write([&](store::WriteContext& w) {
            if (w.first<MessageDB>(MessageDB::incoming(partner.key, i))) {
                return;
            }
            UserDB user = partnerRow(w, partner);
            MessageDB m;
            m.msgIdLL = i;
            m.msgTmpId = QStringLiteral("tmp-%1").arg(i);
            m.msgContent = QStringLiteral("message number %1").arg(i);
            m.msgDate = store::dateFromStore(kIncomingBaseMs + i);
            m.readed = false;
            m.showMsg = true;
            m.msgReady = true;
            m.sender = store::refTo(user);
            m.showOwner = store::refTo(user);
            if (!w.insert(m)) {
                return;
            }
            LastMessageDB session = w.findOrCreate(&LastMessageDB::relationUser, store::refTo(user));
            session.unReadCount = session.unReadCount.value_or(0) + 1;
            session.msgDate = m.msgDate;
            session.filterName = *user.nick + QStringLiteral("kh");
            session.isHide = false;
            w.update(session);
            w.set(user, &UserDB::lastMessage, store::refTo(m));
        });
        if (!saved) {
            throw std::runtime_error("an incoming message was not saved");
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fillHistory(store::Store& s, const IncomingPartner& partner, int rows) {
    const bool saved = s.write([&](store::WriteContext& w) {
        const UserDB user = partnerRow(w, partner);
        for (int i = 0; i < rows; ++i) {
            MessageDB m;
            m.msgIdLL = i % 10 == 9 ? 0 : 1'000'000 + i;
            m.subMsgId = i % 10 == 4 ? std::optional<qint64>(1) : std::nullopt;
            m.msgTmpId = QStringLiteral("history-%1").arg(i);
            m.msgContent = QStringLiteral("earlier message %1").arg(i);
            m.msgDate = store::dateFromStore(kIncomingBaseMs - qint64(rows - i) * 1000);
            m.readed = true;
            m.showMsg = true;
            m.msgReady = true;
            m.sender = store::refTo(user);
            m.showOwner = store::refTo(user);
            w.insert(m);
        }
    });
    if (!saved) {
        throw std::runtime_error("the history was not saved");
    }
}
