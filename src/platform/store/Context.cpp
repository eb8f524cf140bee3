/*
 * Turns entity descriptions, predicates and sorts into SQL and runs it through the statements a
 * Connection keeps by their text. Reads go through guardedRead(), which logs a failure in the main
 * context and lets it throw in a save. Writes go straight to the connection, note each changed row
 * in changes_ and keep knownRows_ in step, so that a save can skip reading rows it already knows.
 * In row reads the id is column 0 and field i is column i + 1, and the code here and the templates
 * in the header rely on that.
 */
#include "platform/store/Context.h"

#include "platform/log/LogLevel.h"
#include "platform/store/Connection.h"

#include <QThread>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace store {

Connection::Connection(const std::string& path, int flags) : db_(path, flags) {}

// The statements are finalized in the body, before the member db_ is destroyed, because SQLite
// does not close a connection that still has prepared statements.
Connection::~Connection() {
    for (auto& entry : cache_) {
        sqlite3_finalize(entry.second);
    }
}

// The same text gives the same handle, so asking for a text again while its rows are still being
// stepped restarts that read. Values belong in bindings, not in the text, or the cache grows by
// one statement for each value.
sqlite3_stmt* Connection::statement(const std::string& sql) {
    if (owner_ != nullptr && QThread::currentThread() != owner_) {
        throw std::logic_error("the main context reads on the main thread only");
    }
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db_.getHandle(), sql.c_str(), int(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    // A statement that fails to prepare is not cached, so the next call with that text tries
    // again.
    if (rc != SQLITE_OK) {
        throw SQLite::Exception(db_.getHandle(), rc);
    }
    cache_.emplace(sql, st);
    return st;
}

bool Connection::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Reset before the throw, so that a failed statement does not stay active on the connection.
    sqlite3_reset(statement);
    throw SQLite::Exception(db_.getHandle(), rc);
}

void Connection::run(const std::string& sql) {
    sqlite3_stmt* st = statement(sql);
    while (step(st)) {
    }
    sqlite3_reset(st);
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

// The type is asked first, because fetching the text may convert the value, and the byte count
// comes after the text, because it then counts the UTF-8 just fetched. A blob is read as UTF-8
// text, and NULL gives an empty Value.
Value columnValue(sqlite3_stmt* st, int index) {
    switch (sqlite3_column_type(st, index)) {
    case SQLITE_INTEGER:
        return Value(qint64(sqlite3_column_int64(st, index)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(st, index));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
        return Value(QString::fromUtf8(text, sqlite3_column_bytes(st, index)));
    }
    default:
        return Value();
    }
}

// Each column ends in a comma because id closes the list, in the direction of the last sort: one
// descending sort on date gives ORDER BY "date" DESC, id DESC. Without sorts there is no ORDER BY,
// and the order of the rows is up to SQLite.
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

// The id has to be the first result column. The list is returned only once the statement has run
// to its end; an error on the way throws, so no partial list gets out.
std::vector<ObjectId> collectIds(Connection& connection, sqlite3_stmt* st) {
    std::vector<ObjectId> ids;
    while (connection.step(st)) {
        ids.push_back(sqlite3_column_int64(st, 0));
    }
    sqlite3_reset(st);
    return ids;
}

} // namespace

Context::Context(Connection& connection) : connection_(connection) {}

// SQLite counts parameters from 1. Callers with one more parameter bind it themselves at the
// number of values + 1.
void Context::bindAll(sqlite3_stmt* statement, const std::vector<Value>& values, int from) {
    int index = from;
    for (const auto& v : values) {
        if (const auto* i = std::get_if<qint64>(&v)) {
            sqlite3_bind_int64(statement, index, *i);
        } else if (const auto* d = std::get_if<double>(&v)) {
            sqlite3_bind_double(statement, index, *d);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone at the end of this
            // branch, before the statement is stepped.
            sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, index);
        }
        ++index;
    }
}

