#pragma once

#include <QDateTime>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// How a plain C++ entity class maps onto a table. Every entity has an `id`
// (0 until stored) and declares its fields once, in a table of name and member;
// column and table names in SQL come only from these tables.
namespace store {

using ObjectId = qint64;

// A to-one relationship: the id of the object it points at, 0 for none.
template <class T> struct Ref {
    ObjectId id = 0;

    Ref() = default;
    explicit Ref(ObjectId objectId) : id(objectId) {}
    explicit operator bool() const { return id != 0; }
    bool operator==(const Ref&) const = default;
};

template <class T> Ref<T> refTo(const T& object) {
    return Ref<T>(object.id);
}

enum class ColumnType { Integer, Real, Text, Date, Boolean, Reference };

// A value as SQLite binds and returns it; dates travel as UTC milliseconds,
// booleans and references as integers, nil as monostate.
using Value = std::variant<std::monostate, qint64, double, QString>;

struct Column {
    std::string name;
    ColumnType type;
    std::string target; // referenced table of a reference column
    bool unique = false;
};

struct Index {
    std::string name;
    std::vector<std::string> columns;
    bool unique = false;
    std::string where; // partial index condition, a constant of the entity's own definition
};

// The type-free description of an entity, what the schema and the queries need.
struct EntityMeta {
    std::string table;
    std::vector<Column> columns;
    std::vector<Index> indexes;
    // A unique-index conflict on insert skips the row instead of failing the save.
    bool skipDuplicates = false;
    // Prebuilt statement texts.
    std::string selectList; // "id","a","b"...
    std::string insertSql;
    std::string rowSql; // one row by id, every column
};

// Dates read from the store carry the device zone's offset from UTC at that
// instant (the zone fixed at first use): the same wall clock as local time,
// with a zone lookup only when a date falls outside the last offset's stretch.
QDateTime dateFromStore(qint64 msecsSinceEpoch);

template <class M> struct ValueTraits;

template <> struct ValueTraits<std::optional<qint64>> {
    static constexpr ColumnType type = ColumnType::Integer;
    static Value toValue(const std::optional<qint64>& v) { return v ? Value(*v) : Value(); }
    static std::optional<qint64> fromValue(const Value& v) {
        if (const auto* i = std::get_if<qint64>(&v)) {
            return *i;
        }
        if (const auto* d = std::get_if<double>(&v)) {
            return qint64(*d);
        }
        return std::nullopt;
    }
};

template <> struct ValueTraits<std::optional<double>> {
    static constexpr ColumnType type = ColumnType::Real;
    static Value toValue(const std::optional<double>& v) { return v ? Value(*v) : Value(); }
    static std::optional<double> fromValue(const Value& v) {
        if (const auto* d = std::get_if<double>(&v)) {
            return *d;
        }
        if (const auto* i = std::get_if<qint64>(&v)) {
            return double(*i);
        }
        return std::nullopt;
    }
};

template <> struct ValueTraits<std::optional<bool>> {
    static constexpr ColumnType type = ColumnType::Boolean;
    static Value toValue(const std::optional<bool>& v) { return v ? Value(qint64(*v ? 1 : 0)) : Value(); }
    static std::optional<bool> fromValue(const Value& v) {
        if (const auto* i = std::get_if<qint64>(&v)) {
            return *i != 0;
        }
        return std::nullopt;
    }
};

template <> struct ValueTraits<std::optional<QString>> {
    static constexpr ColumnType type = ColumnType::Text;
    static Value toValue(const std::optional<QString>& v) { return v ? Value(*v) : Value(); }
    static std::optional<QString> fromValue(const Value& v) {
        if (const auto* s = std::get_if<QString>(&v)) {
            return *s;
        }
        return std::nullopt;
    }
};

template <> struct ValueTraits<std::optional<QDateTime>> {
    static constexpr ColumnType type = ColumnType::Date;
    static Value toValue(const std::optional<QDateTime>& v) {
        return v && v->isValid() ? Value(v->toMSecsSinceEpoch()) : Value();
    }
    static std::optional<QDateTime> fromValue(const Value& v) {
        if (const auto* i = std::get_if<qint64>(&v)) {
            return dateFromStore(*i);
        }
        return std::nullopt;
    }
};

template <class T> struct ValueTraits<Ref<T>> {
    static constexpr ColumnType type = ColumnType::Reference;
    static Value toValue(const Ref<T>& r) { return r.id != 0 ? Value(r.id) : Value(); }
    static Ref<T> fromValue(const Value& v) {
        const auto* i = std::get_if<qint64>(&v);
        return Ref<T>(i ? *i : 0);
    }
};

template <class M> struct RefTarget {
    static std::string table() { return {}; }
};
template <class T> struct RefTarget<Ref<T>> {
    static std::string table() { return T::entityName; }
};

// One field of entity E: its column and how to read and write the member.
template <class E> struct Field {
    Column column;
    std::any member; // the member pointer, to find the field by member
    std::function<Value(const E&)> get;
    std::function<void(E&, const Value&)> set;
};

template <class E, class M> Field<E> field(const char* name, M E::*member, bool unique = false) {
    Field<E> f;
    f.column = Column{name, ValueTraits<M>::type, RefTarget<M>::table(), unique};
    f.member = member;
    f.get = [member](const E& e) { return ValueTraits<M>::toValue(e.*member); };
    f.set = [member](E& e, const Value& v) { e.*member = ValueTraits<M>::fromValue(v); };
    return f;
}

// Builds the statement texts of a meta from its columns.
void finishMeta(EntityMeta& meta);

// The full description of entity E, made once by E::info().
template <class E> struct EntityInfo {
    EntityMeta meta;
    std::vector<Field<E>> fields;

    EntityInfo(std::vector<Field<E>> entityFields, std::vector<Index> indexes = {},
               bool skipDuplicates = false)
        : fields(std::move(entityFields)) {
        meta.table = E::entityName;
        for (const auto& f : fields) {
            meta.columns.push_back(f.column);
        }
        meta.indexes = std::move(indexes);
        meta.skipDuplicates = skipDuplicates;
        finishMeta(meta);
    }

    template <class M> const Field<E>& fieldOf(M E::*member) const { return fields[indexOf(member)]; }

    // The field's place among the fields (and the columns).
    template <class M> size_t indexOf(M E::*member) const {
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto* m = std::any_cast<M E::*>(&fields[i].member);
            if (m != nullptr && *m == member) {
                return i;
            }
        }
        throw std::logic_error(std::string("field not declared in ") + E::entityName);
    }
};

} // namespace store
