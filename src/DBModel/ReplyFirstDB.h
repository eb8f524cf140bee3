#pragma once

#include "platform/store/Entity.h"

// The automatic reply to a customer's first message of a calendar day; one record.
class ReplyFirstDB {
public:
    static constexpr const char* entityName = "ReplyFirstDB";
    static const store::EntityInfo<ReplyFirstDB>& info();

    store::ObjectId id = 0;
    std::optional<bool> enable; // switched on
    std::optional<QString> msg; // the reply text
};
