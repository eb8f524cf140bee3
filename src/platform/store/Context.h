#pragma once

#include "platform/store/KnownRows.h"
#include "platform/store/Predicate.h"

#include <functional>
#include <memory>

struct sqlite3_stmt;

namespace store {

class Connection;

// What one committed save changed.
struct StoreChanges {
    enum class Kind { Inserted, Updated, Deleted };
    struct Change {
        std::string table;
        ObjectId id;
        Kind kind;
    };
    std::vector<Change> changes;

    bool isEmpty() const { return changes.empty(); }
    bool touches(const std::string& table) const;
    bool contains(const std::string& table, ObjectId id, Kind kind) const;
};

// Reads over one connection. The main context reads on the main thread; a
// write context reads its own uncommitted changes.
//
// A read that SQLite fails (a locked, damaged or vanished table) answers nothing
// and is logged as an error in the main context, so that it never unwinds through
// the event loop; in a write context it throws, so that the save rolls back and
// Store::write answers false. Reads are [[nodiscard]]: a read whose answer is
// dropped is a mistake.
class Context {
public:
    explicit Context(Connection& connection);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The rows, or nothing when SQLite failed the read (the reason in *error when given): for a
    // caller that must tell a failed read from an empty answer, as a list kept on screen does.
    template <class E>
    [[nodiscard]] std::optional<std::vector<E>> tryFetch(const Fetch<E>& request,
                                                         std::string* error = nullptr) const {
        const auto& info = E::info();
        Predicate where = request.where;
        if (request.after) {
            std::vector<Value> values;
            for (const auto& sort : request.sorts) {
                values.push_back(sortValue(*request.after, sort.column));
            }
            where = where && afterRow(request.sorts, values, request.after->id);
        }
        std::vector<E> rows;
        std::optional<TextCut> cut;
        if (request.textStart) {
            cut = TextCut{info.fieldOf(request.textStart->text).column.name, request.textStart->maxBytes};
        }
        const bool read = query(
            info.meta, where, request.sorts, request.limit,
            [&](const std::vector<Value>& row, bool textCut) {
                E e;
                e.id = std::get<qint64>(row[0]);
                for (size_t i = 0; i < info.fields.size(); ++i) {
                    info.fields[i].set(e, row[i + 1]);
                }
                if (textCut) {
                    e.*(request.textStart->cut) = true;
                }
                rows.push_back(std::move(e));
            },
            error, cut ? &*cut : nullptr);
        if (!read) {
            return std::nullopt; // no half page: the rows before the failure are no answer either
        }
        return rows;
    }

    template <class E> [[nodiscard]] std::vector<E> fetch(const Fetch<E>& request) const {
        auto rows = tryFetch(request);
        return rows ? std::move(*rows) : std::vector<E>();
    }

    template <class E>
    [[nodiscard]] std::vector<E> fetch(const Predicate& where = {}, std::vector<Sort> sorts = {},
                                       int limit = 0) const {
        return fetch(Fetch<E>{where, std::move(sorts), limit, std::nullopt});
    }

    template <class E>
    [[nodiscard]] std::optional<E> first(const Predicate& where = {}, std::vector<Sort> sorts = {}) const {
        auto rows = fetch<E>(where, std::move(sorts), 1);
        if (rows.empty()) {
            return std::nullopt;
        }
        return std::move(rows.front());
    }

    template <class E> [[nodiscard]] std::optional<E> get(ObjectId id) const {
        if (id == 0) {
            return std::nullopt;
        }
        return first<E>(Predicate("id = ?", {Value(id)}));
    }

    template <class T> [[nodiscard]] std::optional<T> get(Ref<T> ref) const { return get<T>(ref.id); }

