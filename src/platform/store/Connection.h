#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace store {

// One SQLite connection with its prepared statements, kept for reuse.
class Connection {
public:
    Connection(const std::string& path, int flags);

    SQLite::Database& db() { return db_; }
    // The prepared statement for the text, reset and with its bindings cleared.
    SQLite::Statement& statement(const std::string& sql);

private:
    SQLite::Database db_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> cache_;
};

} // namespace store
