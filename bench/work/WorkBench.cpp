// The notice centre's store work, measured in the same run:
//  - marking 100 groups holding 50 000 unread notices read, against the same
//    reads and updates (the acknowledged numbers and pins, the read flags, the
//    counts) in raw SQLite on the same schema;
//  - opening a group of 10 000 notices (the open and the detail's first page)
//    against opening one of 100 in the same store.
#include "BenchRun.h"

#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"
#include "presenter/notice/SystemNoticeActions.h"
#include "viewController/notice/SystemMessageDetailController.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

// The two counts multiply to the notices marked read in each round: 100 groups of 500 make 50 000,
// and pick's other values give 10 × 20 = 200. Both marking runs compare their result with this
// product.
const int kGroups = benchrun::pick(100, 10);
const int kNoticesPerGroup = benchrun::pick(500, 20);
// The notices of the big group opened (the small one's are 100), and the rounds of each timing.
const int kBigGroup = benchrun::pick(10000, 500);
// Each timing keeps its fastest round, so more rounds lessen the effect of a disturbed one at the
// cost of a longer run.
const int kMarkRounds = benchrun::pick(3, 1);
const int kOpenRounds = benchrun::pick(20, 2);

// The steady clock never goes backwards, so a change of the system time cannot bend a result. An
// exception from the work passes straight through, and no time is returned for a failed run.
double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every database file here is created with the same schema, the raw run's included. A store that
// does not open ends the benchmark by an exception, so callers need not test the pointer.
std::shared_ptr<store::Store> openStore(const QString& path) {
    auto opened = store::Store::open(path, UserStore::schema());
    if (!opened.store) {
        throw std::runtime_error("cannot open the store");
    }
    return opened.store;
}

// Groups of type 1..groups, each with its notices; unread when asked. Answers the groups' ids.
std::vector<store::ObjectId> fill(store::Store& store, const std::vector<int>& sizes, bool unread) {
    std::vector<store::ObjectId> ids;
    // Message numbers run on across the groups: with groups of 500 the second one starts at 501.
    // They start at 1 because the raw run counts only numbers above zero.
    qint64 mid = 1;
    // A fixed start instead of the current time gives every run the same rows. Each notice is
    // dated its own number of seconds later, so date order and message number order agree.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1767225600);
    // All groups and notices go in through one write, and its false result becomes an exception,
    // so no timing runs on a store whose filling failed.
    if (!store.write([&](store::WriteContext& w) {
            for (size_t g = 0; g < sizes.size(); ++g) {
                SystemMessageGroupDB group;
                group.goupType = qint64(g + 1);
                group.sortId = qint64(g + 1);
                group.msgName = QStringLiteral("通知%1").arg(g + 1);
                // The group's count equals the number of its notices stored with isRead false
                // below; the two must be changed together.
                group.unreadNumber = unread ? sizes[g] : 0;
                group.isInitMessage = false;
                w.insert(group);
                // The ids keep the order of the sizes, so ids[0] belongs to sizes[0]; main relies
                // on this to tell the big group from the small one.
                ids.push_back(group.id);
                for (int i = 0; i < sizes[g]; ++i, ++mid) {
                    SystemMessageDB notice;
                    notice.msgIdLL = mid;
                    notice.pin = QStringLiteral("notice");
                    notice.title = QStringLiteral("通知标题%1").arg(mid);
                    notice.content =
                        QStringLiteral("通知正文，第%1条，详见 https://shop.example/n/%1").arg(mid);
                    notice.date = base.addSecs(mid);
                    notice.isRead = !unread;
                    notice.owerGroup = store::Ref<SystemMessageGroupDB>(group.id);
                    w.insert(notice);
                }
            }
        })) {
        throw std::runtime_error("cannot fill the store");
    }
    return ids;
}

