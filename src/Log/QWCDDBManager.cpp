/*
 * Keeps log records and one server setting in a SQLite file. Each operation first asks database()
 * for the connection, which opens or reopens the file as needed, so a failed open is retried at
 * the next call. Log queries are built in two matched halves: whereClause writes the placeholders
 * and bindFilter supplies their values. SQLite errors arrive as exceptions and are caught inside
 * each method, so callers see just an empty optional or false.
 */
#include "Log/QWCDDBManager.h"

#include "Log/Sandbox.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/PrivateFiles.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>

namespace {

// Runs at every open; IF NOT EXISTS leaves present tables alone, so a column added here does not
// reach a file that already has the table. The date column holds milliseconds since the epoch.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS Log (id INTEGER PRIMARY KEY, date INTEGER NOT NULL, "
                            "model TEXT, interface TEXT, level INTEGER NOT NULL DEFAULT 0, content TEXT);"
                            "CREATE INDEX IF NOT EXISTS Log_date ON Log(date);"
                            "CREATE TABLE IF NOT EXISTS ServerConfig (id INTEGER PRIMARY KEY, "
                            "localServer INTEGER NOT NULL DEFAULT 0, serverip TEXT);";

std::string utf8(const QString& text) {
    return text.toStdString();
}

// A NULL column reads as an empty string.
QString text(const SQLite::Column& column) {
    return QString::fromUtf8(column.getText());
}

// "%", "_" and the escape character itself stand for themselves.
QString likePattern(const QString& search) {
    QString escaped = search;
    // The backslash must be doubled first; done later, it would also double the ones added before
    // "%" and "_". A search for "5%_a" ends as "%5\%\_a%".
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// The WHERE clause of a filter; its parameters are bound by bindFilter in the same order.
std::string whereClause(const LogFilter& filter) {
    // The result starts with a blank so it can be appended straight to a table name. Level 2 with
    // a search gives " WHERE level = ? AND content LIKE ? ESCAPE '\'"; an empty filter gives
    // nothing. SQLite's LIKE ignores case for ASCII letters by default.
    std::string where;
    if (filter.level) {
        where = " WHERE level = ?";
    }
    if (!filter.search.isEmpty()) {
        where += where.empty() ? " WHERE " : " AND ";
        where += "content LIKE ? ESCAPE '\\'";
    }
    return where;
}

void bindFilter(SQLite::Statement& query, const LogFilter& filter) {
    // Placeholders count from 1, and the index advances just for conditions present: a search
    // without a level binds at 1. A level of 0 is still a condition, because the optional is
    // tested and not its value.
    int index = 1;
    if (filter.level) {
        query.bind(index++, *filter.level);
    }
    if (!filter.search.isEmpty()) {
        query.bind(index++, utf8(likePattern(filter.search)));
    }
}

void logFailure(const char* what, const std::exception& error) {
    Log::info(
        QStringLiteral("log store: %1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(error.what())));
}

} // namespace

QWCDDBManager& QWCDDBManager::sharedInstance() {
    // The static instance is built on the first call, which must therefore come from the main
    // thread too.
    Q_ASSERT(dispatch::isMainThread());
    static QWCDDBManager manager;
    return manager;
}

QWCDDBManager::QWCDDBManager() {
    // Opens the file early; a failure is not fatal here, since every operation calls database()
    // again.
    database();
}

// Defined here because the header just forward-declares SQLite::Database, and unique_ptr needs the
// complete type to delete it.
QWCDDBManager::~QWCDDBManager() = default;

QString QWCDDBManager::storePath() {
    return Sandbox::docPath() + QStringLiteral("/1111_log.s");
}

// The pointer belongs to db_ and dies when a later call finds the path changed, so fetch it anew
// for each operation and do not store it.
SQLite::Database* QWCDDBManager::database() {
    const QString path = storePath();
    if (db_ && path == openPath_) {
        return db_.get();
    }
    // Both are cleared before the attempt, so a failure leaves no connection to the old file and
    // the next call tries again.
    db_.reset();
    openPath_.clear();
    try {
        if (!store::makePrivateFolder(Sandbox::docPath()) || !store::makePrivateFile(path)) {
            Log::info(QStringLiteral("Unresolved error %1, %2")
                          .arg(path, QStringLiteral("cannot create the file")));
            return nullptr;
        }
        auto db =
            std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Waits up to 5000 ms for a lock held by another connection; set first so that it covers
        // the statements below.
        db->setBusyTimeout(5000);
        db->exec("PRAGMA journal_mode=WAL");
        db->exec(kSchema);
        // Stored after the schema has run: if an earlier step throws, the local pointer closes the
        // file and db_ stays null.
        db_ = std::move(db);
        openPath_ = path;
    } catch (const std::exception& error) {
        Log::info(QStringLiteral("Unresolved error %1, %2").arg(path, QString::fromUtf8(error.what())));
    }
    return db_.get();
}

bool QWCDDBManager::createEntity(const LogRecord& record) {
    SQLite::Database* db = database();
    if (!db) {
        return false;
    }
    try {
        SQLite::Statement insert(
            *db, "INSERT INTO Log (date, model, interface, level, content) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, static_cast<int64_t>(record.date.toMSecsSinceEpoch()));
        insert.bind(2, utf8(record.model));
        insert.bind(3, utf8(record.interface));
        insert.bind(4, record.level);
        insert.bind(5, utf8(record.content));
        insert.exec();
        return true;
    } catch (const std::exception& error) {
        logFailure("save", error);
        return false;
    }
}

std::optional<QList<LogRecord>> QWCDDBManager::getDataWithPredicate(const LogFilter& filter, bool isAsc,
                                                                    int limit) {
    SQLite::Database* db = database();
    if (!db) {
        return std::nullopt;
    }
    // The id breaks ties between records of the same millisecond, keeping insertion order stable.
    // A limit applies after sorting, so with isAsc a limit of 50 takes the oldest 50.
    std::string sql = "SELECT date, model, interface, level, content FROM Log" + whereClause(filter) +
                      (isAsc ? " ORDER BY date ASC, id ASC" : " ORDER BY date DESC, id DESC");
    if (limit > 0) {
        sql += " LIMIT " + std::to_string(limit);
    }
    try {
        SQLite::Statement query(*db, sql);
        bindFilter(query, filter);
        QList<LogRecord> records;
        // No match gives an empty list, distinct from the empty optional of a failure. Columns
        // count from 0, unlike placeholders, and follow the SELECT order.
        while (query.executeStep()) {
            LogRecord record;
            record.date = QDateTime::fromMSecsSinceEpoch(query.getColumn(0).getInt64());
            record.model = text(query.getColumn(1));
            record.interface = text(query.getColumn(2));
            record.level = query.getColumn(3).getInt();
            record.content = text(query.getColumn(4));
            records.append(std::move(record));
        }
        return records;
    } catch (const std::exception& error) {
        logFailure("fetch", error);
        return std::nullopt;
    }
}

std::optional<int> QWCDDBManager::getCountWithPredicate(const LogFilter& filter) {
    SQLite::Database* db = database();
    if (!db) {
        return std::nullopt;
    }
    try {
        SQLite::Statement query(*db, "SELECT COUNT(*) FROM Log" + whereClause(filter));
        bindFilter(query, filter);
        // COUNT(*) yields one row even for an empty table, so the step's result needs no check.
        query.executeStep();
        return query.getColumn(0).getInt();
    } catch (const std::exception& error) {
        logFailure("count", error);
        return std::nullopt;
    }
}

bool QWCDDBManager::deleteAllObjects() {
    SQLite::Database* db = database();
    if (!db) {
        return false;
    }
    try {
        // The server setting stays. With the table empty, ids start again at 1.
        db->exec("DELETE FROM Log");
        return true;
    } catch (const std::exception& error) {
        logFailure("delete", error);
        return false;
    }
}

std::optional<ServerConfig> QWCDDBManager::getSingleDataWithPredicate() {
    SQLite::Database* db = database();
    if (!db) {
        return std::nullopt;
    }
    try {
        SQLite::Statement query(*db, "SELECT localServer, serverip FROM ServerConfig ORDER BY id LIMIT 1");
        if (!query.executeStep()) {
            return std::nullopt;
        }
        return ServerConfig{query.getColumn(0).getInt() != 0, text(query.getColumn(1))};
    } catch (const std::exception& error) {
        logFailure("fetch", error);
        return std::nullopt;
    }
}

bool QWCDDBManager::saveToDB(const ServerConfig& config) {
    SQLite::Database* db = database();
    if (!db) {
        return false;
    }
    try {
        // Unless commit is reached, the transaction's destructor rolls back, so a failing insert
        // does not lose the previous record already deleted here.
        SQLite::Transaction transaction(*db);
        db->exec("DELETE FROM ServerConfig");
        SQLite::Statement insert(*db, "INSERT INTO ServerConfig (localServer, serverip) VALUES (?, ?)");
        insert.bind(1, config.localServer ? 1 : 0);
        insert.bind(2, utf8(config.serverip));
        insert.exec();
        transaction.commit();
        return true;
    } catch (const std::exception& error) {
        logFailure("save", error);
        return false;
    }
}
