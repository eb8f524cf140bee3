#pragma once

#include "platform/store/Entity.h"

// The automatic reply while the agent is away; one record.
class ReplyLeaveDB {
public:
    static constexpr const char* entityName = "ReplyLeaveDB";
    static const store::EntityInfo<ReplyLeaveDB>& info();

    store::ObjectId id = 0;
    std::optional<bool> enable; // switched on
    std::optional<QString> msg; // the reply text
};
