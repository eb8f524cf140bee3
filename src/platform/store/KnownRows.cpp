/*
 * Two maps work together here: one holds rows by table and id, the other leads from a column's
 * value to an id, so a look-up by value goes through the id to the row. Changing, forgetting or
 * evicting a row leaves its keys behind, so a key is only a hint that byKey checks against the
 * row. Tables are told apart by the address of their EntityMeta, so callers must pass the same
 * object each time.
 */
#include "platform/store/KnownRows.h"

#include "platform/store/Predicate.h"

#include <algorithm>
#include <cmath>

namespace store {

const KnownRows::Row* KnownRows::row(const EntityMeta& meta, ObjectId id) const {
    const auto table = rows_.find(&meta);
    if (table == rows_.end()) {
        return nullptr;
    }
    const auto found = table->second.find(id);
    return found == table->second.end() ? nullptr : &found->second;
}

bool KnownRows::readsBackTheSame(const Value& value) {
    if (const auto* text = std::get_if<QString>(&value)) {
        return !text->isNull() && QStringView(*text).isValidUtf16();
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return !std::isnan(*real);
    }
    return true;
}

void KnownRows::keep(const EntityMeta& meta, Row row) {
    auto& rows = rows_[&meta];
    // The limit counts per table. At 2048 rows a new id empties the table first, which ends
    // pointers handed out to its rows; a known id is replaced and evicts nothing.
    if (rows.size() >= kMaxRows && rows.find(row.id) == rows.end()) {
        rows.clear();
    }
    rows[row.id] = std::move(row);
}

void KnownRows::remember(const EntityMeta& meta, ObjectId id, std::vector<Value> columns) {
    keep(meta, Row{id, std::move(columns), true});
}

void KnownRows::written(const EntityMeta& meta, ObjectId id, std::vector<Value> columns) {
    const bool same = std::all_of(columns.begin(), columns.end(), &KnownRows::readsBackTheSame);
    if (same) {
        for (size_t i = 0; i < meta.columns.size() && i < columns.size(); ++i) {
            // A unique index in SQLite admits many nils, so nil can't name one row.
            if (meta.columns[i].unique && !std::holds_alternative<std::monostate>(columns[i])) {
                rememberKey(meta, i, columns[i], id);
            }
        }
    }
    keep(meta, Row{id, std::move(columns), same});
}

void KnownRows::assigned(const EntityMeta& meta, ObjectId id, const std::vector<Assignment>& assignments) {
    const auto table = rows_.find(&meta);
    if (table == rows_.end()) {
        return;
    }
    const auto found = table->second.find(id);
    if (found == table->second.end()) {
        return;
    }
    Row& row = found->second;
    for (const Assignment& assignment : assignments) {
        const auto column = std::find_if(meta.columns.begin(), meta.columns.end(),
                                         [&](const Column& c) { return c.name == assignment.column; });
        if (column == meta.columns.end()) {
            // Assignments before this one may already be applied, so the whole row goes; the
            // reference to it ends here.
            table->second.erase(found);
            return;
        }
        row.columns[size_t(column - meta.columns.begin())] = assignment.value;
        // Once false this stays false, since another column may still hold the value that caused
        // it.
        row.asRead = row.asRead && readsBackTheSame(assignment.value);
    }
}

void KnownRows::forget(const EntityMeta& meta, ObjectId id) {
    const auto table = rows_.find(&meta);
    if (table != rows_.end()) {
        table->second.erase(id);
    }
}

void KnownRows::clear() {
    rows_.clear();
    keys_.clear();
}

const KnownRows::Row* KnownRows::byKey(const EntityMeta& meta, size_t column, const Value& value) const {
    const auto key = keys_.find({&meta, column, value});
    if (key == keys_.end()) {
        return nullptr;
    }
    const Row* found = row(meta, key->second);
    // If key "a" leads to row 5 and an update set that column to "b", the comparison fails and the
    // answer is null. The value's type counts too: integer 1 doesn't match real 1.0.
    return found != nullptr && found->asRead && found->columns[column] == value ? found : nullptr;
}

void KnownRows::rememberKey(const EntityMeta& meta, size_t column, const Value& value, ObjectId id) {
    // This limit is shared by all tables; dropping keys costs only missed look-ups.
    if (keys_.size() >= kMaxRows) {
        keys_.clear();
    }
    keys_[{&meta, column, value}] = id;
}

} // namespace store
