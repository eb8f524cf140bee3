#pragma once

#include "DBModel/LastMessageDB.h"
#include "DBModel/UserDB.h"
#include "platform/store/Store.h"

#include <QString>

#include <functional>
#include <memory>

// An agent's store as the screens find it once he is signed in, for the
// benchmarks that measure a screen over it: opened under the store root the
// program chose, and filled with the rows the screen lists. Each step throws
// std::runtime_error when the store refuses it.
class SignedInStore {
public:
    // Opens the agent's store (and makes it the current one).
    static std::shared_ptr<store::Store> open(const QString& pin);

    // Conversations with one customer each: user "waimai" + "buyer<i>" named "顾客<i>", the
    // conversation dated i seconds after the first, so the last is the newest. shape may change
    // both rows before they are stored.
    using Shape = std::function<void(int i, UserDB& customer, LastMessageDB& conversation)>;
    static void fillConversations(store::Store& store, int count, const Shape& shape = {});

    // An organisation group of colleagues ("kefu000", ... named "客服<i>"), its version
    // fetched, so the screens serve it from the store.
    static void fillTeam(store::Store& store, qint64 gid, const QString& name, int members);
};
