#include "DBModel/LastMessageDB.h"

#include "DBModel/UserDB.h"

const store::EntityInfo<LastMessageDB>& LastMessageDB::info() {
    static const store::EntityInfo<LastMessageDB> info(
        {
            store::field("relationUser", &LastMessageDB::relationUser, true),
            store::field("msgDate", &LastMessageDB::msgDate),
            store::field("unReadCount", &LastMessageDB::unReadCount),
            store::field("markState", &LastMessageDB::markState),
            store::field("isHide", &LastMessageDB::isHide),
            store::field("isDraft", &LastMessageDB::isDraft),
            store::field("draftContent", &LastMessageDB::draftContent),
            store::field("filterName", &LastMessageDB::filterName),
            store::field("needFlashUI", &LastMessageDB::needFlashUI),
        },
        {
            {"LastMessageDB_relationUser", {"relationUser"}, true, ""},
            {"LastMessageDB_list", {"isHide", "msgDate"}, false, ""},
        },
        false);
    return info;
}
