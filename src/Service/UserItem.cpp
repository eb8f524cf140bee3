/*
 * Flattens a stored user into a plain value in which a missing column reads as an empty string or
 * 0.
 */
#include "Service/UserItem.h"

#include "DBModel/UserDB.h"

UserItem UserItem::userWithUserDb(const UserDB& user) {
    UserItem item;
    item.pin = user.rawPin.value_or(QString());
    item.nickname = user.nick.value_or(QString());
    item.groupId = user.orgGroupId.value_or(0);
    item.avatar = user.headImg.value_or(QString());
    item.presence = user.presence.value_or(0);
    item.appId = user.appID.value_or(QString());
    return item;
}
