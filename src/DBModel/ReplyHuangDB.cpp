/*
 * Gives the store the switch and text of the hung-up reply, without id.
 */
#include "DBModel/ReplyHuangDB.h"

const store::EntityInfo<ReplyHuangDB>& ReplyHuangDB::info() {
    static const store::EntityInfo<ReplyHuangDB> info(
        {
            store::field("enable", &ReplyHuangDB::enable),
            store::field("msg", &ReplyHuangDB::msg),
        },
        {});
    return info;
}
