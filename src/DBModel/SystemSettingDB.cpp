/*
 * Expands the shared settings list into the store mapping; the stored name counts, so the value
 * shakeNoitce is mapped as shakeNotice.
 */
#include "DBModel/SystemSettingDB.h"

const store::EntityInfo<SystemSettingDB>& SystemSettingDB::info() {
#define QW_FIELD_MAPPING(valueType, storedType, value, setter, stored, initial)                              \
    store::field(#stored, &SystemSettingDB::stored),
    static const store::EntityInfo<SystemSettingDB> info({QW_SYSTEM_SETTING_FIELDS(QW_FIELD_MAPPING)}, {});
#undef QW_FIELD_MAPPING
    return info;
}