    // The object with one text field cut to its start: at most maxBytes bytes of its UTF-8, ending on a
    // whole character. The rest of the text is never read (the row's read takes the field's type alone,
    // and its start comes through SQLite's incremental blob reading), so a text of any length costs what
    // is kept: for the main thread, which shows only the start of a text from outside.
    template <class E>
    [[nodiscard]] std::optional<E> getWithTextStart(ObjectId id, std::optional<QString> E::*text,
                                                    int maxBytes) const {
        if (id == 0) {
            return std::nullopt;
        }
        const auto& info = E::info();
        std::optional<E> found;
        const bool read = queryTextStart(info.meta, info.fieldOf(text).column.name, id, maxBytes,
                                         [&](const std::vector<Value>& row) {
                                             E e;
                                             e.id = std::get<qint64>(row[0]);
                                             for (size_t i = 0; i < info.fields.size(); ++i) {
                                                 info.fields[i].set(e, row[i + 1]);
                                             }
                                             found = std::move(e);
                                         });
        return read ? std::move(found) : std::nullopt;
    }

    // The first row whose field equals the value. In a save, a row read earlier by the same unique
    // field and value comes from what the save knows, without a query (see KnownRows).
    template <class E, class M>
    [[nodiscard]] std::optional<E> findFirst(M E::*member, const typename CompareType<M>::type& value) const {
        const auto& info = E::info();
        const size_t column = info.indexOf(member);
        if (known_ == nullptr || !info.fields[column].column.unique) {
            return first<E>(key(member) == value);
        }
        const Value wanted = CompareType<M>::toValue(value);
        if (const KnownRows::Row* row = known_->byKey(info.meta, column, wanted)) {
            E e;
            e.id = row->id;
            for (size_t i = 0; i < info.fields.size(); ++i) {
                info.fields[i].set(e, row->columns[i]);
            }
            return e;
        }
        std::optional<E> found = first<E>(key(member) == value);
        if (found) {
            known_->rememberKey(info.meta, column, wanted, found->id);
        }
        return found;
    }

    template <class E> [[nodiscard]] qint64 count(const Predicate& where = {}) const {
        return countRows(E::info().meta, where);
    }

    // The sum of an integer field over the rows that match; 0 when none does.
    template <class E, class M> [[nodiscard]] qint64 sum(M E::*member, const Predicate& where = {}) const {
        return sumRows(E::info().meta, E::info().fieldOf(member).column.name, where);
    }

    // The object of E whose relationship points at the given object (one-to-one inverses).
    template <class E, class T>
    [[nodiscard]] std::optional<E> inverseOne(Ref<T> E::*ref, ObjectId target) const {
        if (target == 0) {
            return std::nullopt;
        }
        return findFirst(ref, Ref<T>(target));
    }

    // The objects of E whose relationship points at the given object (to-many inverses).
    template <class E, class T>
    [[nodiscard]] std::vector<E> inverseMany(Ref<T> E::*ref, ObjectId target,
                                             std::vector<Sort> sorts = {}) const {
        if (target == 0) {
            return {};
        }
        return fetch<E>(key(ref) == Ref<T>(target), std::move(sorts));
    }

    // The value an object sorts by in a column; "id" is every entity's own.
    template <class E> static Value sortValue(const E& object, const std::string& column) {
        if (column == "id") {
            return Value(object.id);
        }
        return fieldByColumn(E::info(), column).get(object);
    }

protected:
    template <class E>
    static const Field<E>& fieldByColumn(const EntityInfo<E>& info, const std::string& column) {
        for (const auto& f : info.fields) {
            if (f.column.name == column) {
                return f;
            }
        }
        throw std::logic_error("sort on an undeclared column " + column);
    }

    // A text column read as its start only.
    struct TextCut {
        std::string column;
        int maxBytes = 0;
    };
    // False when SQLite failed the read (main context only: a write context throws). With a cut, the
    // row's flag tells whether its text was longer than the start read.
    bool query(const EntityMeta& meta, const Predicate& where, const std::vector<Sort>& sorts, int limit,
               const std::function<void(const std::vector<Value>&, bool cut)>& row,
               std::string* error = nullptr, const TextCut* cut = nullptr) const;
    // The row by id, the text column as its start (see getWithTextStart); false when SQLite failed the read.
    bool queryTextStart(const EntityMeta& meta, const std::string& column, ObjectId id, int maxBytes,
                        const std::function<void(const std::vector<Value>&)>& row) const;
    qint64 countRows(const EntityMeta& meta, const Predicate& where) const;
    qint64 sumRows(const EntityMeta& meta, const std::string& column, const Predicate& where) const;
    qint64 aggregate(const std::string& sql, const Predicate& where) const;
    static void bindAll(sqlite3_stmt* statement, const std::vector<Value>& values, int from = 1);
    // Whether a failed read throws (a save's reads) or is logged and answers nothing (the main context's).
    bool readsThrow_ = false;

