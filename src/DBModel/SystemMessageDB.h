#pragma once

#include "platform/store/Entity.h"

class SystemMessageGroupDB;

// One system notice, unique by server number and pin.
class SystemMessageDB {
public:
    static constexpr const char* entityName = "SystemMessageDB";
    static const store::EntityInfo<SystemMessageDB>& info();

    store::ObjectId id = 0;
    std::optional<qint64> msgIdLL; // server number
    std::optional<QString> pin;    // the pin the notice came from
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QDateTime> date;
    std::optional<bool> isRead;
    store::Ref<SystemMessageGroupDB> owerGroup; // the group; inverse SystemMessageGroupDB::messages
};