namespace {

// Runs a read; in the main context a failure is logged and answers false, in a save it throws on.
template <class Read>
bool guardedRead(bool readsThrow, sqlite3_stmt* const* statement, const std::string& sql, const Read& read,
                 std::string* error = nullptr) {
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        // The caller passes the address of its pointer because the read sets it only once the
        // statement is prepared. It is still null when preparing failed or the thread was wrong,
        // and there is nothing to reset.
        if (*statement != nullptr) {
            sqlite3_reset(*statement);
        }
        // In a save the exception itself carries the reason, so neither the log nor *error is
        // written.
        if (readsThrow) {
            throw;
        }
        if (error != nullptr) {
            *error = e.what();
        }
        LogLevel::error(QStringLiteral("Store: a read failed (%1): %2")
                            .arg(QString::fromStdString(sql), QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace

namespace {

// The UTF-8 read up to its last whole character: a read cut inside a character leaves that character out.
QString wholeCharacters(const QByteArray& utf8) {
    // Steps back over continuation bytes, three at most since a character has up to four bytes,
    // then compares the length its lead byte announces with what is there. For "a€" cut to the
    // bytes 61 E2 82, lead stops at 1, E2 announces 3 bytes, 1 + 3 is more than 3, so end becomes
    // 1 and "a" remains. Empty input leaves lead at -1 and gives an empty string.
    qsizetype end = utf8.size();
    qsizetype lead = end - 1;
    while (lead > 0 && lead > end - 4 && (uchar(utf8[lead]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead >= 0) {
        const uchar c = uchar(utf8[lead]);
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (lead + length > end) {
            end = lead;
        }
    }
    return QString::fromUtf8(utf8.constData(), end);
}

// The select list of an entity with one text column as its type alone: SQLite answers typeof() from
// the record's header, without loading the value. Answers the list and the column's index in it.
std::pair<std::string, size_t> listWithTextType(const EntityMeta& meta, const std::string& column) {
    // The other columns keep their places, so rows are unpacked as in a plain read. Columns a and
    // body with body as the text give id,"a",typeof("body") and the index 2. Index 0 is the id's
    // place and therefore also means that the column was not found.
    std::string list = "id";
    size_t textIndex = 0;
    for (size_t i = 0; i < meta.columns.size(); ++i) {
        const std::string name = "\"" + meta.columns[i].name + "\"";
        if (meta.columns[i].name == column) {
            list += ",typeof(" + name + ")";
            textIndex = i + 1;
        } else {
            list += "," + name;
        }
    }
    if (textIndex == 0) {
        throw std::logic_error("no column " + column + " in " + meta.table);
    }
    return {list, textIndex};
}

// Reads the start of one row's text through SQLite's incremental blob reading, so that the rest is
// never loaded; one handle serves a whole query, moved from row to row. Throws when SQLite fails.
class TextStartReader {
public:
    // A negative limit counts as 0, which reads no bytes of any text.
    TextStartReader(sqlite3* db, const EntityMeta& meta, const std::string& column, int maxBytes)
        : db_(db), table_(meta.table), column_(column), maxBytes_(std::max(0, maxBytes)) {}
    ~TextStartReader() { sqlite3_blob_close(blob_); }
    TextStartReader(const TextStartReader&) = delete;
    TextStartReader& operator=(const TextStartReader&) = delete;

    // The value of the column whose type typeof() named: its start for a text, else nothing.
    Value read(const char* type, ObjectId id, bool& cut) {
        cut = false;
        // SQLite opens a blob handle on text and blob values only and reports an error for NULL,
        // integers and reals, so those are answered before it is asked.
        if (type == nullptr || (std::strcmp(type, "text") != 0 && std::strcmp(type, "blob") != 0)) {
            return Value();
        }
        // The first row opens the handle, read-only; later rows only move it, which works because
        // the table and column stay the same.
        int rc = blob_ == nullptr
                     ? sqlite3_blob_open(db_, "main", table_.c_str(), column_.c_str(), id, 0, &blob_)
                     : sqlite3_blob_reopen(blob_, id);
        QByteArray start;
        if (rc == SQLITE_OK) {
            const int bytes = sqlite3_blob_bytes(blob_);
            // A text of exactly maxBytes_ is whole; one byte more makes it cut. With a limit of 4,
            // a text of 10 bytes gives its first 4, or fewer when the fourth falls inside a
            // character.
            cut = bytes > maxBytes_;
            start.resize(std::min(bytes, maxBytes_));
            rc = sqlite3_blob_read(blob_, start.data(), int(start.size()), 0);
        }
        if (rc != SQLITE_OK) {
            // A handle that failed to move is no longer usable.
            sqlite3_blob_close(blob_);
            blob_ = nullptr;
            throw SQLite::Exception(db_, rc);
        }
        return Value(cut ? wholeCharacters(start) : QString::fromUtf8(start));
    }

private:
    sqlite3* db_;
    std::string table_;
    std::string column_;
    int maxBytes_;
    sqlite3_blob* blob_ = nullptr;
};

} // namespace

bool Context::query(const EntityMeta& meta, const Predicate& where, const std::vector<Sort>& sorts, int limit,
                    const std::function<void(const std::vector<Value>&, bool cut)>& row, std::string* error,
                    const TextCut* cut) const {
    std::string list = meta.selectList;
    // Stays 0 without a cut. As 0 is also the id's index, the loop below tests for it before it
    // leaves a column out.
    size_t textIndex = 0;
    if (cut != nullptr) {
        std::tie(list, textIndex) = listWithTextType(meta, cut->column);
    }
    std::string sql = "SELECT " + list + " FROM \"" + meta.table + "\"";
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    sql += orderBy(sorts);
    if (limit > 0) {
        // The limit is a parameter, so reads that differ only in their page size share one cached
        // statement. Zero or less means no limit.
        sql += " LIMIT ?";
    }
    // Declared outside the read so that guardedRead() can reset the statement after a failure
    // halfway through the rows.
    sqlite3_stmt* st = nullptr;
    return guardedRead(
        readsThrow_, &st, sql,
        [&] {
            st = connection_.statement(sql);
            bindAll(st, where.args());
            if (limit > 0) {
                // The limit is the last parameter: after two predicate values it is number 3.
                sqlite3_bind_int(st, int(where.args().size()) + 1, limit);
            }
            std::optional<TextStartReader> starts;
            if (cut != nullptr) {
                starts.emplace(connection_.db().getHandle(), meta, cut->column, cut->maxBytes);
            }
            const int columns = int(meta.columns.size()) + 1;
            // One vector serves all rows and is overwritten by the next, so the callback has to
            // copy what it keeps.
            std::vector<Value> values(columns);
            while (connection_.step(st)) {
                for (int i = 0; i < columns; ++i) {
                    values[i] = size_t(i) == textIndex && textIndex != 0 ? Value() : columnValue(st, i);
                }
                bool textCut = false;
                if (starts) {
                    // Read while the statement still holds its read: the start belongs to the row just read.
                    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, int(textIndex)));
                    values[textIndex] = starts->read(type, sqlite3_column_int64(st, 0), textCut);
                } else if (known_ != nullptr && limit == 1) {
                    // Only reads limited to one row, as first() and get() make them, are
                    // remembered. A list is not, and neither is a read with a cut, whose text
                    // would be incomplete. The id is passed on its own, so the columns start at
                    // the second value.
                    known_->remember(meta, std::get<qint64>(values[0]),
                                     std::vector<Value>(values.begin() + 1, values.end()));
                }
                row(values, textCut);
            }
            sqlite3_reset(st);
        },
        error);
}

bool Context::queryTextStart(const EntityMeta& meta, const std::string& column, ObjectId id, int maxBytes,
                             const std::function<void(const std::vector<Value>&)>& row) const {
    // Plain names, not a structured binding: clang before 16 cannot capture those in the lambda below.
    std::string list;
    size_t textIndex = 0;
    std::tie(list, textIndex) = listWithTextType(meta, column);
    const std::string sql = "SELECT " + list + " FROM \"" + meta.table + "\" WHERE id = ?";
    sqlite3_stmt* st = nullptr;
    return guardedRead(readsThrow_, &st, sql, [&] {
        st = connection_.statement(sql);
        sqlite3_bind_int64(st, 1, id);
        // No row with this id is not a failure: the callback is not called and the read still
        // counts as successful.
        if (!connection_.step(st)) {
            sqlite3_reset(st);
            return;
        }
        std::vector<Value> values(meta.columns.size() + 1);
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = i == textIndex ? Value() : columnValue(st, int(i));
        }
        // Read while the statement still holds its read: the start belongs to the row just read.
        TextStartReader starts(connection_.db().getHandle(), meta, column, maxBytes);
        bool cut = false;
        values[textIndex] =
            starts.read(reinterpret_cast<const char*>(sqlite3_column_text(st, int(textIndex))), id, cut);
        sqlite3_reset(st);
        row(values);
    });
}

qint64 Context::countRows(const EntityMeta& meta, const Predicate& where) const {
    std::string sql = "SELECT count(*) FROM \"" + meta.table + "\"";
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    return aggregate(sql, where);
}

qint64 Context::sumRows(const EntityMeta& meta, const std::string& column, const Predicate& where) const {
    // SUM over no rows is NULL, which IFNULL turns into 0. A total beyond 64 bits makes SQLite
    // fail the statement, and that is handled like any other failed read.
    std::string sql = "SELECT IFNULL(SUM(\"" + column + "\"), 0) FROM \"" + meta.table + "\"";
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    return aggregate(sql, where);
}

qint64 Context::aggregate(const std::string& sql, const Predicate& where) const {
    qint64 n = 0;
    sqlite3_stmt* st = nullptr;
    const bool read = guardedRead(readsThrow_, &st, sql, [&] {
        st = connection_.statement(sql);
        bindAll(st, where.args());
        n = connection_.step(st) ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_reset(st);
    });
    // In the main context a failed read also answers 0, so a caller cannot tell it from an empty
    // table; in a save the exception has already left this method.
    return read ? n : 0;
}

// known_ points into this very object, which holds because a Context cannot be copied. From here
// on failed reads throw and reads of one row are remembered.
WriteContext::WriteContext(Connection& connection) : Context(connection) {
    readsThrow_ = true;
    known_ = &knownRows_;
}

// Entries are kept in order and not merged: an object inserted and then updated in the same save
// appears twice.
void WriteContext::record(const std::string& table, ObjectId id, StoreChanges::Kind kind) {
    changes_.changes.push_back(StoreChanges::Change{table, id, kind});
}

ObjectId WriteContext::insertRow(const EntityMeta& meta, const std::vector<Value>& values) {
    sqlite3_stmt* st = connection_.statement(meta.insertSql);
    bindAll(st, values);
    connection_.step(st);
    sqlite3_reset(st);
    sqlite3* db = connection_.db().getHandle();
    // Has to be checked before the id is read: an ignored insert leaves
    // sqlite3_last_insert_rowid() at the row inserted before it, and the new object would take
    // that row's id.
    if (sqlite3_changes(db) == 0) {
        return 0; // a duplicate the unique index turned away
    }
    const ObjectId id = sqlite3_last_insert_rowid(db);
    record(meta.table, id, StoreChanges::Kind::Inserted);
    knownRows_.written(meta, id, values);
    return id;
}

void WriteContext::updateRow(const EntityMeta& meta, ObjectId id, const std::vector<Value>& values) {
    // Only the columns that differ are written: an index none of whose columns is written costs no
    // page, and every page is a frame in the log. What the row holds is known without reading it when
    // this save read or wrote it last (an incoming message is inserted, then updated once attached).
    std::vector<Value> read;
    // Points into knownRows_, so the comparison below is finished before written() or remember()
    // changes what is held there.
    const KnownRows::Row* known = knownRows_.row(meta, id);
    if (known == nullptr) {
        sqlite3_stmt* row = connection_.statement(meta.rowSql);
        sqlite3_bind_int64(row, 1, id);
        // With no such row nothing is written and no change is recorded.
        if (!connection_.step(row)) {
            sqlite3_reset(row);
            return;
        }
        read.reserve(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            read.push_back(columnValue(row, int(i) + 1));
        }
        sqlite3_reset(row);
    }
    const std::vector<Value>& stored = known != nullptr ? known->columns : read;
    std::string sets;
    std::vector<Value> changed;
    for (size_t i = 0; i < values.size(); ++i) {
        if (stored[i] != values[i]) {
            // If only the second and third of the columns a, b, c differ, this builds "b"=?,"c"=?
            // with parameters 1 and 2, and the id becomes parameter 3.
            sets += (changed.empty() ? "\"" : ",\"") + meta.columns[i].name + "\"=?";
            changed.push_back(values[i]);
        }
    }
    if (!changed.empty()) {
        sqlite3_stmt* st = connection_.statement("UPDATE \"" + meta.table + "\" SET " + sets + " WHERE id=?");
        bindAll(st, changed);
        sqlite3_bind_int64(st, int(changed.size()) + 1, id);
        connection_.step(st);
        sqlite3_reset(st);
        knownRows_.written(meta, id, values);
    } else if (known == nullptr) {
        // Nothing differed, but the row has been read, so the next update in this save can compare
        // without reading it again.
        knownRows_.remember(meta, id, std::move(read));
    }
    // Recorded even when no column differed, so the object is listed as updated in either case.
    record(meta.table, id, StoreChanges::Kind::Updated);
}

std::vector<ObjectId> WriteContext::updateRows(const EntityMeta& meta, const Predicate& where,
                                               const std::vector<Assignment>& assignments) {
    if (assignments.empty()) {
        return {};
    }
    // One row by id (as setting one field does) needs no list of the changed rows, which costs the
    // statement a table of its own: whether the row was there is enough.
    if (where.sql() == "id = ?" && where.args().size() == 1) {
        // An argument that is not an integer becomes 0, which is no object's id, and the answer
        // below is then an empty list.
        const ObjectId id =
            std::get_if<qint64>(&where.args().front()) ? std::get<qint64>(where.args().front()) : 0;
        std::string sql = "UPDATE \"" + meta.table + "\" SET ";
        std::vector<Value> values;
        values.reserve(assignments.size() + 1);
        for (size_t i = 0; i < assignments.size(); ++i) {
            sql += (i ? ",\"" : "\"") + assignments[i].column + "\"=?";
            values.push_back(assignments[i].value);
        }
        values.push_back(Value(id));
        sqlite3_stmt* st = connection_.statement(sql + " WHERE id=?");
        bindAll(st, values);
        connection_.step(st);
        sqlite3_reset(st);
        // sqlite3_changes() speaks of the latest write on the connection, so it is asked before
        // any other statement runs. Zero means that no row has this id.
        if (id == 0 || sqlite3_changes(connection_.db().getHandle()) == 0) {
            return {};
        }
        // The new values are known here, so they are passed on, whereas the general path below
        // forgets its rows.
        knownRows_.assigned(meta, id, assignments);
        record(meta.table, id, StoreChanges::Kind::Updated);
        return {id};
    }
    std::string sql = "UPDATE \"" + meta.table + "\" SET ";
    std::vector<Value> values;
    for (size_t i = 0; i < assignments.size(); ++i) {
        sql += (i ? ",\"" : "\"") + assignments[i].column + "\"=?";
        values.push_back(assignments[i].value);
    }
    // An empty predicate adds no WHERE, and the update then covers every row of the table.
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    sql += " RETURNING id";
    // Parameters are numbered as they stand in the text, so the assigned values come first and
    // those of the predicate after them.
    values.insert(values.end(), where.args().begin(), where.args().end());
    sqlite3_stmt* st = connection_.statement(sql);
    bindAll(st, values);
    std::vector<ObjectId> ids = collectIds(connection_, st);
    for (ObjectId id : ids) {
        knownRows_.forget(meta, id);
        record(meta.table, id, StoreChanges::Kind::Updated);
    }
    return ids;
}

std::vector<ObjectId> WriteContext::removeRows(const EntityMeta& meta, const Predicate& where) {
    std::string sql = "DELETE FROM \"" + meta.table + "\"";
    // As in updateRows(), an empty predicate means the whole table.
    if (!where.isEmpty()) {
        sql += " WHERE " + where.sql();
    }
    sql += " RETURNING id";
    sqlite3_stmt* st = connection_.statement(sql);
    bindAll(st, where.args());
    std::vector<ObjectId> ids = collectIds(connection_, st);
    // The references to a removed row are cleared by SQLite itself, in rows of other tables.
    knownRows_.clear();
    // Only the rows deleted from this table are recorded; rows elsewhere whose references SQLite
    // cleared do not appear in changes_.
    for (ObjectId id : ids) {
        record(meta.table, id, StoreChanges::Kind::Deleted);
    }
    return ids;
}

} // namespace store
