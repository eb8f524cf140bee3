#pragma once

#include "platform/store/Entity.h"

#include <cstddef>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace store {

struct Assignment;

// The rows one save has read one at a time or written, each as it stands in the save now, so that the
// save need not read them again: an update writes the columns that differ from the known row without
// reading it first, and a look-up by a unique column answers a row read earlier in the save without a
// query (an incoming message of a group asks for the agent's row and its partner's again and again).
//
// Only the save's own statements change its rows, with two exceptions that make rows unknown: a delete,
// whose references SQLite itself clears in other tables (every row is forgotten), and an update of
// several rows by a condition (those rows are forgotten). A row answers a look-up only while every value
// it holds is as SQLite gives it back: read, or written with values that read back the same (not so a nil
// text, which reads back empty, a text with a lone surrogate, which reads back with a replacement, nor a
// real that is not a number, which reads back nil).
class KnownRows {
public:
    struct Row {
        ObjectId id = 0;
        std::vector<Value> columns; // every column but the id, in the entity's order
        bool asRead = false;        // every value as SQLite gives it back
    };

    // The row, or null when it is not known.
    const Row* row(const EntityMeta& meta, ObjectId id) const;
    // A row as read.
    void remember(const EntityMeta& meta, ObjectId id, std::vector<Value> columns);
    // A row as written: it answers look-ups when its values read back the same.
    void written(const EntityMeta& meta, ObjectId id, std::vector<Value> columns);
    // The columns one update by id set, or the row forgotten when it sets a column the row lacks.
    void assigned(const EntityMeta& meta, ObjectId id, const std::vector<Assignment>& assignments);
    void forget(const EntityMeta& meta, ObjectId id);
    void clear();

    // The row read earlier in the save whose unique column holds the value, while it still does and
    // answers a look-up; null otherwise.
    const Row* byKey(const EntityMeta& meta, size_t column, const Value& value) const;
    void rememberKey(const EntityMeta& meta, size_t column, const Value& value, ObjectId id);

private:
    static bool readsBackTheSame(const Value& value);
    void keep(const EntityMeta& meta, Row row);

    // A save that writes many rows (a list replaced, a history stored) keeps the latest few only.
    static constexpr size_t kMaxRows = 2048;

    std::unordered_map<const EntityMeta*, std::unordered_map<ObjectId, Row>> rows_;
    std::map<std::tuple<const EntityMeta*, size_t, Value>, ObjectId> keys_;
};

} // namespace store