    // What a save knows of its rows (a write context's own); null in the main context.
    KnownRows* known_ = nullptr;

    Connection& connection_;
};

// Reads and writes inside the one write transaction of a save.
class WriteContext : public Context {
public:
    explicit WriteContext(Connection& connection);

    // Stores a new object and gives it its id. Answers false, leaving the id
    // 0, when the entity skips duplicates and a unique index already holds the row.
    template <class E> bool insert(E& object) {
        const auto& info = E::info();
        std::vector<Value> values;
        values.reserve(info.fields.size());
        for (const auto& f : info.fields) {
            values.push_back(f.get(object));
        }
        object.id = insertRow(info.meta, values);
        return object.id != 0;
    }

    // Writes every field of a stored object.
    template <class E> void update(const E& object) {
        const auto& info = E::info();
        std::vector<Value> values;
        values.reserve(info.fields.size());
        for (const auto& f : info.fields) {
            values.push_back(f.get(object));
        }
        updateRow(info.meta, object.id, values);
    }

    // Inserts a new object or updates a stored one.
    template <class E> bool save(E& object) {
        if (object.id == 0) {
            return insert(object);
        }
        update(object);
        return true;
    }

    // Sets one field of the object, in memory and in the store, leaving the other fields as stored.
    template <class E, class M> void set(E& object, M E::*member, const M& value) {
        object.*member = value;
        updateWhere<E>(Predicate("id = ?", {Value(object.id)}), {assign(member, value)});
    }

    // Sets columns on every row that matches; answers the ids of the changed rows.
    template <class E>
    std::vector<ObjectId> updateWhere(const Predicate& where, const std::vector<Assignment>& assignments) {
        return updateRows(E::info().meta, where, assignments);
    }

    template <class E> void remove(const E& object) {
        removeRows(E::info().meta, Predicate("id = ?", {Value(object.id)}));
    }

    template <class E> std::vector<ObjectId> removeWhere(const Predicate& where) {
        return removeRows(E::info().meta, where);
    }

    // The first row whose field equals the value, inserted with that value when missing.
    template <class E, class M> E findOrCreate(M E::*member, const typename CompareType<M>::type& value) {
        if (auto found = findFirst(member, value)) {
            return std::move(*found);
        }
        E object;
        object.*member = M(value);
        insert(object);
        return object;
    }

    // The single row of an entity used as one record, created when none exists.
    template <class E> E firstOrCreate() {
        if (auto found = first<E>()) {
            return std::move(*found);
        }
        E object;
        insert(object);
        return object;
    }

    // Runs after the commit, outside the writer, on the committing thread; for
    // work that may wait for another thread (alerts, sends, hops to the main thread).
    void afterCommit(std::function<void()> block) { afterCommit_.push_back(std::move(block)); }

    const StoreChanges& changes() const { return changes_; }
    std::vector<std::function<void()>> takeAfterCommit() { return std::move(afterCommit_); }

private:
    ObjectId insertRow(const EntityMeta& meta, const std::vector<Value>& values);
    void updateRow(const EntityMeta& meta, ObjectId id, const std::vector<Value>& values);
    std::vector<ObjectId> updateRows(const EntityMeta& meta, const Predicate& where,
                                     const std::vector<Assignment>& assignments);
    std::vector<ObjectId> removeRows(const EntityMeta& meta, const Predicate& where);
    void record(const std::string& table, ObjectId id, StoreChanges::Kind kind);

    StoreChanges changes_;
    KnownRows knownRows_;
    std::vector<std::function<void()>> afterCommit_;
};

} // namespace store
