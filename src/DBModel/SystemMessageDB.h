#pragma once

#include "platform/store/Entity.h"

namespace store {
class Context;
class WriteContext;
} // namespace store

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

    // The group whose newest notice this is (inverse of SystemMessageGroupDB::lastMsg).
    std::optional<SystemMessageGroupDB> lastOwner(const store::Context& context) const;
};
