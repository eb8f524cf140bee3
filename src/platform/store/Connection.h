#pragma once

#include <SQLiteCpp/Database.h>

#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3_stmt;
class QThread;

namespace store {

// One SQLite connection with its prepared statements, kept for reuse.
class Connection {
public:
    Connection(const std::string& path, int flags);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLite::Database& db() { return db_; }
    // The prepared statement for the text, reset and with its bindings cleared.
    sqlite3_stmt* statement(const std::string& sql);
    // Runs one step; answers true while it yields a row, throws on an error.
    bool step(sqlite3_stmt* statement);
    // Runs a statement that yields no rows.
    void run(const std::string& sql);
    // From now on only that thread may use the connection: a statement asked on any other throws, before
    // SQLite is touched. A connection opened without SQLite's own lock needs this to stay sound.
    void restrictTo(QThread* thread) { owner_ = thread; }

private:
    SQLite::Database db_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
    QThread* owner_ = nullptr; // none: any thread
};

} // namespace store
