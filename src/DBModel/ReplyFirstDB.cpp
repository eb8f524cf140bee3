/*
 * Gives the store the switch and text of the first-message reply, without id.
 */
#include "DBModel/ReplyFirstDB.h"

const store::EntityInfo<ReplyFirstDB>& ReplyFirstDB::info() {
    static const store::EntityInfo<ReplyFirstDB> info(
        {
            store::field("enable", &ReplyFirstDB::enable),
            store::field("msg", &ReplyFirstDB::msg),
        },
        {});
    return info;
}
