/*
 * Supplies the store with the field table for plugins. The text names are given apart from the
 * member pointers, so renaming a member leaves its stored name unchanged.
 */
#include "DBModel/PluginDB.h"

const store::EntityInfo<PluginDB>& PluginDB::info() {
    // The second list pairs position_id with sort, in that order, matching sort's role as the
    // order within one position.
    static const store::EntityInfo<PluginDB> info(
        {
            store::field("pluginId", &PluginDB::pluginId),
            store::field("name", &PluginDB::name),
            store::field("start_args", &PluginDB::start_args),
            store::field("cfg_args", &PluginDB::cfg_args),
            store::field("request_url", &PluginDB::request_url),
            store::field("icon", &PluginDB::icon),
            store::field("position_id", &PluginDB::position_id),
            store::field("category_id", &PluginDB::category_id),
            store::field("desc", &PluginDB::desc),
            store::field("load", &PluginDB::load),
            store::field("sort", &PluginDB::sort),
            store::field("stactisValue", &PluginDB::stactisValue),
        },
        {
            {"PluginDB_position", {"position_id", "sort"}, false, ""},
        },
        false);
    return info;
}
