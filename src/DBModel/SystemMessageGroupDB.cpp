/*
 * Maps a notice group to its stored row and collects the notices that belong to it. The group
 * holds no list of them: membership lives in each notice's owerGroup, and messages gathers the
 * rows that point back here.
 */
#include "DBModel/SystemMessageGroupDB.h"

#include "platform/store/Context.h"

#include "DBModel/SystemMessageDB.h"

const store::EntityInfo<SystemMessageGroupDB>& SystemMessageGroupDB::info() {
    static const store::EntityInfo<SystemMessageGroupDB> info(
        {
            store::field("goupType", &SystemMessageGroupDB::goupType, true),
            store::field("msgName", &SystemMessageGroupDB::msgName),
            store::field("subMsgName", &SystemMessageGroupDB::subMsgName),
            store::field("icon", &SystemMessageGroupDB::icon),
            store::field("sortId", &SystemMessageGroupDB::sortId),
            store::field("lastDate", &SystemMessageGroupDB::lastDate),
            store::field("unreadNumber", &SystemMessageGroupDB::unreadNumber),
            store::field("playBeen", &SystemMessageGroupDB::playBeen),
            store::field("isInitMessage", &SystemMessageGroupDB::isInitMessage),
            store::field("lastMsg", &SystemMessageGroupDB::lastMsg),
        },
        {
            {"SystemMessageGroupDB_goupType", {"goupType"}, true, ""},
            {"SystemMessageGroupDB_lastMsg", {"lastMsg"}, false, ""},
        },
        false);
    return info;
}

// Matches on this group's id, so the group must be stored first. The result holds the notices as
// they were read; lastMsg plays no part in it.
std::vector<SystemMessageDB> SystemMessageGroupDB::messages(const store::Context& context) const {
    return context.inverseMany(&SystemMessageDB::owerGroup, id);
}
