#pragma once

#include "platform/store/Entity.h"

// One group of the shop's organisation tree, keyed by `gid`.
class OrgGroupDB {
public:
    static constexpr const char* entityName = "OrgGroupDB";
    static const store::EntityInfo<OrgGroupDB>& info();

    store::ObjectId id = 0;
    std::optional<qint64> gid; // group id
    std::optional<QString> name;
    std::optional<QString> type;            // group type
    std::optional<qint64> level;            // depth in the tree
    std::optional<qint64> owerId;           // gid of the parent group
    std::optional<qint64> serverVersion;    // version last announced by the server
    std::optional<qint64> requestedVersion; // version last fetched
};
