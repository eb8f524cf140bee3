#include "DBModel/DBHelper.h"

#include "DBModel/BookkeepingFacade.h"
#include "DBModel/UserStore.h"
#include "platform/store/Store.h"

std::optional<UserDB> DBHelper::createMeWithPin(const QString& pin) {
    BookkeepingFacade* host = BookkeepingFacade::shared();
    auto store = UserStore::current();
    if (!host || !store) {
        return std::nullopt;
    }
    const QString mate = QStringLiteral("vu.ruvozi");
    const QString key = host->getAppPin(pin, mate);
    std::optional<UserDB> me = store->main().findFirst(&UserDB::pin, key);
    if (!me) {
        UserDB created;
        const bool saved = store->write([&](store::WriteContext& w) {
            created = w.findOrCreate(&UserDB::pin, key);
            created.appID = mate;
            created.rawPin = pin;
            created.nick = pin;
            created.orgGroupId = std::nullopt;
            w.update(created);
        });
        if (saved) {
            me = created;
        }
    }
    if (me) {
        host->setManagerObjId(me->id);
    }
    return me;
}

std::vector<MessageDB> DBHelper::getAllMessageWithUser(const store::Context& context, const UserDB& user) {
    return context.inverseMany(&MessageDB::showOwner, user.id, {store::asc(&MessageDB::msgDate)});
}
