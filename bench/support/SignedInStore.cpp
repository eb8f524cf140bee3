/*
 * Opens an agent's store through the current session and fills it with made-up customers,
 * conversations and colleagues. Each fill puts its rows into one write and turns a false result
 * into an exception. Rows are derived from the loop index, so equal arguments give the same pins
 * and names on every run.
 */
#include "SignedInStore.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"

#include <QDateTime>

#include <stdexcept>

std::shared_ptr<store::Store> SignedInStore::open(const QString& pin) {
    const auto opened = CurrentSession::begin(LogicManager::sharedLogicManager())->openStore(pin);
    if (!opened.store) {
        throw std::runtime_error("cannot open the store: " + opened.error.toStdString());
    }
    return opened.store;
}

void SignedInStore::fillConversations(store::Store& store, int count, const Shape& shape) {
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    const bool filled = store.write([&](store::WriteContext& w) {
        for (int i = 0; i < count; ++i) {
            UserDB user;
            user.rawPin = QStringLiteral("buyer%1").arg(i);
            user.appID = QStringLiteral("waimai");
            // The pin joins both parts, so i = 3 gives "waimaibuyer3"; a shape that changes either
            // part must set the pin too.
            user.pin = user.appID.value() + user.rawPin.value();
            user.nick = QStringLiteral("顾客%1").arg(i);
            user.presence = 1;
            LastMessageDB session;
            session.msgDate = base.addSecs(i);
            session.unReadCount = 0;
            session.isHide = false;
            session.markState = 1;
            // Runs after the defaults and before both inserts, so it can override the fields set
            // above.
            if (shape) {
                shape(i, user, session);
            }
            w.insert(user);
            session.relationUser = store::refTo(user);
            // Copied after shape ran, so a changed nick carries over, while a filterName or
            // relationUser set by shape is overwritten.
            session.filterName = user.nick;
            w.insert(session);
        }
    });
    if (!filled) {
        throw std::runtime_error("cannot store the conversations");
    }
}

void SignedInStore::fillTeam(store::Store& store, qint64 gid, const QString& name, int members) {
    const bool saved = store.write([&](store::WriteContext& w) {
        OrgGroupDB team;
        team.gid = gid;
        team.name = name;
        team.owerId = 1;
        team.level = 1;
        team.serverVersion = 3;
        team.requestedVersion = 3;
        w.insert(team);
        for (int i = 0; i < members; ++i) {
            UserDB member;
            // Pads to at least three digits: 7 gives "kefu007", 1000 gives "kefu1000".
            member.rawPin = QStringLiteral("kefu%1").arg(i, 3, 10, QLatin1Char('0'));
            member.appID = QStringLiteral("vu.ruvozi");
            member.pin = member.appID.value() + member.rawPin.value();
            member.nick = QStringLiteral("客服%1").arg(i);
            // Cycles through 0, 1, 2, so a team of three or more has every one of these values.
            member.presence = i % 3;
            member.orgGroupId = gid;
            w.insert(member);
        }
    });
    if (!saved) {
        throw std::runtime_error("cannot store the team");
    }
}
