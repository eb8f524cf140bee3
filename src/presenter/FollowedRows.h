#pragma once

#include "platform/store/Context.h"
#include "platform/store/Entity.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

// A list's rows are read from more than their own stored row: a chat row from its message's sender
// and card, a conversation row from its partner and the partner's last message. This keeps which
// shown row was read from which of those rows, by table and id, so that a save names the shown rows
// it dirties without the list walking its rows for every change.
//
// A row read again follows what it read then; what it followed before may stay (a spare read at
// most) until the list is built again and clears it.
class FollowedRows {
public:
    void clear() { followers_.clear(); }

    // The shown row was read from that row of the table (an id of 0 is no row: nothing is kept).
    void follow(const std::string& table, store::ObjectId followed, store::ObjectId row);

    // The shown rows read from the changed row; none when no shown row was.
    const std::unordered_set<store::ObjectId>& followers(const store::StoreChanges::Change& change) const;

    // Adds the followers of every change of the save to dirty.
    void dirtyFrom(const store::StoreChanges& changes, std::unordered_set<store::ObjectId>& dirty) const;

private:
    // By table, then by the followed row's id.
    std::unordered_map<std::string, std::unordered_map<store::ObjectId, std::unordered_set<store::ObjectId>>>
        followers_;
};
