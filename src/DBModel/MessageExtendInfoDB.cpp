/*
 * Tells the store how a card record is laid out, pairing each stored field name with the member
 * that holds it. The link to the owning message, owerMsg, also has its own entry in the second
 * list.
 */
#include "DBModel/MessageExtendInfoDB.h"

#include "DBModel/MessageDB.h"

const store::EntityInfo<MessageExtendInfoDB>& MessageExtendInfoDB::info() {
    // Built on the first call only; later calls get a reference to this same object.
    static const store::EntityInfo<MessageExtendInfoDB> info(
        {
            store::field("owerMsg", &MessageExtendInfoDB::owerMsg, true),
            store::field("isChatInfo", &MessageExtendInfoDB::isChatInfo),
            store::field("msgPId", &MessageExtendInfoDB::msgPId),
            store::field("msgOrder", &MessageExtendInfoDB::msgOrder),
            store::field("msgTitle", &MessageExtendInfoDB::msgTitle),
            store::field("msgPrice", &MessageExtendInfoDB::msgPrice),
            store::field("msgImage", &MessageExtendInfoDB::msgImage),
            store::field("msgUrl", &MessageExtendInfoDB::msgUrl),
            store::field("msgDate", &MessageExtendInfoDB::msgDate),
        },
        {
            {"MessageExtendInfoDB_owerMsg", {"owerMsg"}, false, ""},
        },
        false);
    return info;
}
