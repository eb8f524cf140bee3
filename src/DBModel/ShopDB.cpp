/*
 * Lists the stored fields of the shop record for the store. All of them are optional members, so a
 * value that was never set stays distinct from 0, false or empty text.
 */
#include "DBModel/ShopDB.h"

const store::EntityInfo<ShopDB>& ShopDB::info() {
    static const store::EntityInfo<ShopDB> info(
        {
            store::field("shopName", &ShopDB::shopName),
            store::field("shopID", &ShopDB::shopID),
            store::field("type", &ShopDB::type),
            store::field("level", &ShopDB::level),
            store::field("realNameVerified", &ShopDB::realNameVerified),
            store::field("hasShortReply", &ShopDB::hasShortReply),
            store::field("systemGroupVer", &ShopDB::systemGroupVer),
            store::field("getPluginDate", &ShopDB::getPluginDate),
        },
        {});
    return info;
}
