/*
 * Maps a system notice to its stored row and looks up the group that names it as its newest. The
 * two links run in opposite directions: owerGroup on the notice points to its group, while lastMsg
 * on the group points to one notice, so lastOwner has to search on the group's side.
 */
#include "DBModel/SystemMessageDB.h"

#include "platform/store/Context.h"

#include "DBModel/SystemMessageGroupDB.h"

const store::EntityInfo<SystemMessageDB>& SystemMessageDB::info() {
    static const store::EntityInfo<SystemMessageDB> info(
        {
            store::field("msgIdLL", &SystemMessageDB::msgIdLL),
            store::field("pin", &SystemMessageDB::pin),
            store::field("title", &SystemMessageDB::title),
            store::field("content", &SystemMessageDB::content),
            store::field("date", &SystemMessageDB::date),
            store::field("isRead", &SystemMessageDB::isRead),
            store::field("owerGroup", &SystemMessageDB::owerGroup),
        },
        {
            {"SystemMessageDB_number", {"msgIdLL", "pin"}, true, ""},
            {"SystemMessageDB_group", {"owerGroup", "isRead"}, false, ""},
            // A group's newest page, in the order the notice detail shows it, without sorting the whole
            // group.
            {"SystemMessageDB_page", {"owerGroup", "date", "msgIdLL"}, false, ""},
        },
        true);
    return info;
}

// Empty for a notice that no group names in lastMsg, even when its owerGroup is set.
std::optional<SystemMessageGroupDB> SystemMessageDB::lastOwner(const store::Context& context) const {
    return context.inverseOne(&SystemMessageGroupDB::lastMsg, id);
}