// Takes the result of opening, exec, prepare and step alike: a step reports a row or its end with
// codes other than SQLITE_OK, and both count as success.
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// The same reads and writes as marking all read, by hand.
double rawMarkAllRead(const std::string& path) {
    sqlite3* db = nullptr;
    // Without the create flag a wrong path fails here instead of yielding a new, empty database.
    check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    // The synchronous and foreign_keys settings belong to the connection, so this one has to make
    // them itself. SQLite ignores a foreign_keys change inside a transaction, so it comes before
    // BEGIN. Opening and preparing also stay outside the timed part.
    check(db, sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON",
                           nullptr, nullptr, nullptr));
    sqlite3_stmt* groups = nullptr;
    sqlite3_stmt* unread = nullptr;
    sqlite3_stmt* markRead = nullptr;
    sqlite3_stmt* resetCount = nullptr;
    check(db, sqlite3_prepare_v2(db, "SELECT id FROM SystemMessageGroupDB ORDER BY sortId", -1, &groups,
                                 nullptr));
    check(db, sqlite3_prepare_v2(db,
                                 "SELECT id, msgIdLL, pin, title, content, date FROM SystemMessageDB "
                                 "WHERE owerGroup = ? AND isRead = 0",
                                 -1, &unread, nullptr));
    check(db,
          sqlite3_prepare_v2(db, "UPDATE SystemMessageDB SET isRead = 1 WHERE owerGroup = ? AND isRead = 0",
                             -1, &markRead, nullptr));
    check(db, sqlite3_prepare_v2(db, "UPDATE SystemMessageGroupDB SET unreadNumber = 0 WHERE id = ?", -1,
                                 &resetCount, nullptr));
    qint64 acknowledged = 0;
    const double time = seconds([&] {
        // One transaction spans all groups, so there is a single commit. IMMEDIATE takes the write
        // lock at the start rather than at the first update.
        check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
        // This query stays open while the loop updates the same table. The update touches only
        // unreadNumber, not the sortId that orders the rows, so no group moves within the walk.
        while (sqlite3_step(groups) == SQLITE_ROW) {
            const sqlite3_int64 group = sqlite3_column_int64(groups, 0);
            sqlite3_bind_int64(unread, 1, group);
            // The unread notices must be read before the update below: both select on isRead = 0,
            // so afterwards there would be none left to find.
            while (sqlite3_step(unread) == SQLITE_ROW) {
                // The conditional covers the whole condition, so a row adds 1 when its number is
                // above zero and its pin is not NULL, and 0 otherwise.
                acknowledged += sqlite3_column_int64(unread, 1) > 0 && sqlite3_column_text(unread, 2) ? 1 : 0;
            }
            // SQLite refuses to bind to a statement that has been stepped and not reset, so each
            // statement is reset before the next group's id goes in.
            sqlite3_reset(unread);
            sqlite3_bind_int64(markRead, 1, group);
            check(db, sqlite3_step(markRead));
            sqlite3_reset(markRead);
            sqlite3_bind_int64(resetCount, 1, group);
            check(db, sqlite3_step(resetCount));
            sqlite3_reset(resetCount);
        }
        sqlite3_reset(groups);
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    });
    // Statements go before the connection: sqlite3_close refuses to close while any is still
    // unfinalized.
    for (sqlite3_stmt* st : {groups, unread, markRead, resetCount}) {
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    if (acknowledged != qint64(kGroups) * kNoticesPerGroup) {
        throw std::runtime_error("raw run read the wrong notices");
    }
    return time;
}

// Opening the store and checking the outcome lie outside the timing. The returned number must
// cover every notice, and the store must hold no unread one afterwards, so a fast run that skipped
// work cannot count.
double oursMarkAllRead(Session& session, const QString& path) {
    std::shared_ptr<store::Store> store = openStore(path);
    int acknowledged = 0;
    const double time = seconds([&] { acknowledged = SystemNoticeActions::markAllRead(session, *store); });
    if (acknowledged != kGroups * kNoticesPerGroup ||
        store->main().count<SystemMessageDB>(store::key(&SystemMessageDB::isRead) == false) != 0) {
        throw std::runtime_error("marking all read missed notices");
    }
    return time;
}

