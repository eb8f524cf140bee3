/*
 * Describes the organisation tree's groups to the store. The tree is kept as plain numbers: owerId
 * holds the parent's gid, not a store reference, so both columns have an entry in the second list.
 */
#include "DBModel/OrgGroupDB.h"

const store::EntityInfo<OrgGroupDB>& OrgGroupDB::info() {
    static const store::EntityInfo<OrgGroupDB> info(
        {
            store::field("gid", &OrgGroupDB::gid, true),
            store::field("name", &OrgGroupDB::name),
            store::field("type", &OrgGroupDB::type),
            store::field("level", &OrgGroupDB::level),
            store::field("owerId", &OrgGroupDB::owerId),
            store::field("serverVersion", &OrgGroupDB::serverVersion),
            store::field("requestedVersion", &OrgGroupDB::requestedVersion),
        },
        {
            {"OrgGroupDB_gid", {"gid"}, true, ""},
            {"OrgGroupDB_owerId", {"owerId"}, false, ""},
        },
        false);
    return info;
}
