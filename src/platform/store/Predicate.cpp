#include "platform/store/Predicate.h"

namespace store {

namespace {

std::set<std::string> unite(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> all = a;
    all.insert(b.begin(), b.end());
    return all;
}

std::vector<Value> concat(const std::vector<Value>& a, const std::vector<Value>& b) {
    std::vector<Value> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

} // namespace

Predicate operator&&(const Predicate& a, const Predicate& b) {
    if (a.isEmpty()) {
        return b;
    }
    if (b.isEmpty()) {
        return a;
    }
    return Predicate("(" + a.sql_ + " AND " + b.sql_ + ")", concat(a.args_, b.args_),
                     unite(a.tables_, b.tables_));
}

Predicate operator||(const Predicate& a, const Predicate& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return Predicate();
    }
    return Predicate("(" + a.sql_ + " OR " + b.sql_ + ")", concat(a.args_, b.args_),
                     unite(a.tables_, b.tables_));
}

Predicate operator!(const Predicate& a) {
    if (a.isEmpty()) {
        return Predicate("0", {});
    }
    return Predicate("(NOT " + a.sql_ + ")", a.args_, a.tables_);
}

Predicate wrapPath(const std::vector<PathStep>& path, Predicate inner, bool uniqueEquality) {
    std::string sql = inner.sql();
    std::set<std::string> tables = inner.tables();
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        // An equality on a unique key names at most one row, so the innermost
        // step can compare with it directly and let an index on the reference serve.
        const bool scalar = uniqueEquality && step == path.rbegin();
        sql = "\"" + step->column + "\"" + (scalar ? " = " : " IN ") + "(SELECT id FROM \"" + step->target +
              "\" WHERE " + sql + ")";
        tables.insert(step->target);
    }
    return Predicate(sql, inner.args(), tables);
}

Predicate afterRow(const std::vector<Sort>& sorts, const std::vector<Value>& sortValues, ObjectId id) {
    std::vector<Sort> keys = sorts;
    std::vector<Value> values = sortValues;
    keys.push_back(Sort{"id", sorts.empty() ? true : sorts.back().ascending});
    // Built in place: moving a temporary variant makes GCC 12 warn of an uninitialised QString.
    values.emplace_back(std::in_place_type<qint64>, id);

    // SQLite orders nil before every value. "Beyond" is later in the sort order;
    // the shape of each term depends only on whether the bound value is nil.
    std::string sql;
    std::vector<Value> args;
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string term;
        std::vector<Value> termArgs;
        for (size_t j = 0; j < i; ++j) {
            term += "\"" + keys[j].column + "\" IS ? AND ";
            termArgs.push_back(values[j]);
        }
        const std::string col = "\"" + keys[i].column + "\"";
        const bool nil = std::holds_alternative<std::monostate>(values[i]);
        if (keys[i].ascending) {
            if (nil) {
                term += col + " IS NOT NULL";
            } else {
                term += col + " > ?";
                termArgs.push_back(values[i]);
            }
        } else {
            if (nil) {
                continue; // nothing sorts before nil
            }
            term += "(" + col + " < ? OR " + col + " IS NULL)";
            termArgs.push_back(values[i]);
        }
        sql += (sql.empty() ? "(" : " OR (") + term + ")";
        args.insert(args.end(), termArgs.begin(), termArgs.end());
    }
    if (sql.empty()) {
        return Predicate("0", {});
    }
    return Predicate("(" + sql + ")", args);
}

} // namespace store
