// The clearing actions of the chat settings against raw SQLite on the same
// file: hiding a list of 10 000 conversations, then deleting all records of
// 100 000 messages (the users' links cleared, conversations and messages
// deleted), each in one transaction. Same schema, same rows, same pragmas;
// best of three, alternating, measured in the same run.
#include "BenchRun.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "platform/store/Store.h"
#include "presenter/settings/ChatDataCleaner.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

const int kConversations = benchrun::pick(10000, 200);
const int kMessages = benchrun::pick(100000, 2000);
const int kRounds = benchrun::pick(3, 1);

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A store file with the conversations and messages, made once and copied for each run.
QString makeTemplate(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("template.s"));
    auto opened = store::Store::open(path, UserStore::schema());
    if (!opened.store) {
        throw std::runtime_error("cannot create the store");
    }
    const bool ok = opened.store->write([](store::WriteContext& w) {
        for (int u = 0; u < kConversations; ++u) {
            UserDB user;
            user.pin = QStringLiteral("vu.ruozicustomer%1").arg(u);
            user.nick = QStringLiteral("顾客%1").arg(u);
            w.insert(user);
            MessageDB last;
            for (int m = 0; m < kMessages / kConversations; ++m) {
                MessageDB message;
                message.msgContent = QStringLiteral("第%1条消息").arg(m);
                message.msgIdLL = qint64(u) * 100 + m + 1;
                message.showOwner = store::refTo(user);
                message.sender = store::refTo(user);
                w.insert(message);
                last = message;
            }
            w.set(user, &UserDB::lastMessage, store::refTo(last));
            LastMessageDB session;
            session.relationUser = store::refTo(user);
            session.isHide = false;
            session.unReadCount = 1;
            w.insert(session);
        }
    });
    if (!ok) {
        throw std::runtime_error("cannot fill the store");
    }
    return path; // closed when `opened` goes: the log is folded into the file
}

QString copyOf(const QTemporaryDir& dir, const QString& from, const QString& name) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    if (!QFile::copy(from, path)) {
        throw std::runtime_error("cannot copy the store");
    }
    // A log not yet folded into the file goes with it.
    if (QFile::exists(from + QStringLiteral("-wal")) &&
        !QFile::copy(from + QStringLiteral("-wal"), path + QStringLiteral("-wal"))) {
        throw std::runtime_error("cannot copy the store's log");
    }
    return path;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// The same statements in raw SQLite, with the store's pragmas.
double rawClear(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot open the raw copy");
    }
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "PRAGMA foreign_keys=ON");
    const double t = seconds([&] {
        exec(db, "BEGIN IMMEDIATE");
        exec(db, "UPDATE \"LastMessageDB\" SET \"isHide\"=1 WHERE \"isHide\" = 0");
        exec(db, "COMMIT");
        exec(db, "BEGIN IMMEDIATE");
        exec(db, "UPDATE \"UserDB\" SET \"lastMessage\"=NULL WHERE \"lastMessage\" IS NOT NULL");
        exec(db, "DELETE FROM \"LastMessageDB\"");
        exec(db, "DELETE FROM \"MessageDB\"");
        exec(db, "COMMIT");
    });
    sqlite3_close(db);
    return t;
}

double storeClear(const QString& path) {
    auto opened = store::Store::open(path, UserStore::schema());
    if (!opened.store) {
        throw std::runtime_error("cannot open the store copy");
    }
    bool ok = true;
    const double t = seconds([&] {
        ok = ChatDataCleaner::clearList(*opened.store) && ChatDataCleaner::clearAllRecords(*opened.store);
        // The change reports the store posts to the main thread are part of the cost.
        QCoreApplication::processEvents();
    });
    if (!ok || opened.store->main().count<MessageDB>() != 0 ||
        opened.store->main().count<UserDB>() != kConversations) {
        throw std::runtime_error("the store did not clear as asked");
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    try {
        const QString source = makeTemplate(dir);
        double raw = 1e9;
        double ours = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            raw = std::min(raw, rawClear(copyOf(dir, source, QStringLiteral("raw.s"))));
            ours = std::min(ours, storeClear(copyOf(dir, source, QStringLiteral("ours.s"))));
        }
        std::printf("clear %d conversations, then %d messages: raw %.3f s, store %.3f s\n", kConversations,
                    kMessages, raw, ours);
        std::printf("RESULT chat_settings_clear ratio=%.3f target=0.5 value=%.1f unit=ms\n", raw / ours,
                    ours * 1000);
    } catch (const std::exception& e) {
        std::printf("settings bench failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
