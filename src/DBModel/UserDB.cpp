#include "DBModel/UserDB.h"

#include "DBModel/MessageDB.h"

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
