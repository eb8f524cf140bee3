/*
 * Finds or creates the agent's own row and lists a partner's chat rows through the store's
 * relations.
 */
#include "DBModel/DBHelper.h"

#include "platform/store/Store.h"

std::optional<UserDB> DBHelper::createMeWithPin(store::Store& store, const QString& pin, const QString& key) {
    std::optional<UserDB> me = store.main().findFirst(&UserDB::pin, key);
    if (!me) {
        // Filled inside the write but handed out only once the save succeeded, so a failed save
        // returns nothing rather than an unsaved row.
        UserDB created;
        const bool saved = store.write([&](store::WriteContext& w) {
            created = w.findOrCreate(&UserDB::pin, key);
            created.appID = QStringLiteral("vu.ruvozi");
            created.rawPin = pin;
            created.nick = pin;
            created.orgGroupId = std::nullopt;
            w.update(created);
        });
        if (saved) {
            me = created;
        }
    }
    return me;
}

std::vector<MessageDB> DBHelper::getAllMessageWithUser(const store::Context& context, const UserDB& user) {
    return context.inverseMany(&MessageDB::showOwner, user.id, {store::asc(&MessageDB::msgDate)});
}
