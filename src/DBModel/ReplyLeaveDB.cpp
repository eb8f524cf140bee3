/*
 * Gives the store the switch and text of the away reply, without id.
 */
#include "DBModel/ReplyLeaveDB.h"

const store::EntityInfo<ReplyLeaveDB>& ReplyLeaveDB::info() {
    static const store::EntityInfo<ReplyLeaveDB> info(
        {
            store::field("enable", &ReplyLeaveDB::enable),
            store::field("msg", &ReplyLeaveDB::msg),
        },
        {});
    return info;
}
