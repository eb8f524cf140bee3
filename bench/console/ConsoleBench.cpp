// The console's log page with a search over 100 000 records (limit 200),
// against the same LIKE query on the same file in raw SQLite, in the same run.
#include "DBModel/UserStore.h"
#include "Log/MyHTTPConnection.h"
#include "Log/QWCDDBManager.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kRounds = 20;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of several rounds, each after one warm-up.
double median(const std::function<void()>& work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        times.push_back(seconds(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void fill(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Log (date, model, interface, level, content) VALUES (?, '', '', ?, ?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        // One record in 250 holds the searched word: the page needs most of the table.
        const std::string content =
            "request " + std::to_string(i) + (i % 250 == 0 ? " 订单超时 retry" : " answered in time");
        sqlite3_bind_int64(insert, 1, 1'700'000'000'000LL + i * 1000LL);
        sqlite3_bind_int(insert, 2, i % 3);
        sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The connection stays open, as the store's does; the statement is prepared each time, as the store's is.
int rawQuery(sqlite3* db) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT date, model, interface, level, content FROM Log WHERE content LIKE ? ESCAPE '\\' "
        "ORDER BY date DESC, id DESC LIMIT 200",
        -1, &query, nullptr);
    sqlite3_bind_text(query, 1, "%订单超时%", -1, SQLITE_STATIC);
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        bytes += size_t(sqlite3_column_bytes(query, 4)) + size_t(sqlite3_column_int(query, 3));
        ++rows;
    }
    sqlite3_finalize(query);
    return rows + int(bytes % 2);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    QWCDDBManager::sharedInstance(); // makes the file and its tables
    const std::string path = QWCDDBManager::storePath().toStdString();
    fill(path);

    MyHTTPConnection console(QStringLiteral("t"));
    const QByteArray uri = "/dynamic_debug?fuction=getLog&limit=200&search=" +
                           QUrl::toPercentEncoding(QStringLiteral("订单超时"));
    qsizetype pageBytes = 0;
    const double ours = median([&] { pageBytes = console.route(uri).body.size(); });
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int rows = 0;
    const double raw = median([&] { rows = rawQuery(db); });
    sqlite3_close(db);

    std::printf("log page with search over %d records: %.2f ms (%lld bytes); raw query %.2f ms (%d rows)\n",
                kRecords, ours * 1e3, static_cast<long long>(pageBytes), raw * 1e3, rows);
    std::printf("RESULT log_page_search ratio=%.3f target=0.5 value=%.2f unit=ms\n", raw / ours, ours * 1e3);
    return 0;
}