// Opening a group as the notice centre does: the open, then the detail's first page.
double openGroup(Session& session, store::Store& store, const SystemMessageGroupDB& group) {
    return seconds([&] {
        if (SystemNoticeActions::openGroup(session, store, group.id) < 0) {
            throw std::runtime_error("opening failed");
        }
        // The page wants a shared pointer, but the caller owns the store, so the deleter does
        // nothing. The page lives only inside this block, so its teardown is timed too and comes
        // before the store can go.
        store::LiveResults<SystemMessageDB> page(
            std::shared_ptr<store::Store>(&store, [](store::Store*) {}),
            {store::key(&SystemMessageDB::owerGroup) == store::Ref<SystemMessageGroupDB>(group.id),
             {store::desc(&SystemMessageDB::date), store::desc(&SystemMessageDB::msgIdLL)},
             SystemMessageDetailController::kPage,
             std::nullopt});
        // A full page is required of both groups, so both timings fetch the same number of rows.
        // The small group's 100 notices must therefore be at least kPage.
        if (int(page.objects().size()) != SystemMessageDetailController::kPage) {
            throw std::runtime_error("short first page");
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen while QApplication is constructed, so the variable must be set before
    // it. A value given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<int> sizes(kGroups, kNoticesPerGroup);
    // The acknowledgements go to a session that is not signed in: they leave on no link.
    Session& session = *CurrentSession::begin(LogicManager::sharedLogicManager());

    // Alternate the two, best of three each, so neither gets the warmer machine.
    double raw = 1e9;
    // Far longer than any round in seconds, so the first measurement always replaces it.
    double ours = 1e9;
    for (int round = 0; round < kMarkRounds; ++round) {
        // Marking uses up the unread notices, so each round fills two fresh files of its own.
        const QString rawPath = dir.filePath(QStringLiteral("raw%1.s").arg(round));
        const QString oursPath = dir.filePath(QStringLiteral("ours%1.s").arg(round));
        fill(*openStore(rawPath), sizes, true);
        fill(*openStore(oursPath), sizes, true);
        raw = std::min(raw, rawMarkAllRead(rawPath.toStdString()));
        ours = std::min(ours, oursMarkAllRead(session, oursPath));
    }

    std::shared_ptr<store::Store> store = openStore(dir.filePath(QStringLiteral("groups.s")));
    // The notices are stored as read, so the first opening has no unread ones to clear that later
    // rounds would lack.
    const std::vector<store::ObjectId> ids = fill(*store, {kBigGroup, 100}, false);
    const SystemMessageGroupDB big = *store->main().get<SystemMessageGroupDB>(ids[0]);
    const SystemMessageGroupDB small = *store->main().get<SystemMessageGroupDB>(ids[1]);
    double openBig = 1e9;
    double openSmall = 1e9;
    for (int round = 0; round < kOpenRounds; ++round) {
        openBig = std::min(openBig, openGroup(session, *store, big));
        openSmall = std::min(openSmall, openGroup(session, *store, small));
    }

    std::printf("notice mark all read: raw %.4f s, store %.4f s for %d notices in %d groups\n", raw, ours,
                kGroups * kNoticesPerGroup, kGroups);
    std::printf("notice group open: 10 000 notices %.1f us, 100 notices %.1f us\n", openBig * 1e6,
                openSmall * 1e6);
    // Higher is better: raw 0.1 s against 0.2 s through the store gives 0.5, exactly the target.
    std::printf("RESULT notice_mark_all_read ratio=%.3f target=0.5 value=%.1f unit=ms\n", raw / ours,
                ours * 1e3);
    // Within 3x: the small group's time over the big one's is at least a third.
    std::printf("RESULT notice_group_open_10k_vs_100 ratio=%.3f target=0.333 value=%.1f unit=us\n",
                openSmall / openBig, openBig * 1e6);
    CurrentSession::end();
    return 0;
}
