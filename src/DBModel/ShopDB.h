#pragma once

#include "platform/store/Entity.h"

// The signed-in agent's shop; one record.
class ShopDB {
public:
    static constexpr const char* entityName = "ShopDB";
    static const store::EntityInfo<ShopDB>& info();

    store::ObjectId id = 0;
    std::optional<QString> shopName;
    std::optional<QString> shopID; // 64-bit id kept as decimal text
    std::optional<qint64> type;    // shop type
    std::optional<qint64> level;   // 1 main account, 2 team leader, other agent
    std::optional<qint64> realNameVerified;
    std::optional<bool> hasShortReply;     // quick replies were fetched at least once
    std::optional<QString> systemGroupVer; // version of the notice-type table
    std::optional<QDateTime> getPluginDate;
};
