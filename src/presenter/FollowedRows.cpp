/*
 * Keeps a two-level index from table and row id to the shown rows read from that row. follow fills
 * it, and dirtyFrom looks up each change in it, adding to dirty without emptying it first.
 */
#include "presenter/FollowedRows.h"

void FollowedRows::follow(const std::string& table, store::ObjectId followed, store::ObjectId row) {
    if (followed != 0) {
        followers_[table][followed].insert(row);
    }
}

const std::unordered_set<store::ObjectId>&
FollowedRows::followers(const store::StoreChanges::Change& change) const {
    // One shared empty set lets a miss return a reference without adding an entry.
    static const std::unordered_set<store::ObjectId> none;
    const auto table = followers_.find(change.table);
    if (table == followers_.end()) {
        return none;
    }
    const auto rows = table->second.find(change.id);
    return rows == table->second.end() ? none : rows->second;
}

void FollowedRows::dirtyFrom(const store::StoreChanges& changes,
                             std::unordered_set<store::ObjectId>& dirty) const {
    for (const auto& change : changes.changes) {
        const auto& rows = followers(change);
        dirty.insert(rows.begin(), rows.end());
    }
}
