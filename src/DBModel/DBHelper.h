#pragma once

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"

#include <QString>

#include <optional>
#include <vector>

namespace store {
class Context;
class Store;
} // namespace store

class DBHelper {
public:
    // The agent's own user row under its user key, created when missing; main
    // thread. Nothing when the row could not be created.
    static std::optional<UserDB> createMeWithPin(store::Store& store, const QString& pin, const QString& key);
    // The user's chat rows, oldest first.
    static std::vector<MessageDB> getAllMessageWithUser(const store::Context& context, const UserDB& user);
};
