#include "platform/store/Context.h"

#include "platform/store/Connection.h"

#include <sqlite3.h>

namespace store {

Connection::Connection(const std::string& path, int flags) : db_(path, flags) {}

SQLite::Statement& Connection::statement(const std::string& sql) {
    auto& slot = cache_[sql];
    if (!slot) {
        slot = std::make_unique<SQLite::Statement>(db_, sql);
    } else {
        slot->reset();
        slot->clearBindings();
    }
    return *slot;
}

bool StoreChanges::touches(const std::string& table) const {
    for (const auto& c : changes) {
        if (c.table == table) {
            return true;
        }
    }
    return false;
}

bool StoreChanges::contains(const std::string& table, ObjectId id, Kind kind) const {
    for (const auto& c : changes) {
        if (c.id == id && c.kind == kind && c.table == table) {
            return true;
        }
    }
    return false;
}

namespace {

Value columnValue(SQLite::Statement& statement, int index) {
    SQLite::Column column = statement.getColumn(index);
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return Value(qint64(column.getInt64()));
    case SQLITE_FLOAT:
        return Value(column.getDouble());
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return Value(QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes()));
    default:
        return Value();
    }
}

std::string orderBy(const std::vector<Sort>& sorts) {
    if (sorts.empty()) {
        return {};
    }
    std::string sql = " ORDER BY ";
    for (const auto& s : sorts) {
        sql += "\"" + s.column + "\"" + (s.ascending ? " ASC, " : " DESC, ");
    }
    // Ties go by id, as keyset paging expects.
    return sql + (sorts.back().ascending ? "id ASC" : "id DESC");
}

} // namespace

Context::Context(Connection& connection) : connection_(connection) {}

SQLite::Statement& Context::statement(const std::string& sql) const {
    return connection_.statement(sql);
}

void Context::bindAll(SQLite::Statement& statement, const std::vector<Value>& values, int from) {
    int index = from;
    for (const auto& v : values) {
        if (const auto* i = std::get_if<qint64>(&v)) {
            statement.bind(index, int64_t(*i));
        } else if (const auto* d = std::get_if<double>(&v)) {
            statement.bind(index, *d);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            statement.bind(index, s->toStdString());
        } else {
            statement.bind(index);
        }
        ++index;
    }
}

void Context::query(const EntityMeta& meta, const Predicate& where, const std::vector<Sort>& sorts, int limit,
                    const std::function<void(const std::vector<Value>&)>& row) const {
    std::string sql = "SELECT " + meta.selectList + " FROM \"" + meta.table + "\"";
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    sql += orderBy(sorts);
    if (limit > 0) {
        sql += " LIMIT ?";
    }
    SQLite::Statement& st = statement(sql);
    bindAll(st, where.args());
    if (limit > 0) {
        st.bind(int(where.args().size()) + 1, limit);
    }
    const int columns = int(meta.columns.size()) + 1;
    std::vector<Value> values(columns);
    while (st.executeStep()) {
        for (int i = 0; i < columns; ++i) {
            values[i] = columnValue(st, i);
        }
        row(values);
    }
    st.reset();
}

qint64 Context::countRows(const EntityMeta& meta, const Predicate& where) const {
    std::string sql = "SELECT count(*) FROM \"" + meta.table + "\"";
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    SQLite::Statement& st = statement(sql);
    bindAll(st, where.args());
    qint64 n = st.executeStep() ? st.getColumn(0).getInt64() : 0;
    st.reset();
    return n;
}

WriteContext::WriteContext(Connection& connection) : Context(connection) {}

void WriteContext::record(const std::string& table, ObjectId id, StoreChanges::Kind kind) {
    changes_.changes.push_back(StoreChanges::Change{table, id, kind});
}

ObjectId WriteContext::insertRow(const EntityMeta& meta, const std::vector<Value>& values) {
    SQLite::Statement& st = statement(meta.insertSql);
    bindAll(st, values);
    st.exec();
    if (connection_.db().getChanges() == 0) {
        return 0; // a duplicate the unique index turned away
    }
    const ObjectId id = connection_.db().getLastInsertRowid();
    record(meta.table, id, StoreChanges::Kind::Inserted);
    return id;
}

void WriteContext::updateRow(const EntityMeta& meta, ObjectId id, const std::vector<Value>& values) {
    SQLite::Statement& st = statement(meta.updateSql);
    bindAll(st, values);
    st.bind(int(values.size()) + 1, int64_t(id));
    st.exec();
    if (connection_.db().getChanges() > 0) {
        record(meta.table, id, StoreChanges::Kind::Updated);
    }
}

std::vector<ObjectId> WriteContext::updateRows(const EntityMeta& meta, const Predicate& where,
                                               const std::vector<Assignment>& assignments) {
    std::vector<ObjectId> ids;
    if (assignments.empty()) {
        return ids;
    }
    std::string sql = "UPDATE \"" + meta.table + "\" SET ";
    std::vector<Value> values;
    for (size_t i = 0; i < assignments.size(); ++i) {
        sql += (i ? ",\"" : "\"") + assignments[i].column + "\"=?";
        values.push_back(assignments[i].value);
    }
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    sql += " RETURNING id";
    values.insert(values.end(), where.args().begin(), where.args().end());
    SQLite::Statement& st = statement(sql);
    bindAll(st, values);
    while (st.executeStep()) {
        ids.push_back(st.getColumn(0).getInt64());
    }
    st.reset();
    for (ObjectId id : ids) {
        record(meta.table, id, StoreChanges::Kind::Updated);
    }
    return ids;
}

std::vector<ObjectId> WriteContext::removeRows(const EntityMeta& meta, const Predicate& where) {
    std::string sql = "DELETE FROM \"" + meta.table + "\"";
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    sql += " RETURNING id";
    SQLite::Statement& st = statement(sql);
    bindAll(st, where.args());
    std::vector<ObjectId> ids;
    while (st.executeStep()) {
        ids.push_back(st.getColumn(0).getInt64());
    }
    st.reset();
    for (ObjectId id : ids) {
        record(meta.table, id, StoreChanges::Kind::Deleted);
    }
    return ids;
}

} // namespace store
