#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

// One diagnostic record of the log store. (The entity is "Log"; the class is
// named apart from the console logger.)
struct LogRecord {
    QDateTime date;
    QString model;
    QString interface;
    // 0 trace, 1 warning, 2 error.
    int level = 0;
    QString content;
};

// Which log records a fetch takes: every condition given must hold.
struct LogFilter {
    std::optional<int> level;
    // Matched literally anywhere in the content; empty matches all.
    QString search;
};

// The console's server-configuration record; at most one is used.
struct ServerConfig {
    bool localServer = false;
    QString serverip;
};

// The log store: one SQLite file ("1111_log.s" in the app's Documents folder,
// beside the per-user stores) with the tables Log and ServerConfig. Made at
// launch and used on the main thread only. Filters are typed and bound, so
// no typed text can change a query. Every failure is logged and answered as
// nothing (a fetch) or false (a change), leaving the file as it was.
class QWCDDBManager {
public:
    static QWCDDBManager& sharedInstance();

    // The file, under the app-data folder in force now.
    static QString storePath();

    [[nodiscard]] bool createEntity(const LogRecord& record);
    // Sorted by date (newest first unless isAsc); a limit of 0 or less takes every match.
    std::optional<QList<LogRecord>> getDataWithPredicate(const LogFilter& filter, bool isAsc, int limit);
    std::optional<int> getCountWithPredicate(const LogFilter& filter);
    [[nodiscard]] bool deleteAllObjects();

    // The first configuration record; nothing when there is none or the store fails.
    std::optional<ServerConfig> getSingleDataWithPredicate();
    // Replaces the configuration record.
    [[nodiscard]] bool saveToDB(const ServerConfig& config);

private:
    QWCDDBManager();
    ~QWCDDBManager();
    // The open file for the current path, opened (again) when the path moved; nullptr when it cannot be.
    SQLite::Database* database();

    std::unique_ptr<SQLite::Database> db_;
    QString openPath_;
};
