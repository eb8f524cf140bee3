#pragma once

#include "platform/store/Entity.h"

// The automatic reply while the agent is hung up; one record.
class ReplyHuangDB {
public:
    static constexpr const char* entityName = "ReplyHuangDB";
    static const store::EntityInfo<ReplyHuangDB>& info();

    store::ObjectId id = 0;
    std::optional<bool> enable; // switched on
    std::optional<QString> msg; // the reply text
};
