#pragma once

#include "platform/store/Entity.h"

#include <algorithm>
#include <bit>
#include <set>

// Typed query conditions. A predicate is SQL text made only of our own column
// and table names plus "?" placeholders, and the values bound to them.
namespace store {

class Predicate {
public:
    // The empty predicate matches every row.
    Predicate() = default;
    Predicate(std::string sql, std::vector<Value> args, std::set<std::string> tables = {})
        : sql_(std::move(sql)), args_(std::move(args)), tables_(std::move(tables)) {}

    bool isEmpty() const { return sql_.empty(); }
    const std::string& sql() const { return sql_; }
    const std::vector<Value>& args() const { return args_; }
    // Tables reached through relationships; a change to them may change the result.
    const std::set<std::string>& tables() const { return tables_; }

    friend Predicate operator&&(const Predicate& a, const Predicate& b);
    friend Predicate operator||(const Predicate& a, const Predicate& b);
    friend Predicate operator!(const Predicate& a);

private:
    std::string sql_;
    std::vector<Value> args_;
    std::set<std::string> tables_;
};

// The value a field is compared with: the plain type inside the optional, or the reference.
template <class M> struct CompareType;
template <class V> struct CompareType<std::optional<V>> {
    using type = V;
    static Value toValue(const V& v) { return ValueTraits<std::optional<V>>::toValue(v); }
};
template <class T> struct CompareType<Ref<T>> {
    using type = Ref<T>;
    static Value toValue(const Ref<T>& r) { return r.id != 0 ? Value(r.id) : Value(); }
};

// One step of a key path through a to-one relationship.
struct PathStep {
    std::string column; // reference column in the outer table
    std::string target; // table it points at
};

// Wraps a condition on the innermost table of a path into one on the outer table.
Predicate wrapPath(const std::vector<PathStep>& path, Predicate inner, bool uniqueEquality);

// A field, possibly reached through to-one relationships, of type M.
template <class M> class Key {
public:
    using V = typename CompareType<M>::type;

    Key(std::string column, bool unique, std::vector<PathStep> path = {})
        : column_(std::move(column)), unique_(unique), path_(std::move(path)) {}

    Predicate operator==(const V& v) const { return make("=", v, unique_); }
    Predicate operator!=(const V& v) const { return make("!=", v, false); }
    Predicate operator<(const V& v) const { return make("<", v, false); }
    Predicate operator<=(const V& v) const { return make("<=", v, false); }
    Predicate operator>(const V& v) const { return make(">", v, false); }
    Predicate operator>=(const V& v) const { return make(">=", v, false); }
    // Equal to one of the values; no values match no row. A connection keeps every statement text it has
    // prepared, so the list is padded with its last value (the same rows match) to a power of two: lists of
    // every length share a few texts instead of leaving a statement each.
    Predicate in(const std::vector<V>& values) const {
        if (values.empty()) {
            return Predicate("0", {});
        }
        const size_t width = values.size() <= kPaddedListLimit ? std::bit_ceil(values.size()) : values.size();
        std::string marks = "?";
        std::vector<Value> args{CompareType<M>::toValue(values.front())};
        for (size_t i = 1; i < width; ++i) {
            marks += ",?";
            args.push_back(CompareType<M>::toValue(values[std::min(i, values.size() - 1)]));
        }
        return wrap(Predicate(quoted() + " IN (" + marks + ")", std::move(args)), false);
    }
    Predicate isNil() const { return wrap(Predicate(quoted() + " IS NULL", {}), false); }
    Predicate isNotNil() const { return wrap(Predicate(quoted() + " IS NOT NULL", {}), false); }
    // Nil or the empty text.
    Predicate isEmpty() const {
        return wrap(Predicate("(" + quoted() + " IS NULL OR " + quoted() + " = '')", {}), false);
    }
    Predicate isNotEmpty() const {
        return wrap(Predicate("(" + quoted() + " IS NOT NULL AND " + quoted() + " != '')", {}), false);
    }

private:
    // Longer lists are rare and keep their own length: padding them could pass SQLite's limit of values.
    static constexpr size_t kPaddedListLimit = 4096;

    std::string quoted() const { return "\"" + column_ + "\""; }
    Predicate make(const char* op, const V& v, bool uniqueEquality) const {
        return wrap(Predicate(quoted() + " " + op + " ?", {CompareType<M>::toValue(v)}), uniqueEquality);
    }
    Predicate wrap(Predicate inner, bool uniqueEquality) const {
        return path_.empty() ? inner : wrapPath(path_, std::move(inner), uniqueEquality);
    }

    std::string column_;
    bool unique_;
    std::vector<PathStep> path_;
};

template <class E, class M> Key<M> key(M E::*member) {
    const auto& f = E::info().fieldOf(member);
    return Key<M>(f.column.name, f.column.unique);
}

// A field of the object at the end of a to-one relationship: key(&MessageDB::showOwner, &UserDB::pin).
template <class E, class T, class M> Key<M> key(Ref<T> E::*ref, M T::*member) {
    const auto& f = T::info().fieldOf(member);
    return Key<M>(f.column.name, f.column.unique,
                  {PathStep{E::info().fieldOf(ref).column.name, T::entityName}});
}

template <class E, class T, class U, class M> Key<M> key(Ref<T> E::*ref, Ref<U> T::*ref2, M U::*member) {
    const auto& f = U::info().fieldOf(member);
    return Key<M>(f.column.name, f.column.unique,
                  {PathStep{E::info().fieldOf(ref).column.name, T::entityName},
                   PathStep{T::info().fieldOf(ref2).column.name, U::entityName}});
}

struct Sort {
    std::string column;
    bool ascending = true;
};

template <class E, class M> Sort asc(M E::*member) {
    return Sort{E::info().fieldOf(member).column.name, true};
}

template <class E, class M> Sort desc(M E::*member) {
    return Sort{E::info().fieldOf(member).column.name, false};
}

// A text field read as its start only: at most maxBytes bytes of its UTF-8, ending on a whole
// character, with cut set on each row whose text was longer. The rest is never read.
template <class E> struct TextStart {
    std::optional<QString> E::*text = nullptr;
    int maxBytes = 0;
    bool E::*cut = nullptr;
};

// What to fetch: condition, order, limit, and for keyset paging the last row of
// the previous page (rows after it in the sort order, ties broken by id); and,
// for a list that shows only the start of a text from outside, that text's start.
template <class E> struct Fetch {
    Predicate where;
    std::vector<Sort> sorts;
    int limit = 0;
    std::optional<E> after;
    std::optional<TextStart<E>> textStart = std::nullopt;
};

// A column to set in a bulk update.
struct Assignment {
    std::string column;
    Value value;
};

template <class E, class M> Assignment assign(M E::*member, const M& value) {
    return Assignment{E::info().fieldOf(member).column.name, ValueTraits<M>::toValue(value)};
}

// Rows after the one whose sort values (then id) are given, in the order of the sorts.
Predicate afterRow(const std::vector<Sort>& sorts, const std::vector<Value>& sortValues, ObjectId id);

} // namespace store
