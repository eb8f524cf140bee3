#pragma once

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"

#include <QString>

#include <optional>
#include <vector>

namespace store {
class Context;
} // namespace store

class DBHelper {
public:
    // The agent's own user row in the open store, created when missing; main
    // thread. Tells the facade its id. Nothing when no store is open or the row
    // could not be created.
    static std::optional<UserDB> createMeWithPin(const QString& pin);
    // The user's chat rows, oldest first.
    static std::vector<MessageDB> getAllMessageWithUser(const store::Context& context, const UserDB& user);
};
