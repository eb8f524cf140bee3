#include "IncomingMessages.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"

#include <chrono>

using store::key;

double storeIncoming(store::Store& s, int count, const std::function<IncomingPartner(int)>& partnerOf) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= count; ++i) {
        const IncomingPartner partner = partnerOf(i);
        s.write([&](store::WriteContext& w) {
            if (w.count<MessageDB>(key(&MessageDB::msgIdLL) == qint64(i) &&
                                   key(&MessageDB::showOwner, &UserDB::pin) == partner.key) > 0) {
                return;
            }
            UserDB user = w.findOrCreate(&UserDB::pin, partner.key);
            if (!user.rawPin) {
                user.rawPin = partner.pin;
                user.appID = partner.app;
                user.nick = partner.pin;
                w.update(user);
            }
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
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
