#include "DBModel/SystemSettingDB.h"

const store::EntityInfo<SystemSettingDB>& SystemSettingDB::info() {
    static const store::EntityInfo<SystemSettingDB> info(
        {
            store::field("voice", &SystemSettingDB::voice),
            store::field("shakeNotice", &SystemSettingDB::shakeNotice),
            store::field("keepOnline", &SystemSettingDB::keepOnline),
            store::field("noticeNewMsgalways", &SystemSettingDB::noticeNewMsgalways),
            store::field("getRemoteMsg", &SystemSettingDB::getRemoteMsg),
            store::field("orderNotice", &SystemSettingDB::orderNotice),
            store::field("pelmoNotice", &SystemSettingDB::pelmoNotice),
            store::field("priceNotice", &SystemSettingDB::priceNotice),
            store::field("awardNotice", &SystemSettingDB::awardNotice),
            store::field("complainNotice", &SystemSettingDB::complainNotice),
            store::field("serverNotice", &SystemSettingDB::serverNotice),
            store::field("otherNotice", &SystemSettingDB::otherNotice),
            store::field("msgDndEnable", &SystemSettingDB::msgDndEnable),
            store::field("msgDndStartTime", &SystemSettingDB::msgDndStartTime),
            store::field("msgDndEndTime", &SystemSettingDB::msgDndEndTime),
        },
        {});
    return info;
}
