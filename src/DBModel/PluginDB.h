#pragma once

#include "platform/store/Entity.h"

// One work-centre or chat plugin.
class PluginDB {
public:
    static constexpr const char* entityName = "PluginDB";
    static const store::EntityInfo<PluginDB>& info();

    // Where a plugin shows (position_id) and what it is (category_id), as the screens tell them apart.
    static constexpr qint64 kWorkCentrePosition = 1;
    static constexpr qint64 kChatPosition = 2;
    static constexpr qint64 kBuiltInCategory = 1;
    static constexpr qint64 kAppCategory = 2;
    static constexpr qint64 kDataCategory = 6; // a figure the work centre shows

    store::ObjectId id = 0;
    std::optional<qint64> pluginId;
    std::optional<QString> name;
    std::optional<QString> start_args;
    std::optional<QString> cfg_args;
    std::optional<QString> request_url;
    std::optional<QString> icon;       // icon address
    std::optional<qint64> position_id; // 1 work centre, 2 chat
    std::optional<qint64> category_id;
    std::optional<QString> desc;
    std::optional<bool> load;   // shown
    std::optional<qint64> sort; // order within a position
    std::optional<QString> stactisValue;
};
