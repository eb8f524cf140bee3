// The per-user store against raw SQLite (prepared statements, same schema, same
// rows, same pragmas), measured in the same run:
//  - storing incoming chat messages as the bookkeeping does, one transaction each;
//  - storing them from a partner with 20 000 messages already stored, against one with none;
//  - the newest page (20 rows) of a conversation with 100 000 rows against one with 1 000, and against
//    the same query in raw SQLite;
//  - the 50 newest of 10 000 conversations.
#include "BenchRun.h"
#include "IncomingMessages.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <time.h>

using store::key;

namespace {

// Messages go round robin over the partners, message i to partner i % kPartners, so 10 000
// messages over 100 partners leave 100 in each conversation.
const int kMessages = benchrun::pick(10000, 200);
const int kPartners = benchrun::pick(100, 10);
const int kDeepHistory = benchrun::pick(20000, 500);
const int kDeepMessages = benchrun::pick(2000, 100);
// Rounds of the storing, of each query, and the queries in a round of the page and of the list.
const int kRounds = benchrun::pick(3, 1);
const int kQueryRounds = benchrun::pick(5, 1);
const int kPageQueries = benchrun::pick(2000, 20);
const int kListQueries = benchrun::pick(500, 5);
// The conversations of the page file, and the rows of its long one (its short one has 1 000).
const int kPageConversations = benchrun::pick(10000, 500);
const int kLongConversation = benchrun::pick(100000, 2000);
// Each message's index is added to this base, so message dates rise in the order of storing.
constexpr qint64 kBaseMs = kIncomingBaseMs;
// A chat screen's page.
constexpr int kPageRows = 20;

// Time on the wall, so waits for the disk and for locks count too; the page queries use
// threadSeconds instead. An exception from work passes through and no time is returned.
double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The index wraps: with 100 partners, 0, 100 and 200 all give the key ending in customer0.
// rawStore and partnerOf both take their keys from here, so raw SQLite and the store get the same
// spread.
QString partnerKey(int i) {
    return QStringLiteral("vu.ruozicustomer%1").arg(i % kPartners);
}

// ---- raw SQLite -------------------------------------------------------------

class Raw {
public:
    // Opens without the create flag, so the file and its tables must exist already; freshFile
    // makes them. A step that fails throws with SQLite's own message.
    explicit Raw(const std::string& path) {
        check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr));
        // As the store's connections do: a write that meets the checkpoint's lock waits for it.
        exec("PRAGMA busy_timeout=10000");
        exec("PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL leaves out the sync at each commit and syncs around checkpoints. With
        // one transaction per message the other level would change the figure greatly, so both
        // sides must use the same one.
        exec("PRAGMA synchronous=NORMAL");
        // Enforcement is set per connection and costs a lookup for each reference written, so it
        // belongs to a fair comparison.
        exec("PRAGMA foreign_keys=ON");
        // 64 MiB: once the log starts over, a larger log file is cut back to this size.
        exec("PRAGMA journal_size_limit=67108864");
    }
    // The order matters: the thread is joined before anything it uses goes, and the statements are
    // finalized before the close, because sqlite3_close refuses a connection that still has
    // statements. In rawStore this runs after the time has been taken, so the last checkpoint on
    // closing is not counted.
    ~Raw() {
        stopCheckpoints();
        for (auto* st : statements_) {
            sqlite3_finalize(st);
        }
        sqlite3_close(db_);
    }
    // The store's checkpoint policy: a passive checkpoint on a second connection in
    // another thread every 1 000 log frames; the writer itself from 10 000 once a
    // background round has left it at most 250 to copy, and at 15 000 whatever is left.
    void checkpointInBackground(const std::string& path) {
        // The thread gets a connection of its own, so copying the log back does not occupy the
        // writer's connection. Call this at most once per Raw, since assigning over a running
        // std::thread ends the program.
        check(sqlite3_open_v2(path.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE, nullptr));
        sqlite3_exec(checkpointDb_, "PRAGMA busy_timeout=10000", nullptr, nullptr, nullptr);
        sqlite3_exec(checkpointDb_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // A connection has a single log hook, and SQLite's automatic checkpoint every 1 000 frames
        // uses it. Installing this one therefore turns the automatic checkpoint off, and logGrew
        // alone decides when to copy back.
        sqlite3_wal_hook(db_, &Raw::logGrew, this);
        checkpointThread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (true) {
                // The condition is tested before sleeping, so a request made while a round was
                // running is not lost. Several such requests fold into the one flag and cause a
                // single further round.
                wake_.wait(lock, [this] { return wanted_ || stop_; });
                // Stop is tested before the request, so a round still wanted at the end is dropped
                // instead of delaying the join.
                if (stop_) {
                    return;
                }
                wanted_ = false;
                // The lock is let go during the copy: logGrew takes the same mutex inside the
                // writer's commit, and would otherwise wait for the whole checkpoint.
                lock.unlock();
                int copied = 0;
                // A passive checkpoint copies what it can without waiting for readers or the
                // writer. The count it gives is the total of the log's frames copied so far, not
                // just this round's, which is why logGrew can subtract it from the log's length.
                if (sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                              &copied) == SQLITE_OK) {
                    // Stored only on success, so a failed round leaves the last known count in
                    // place.
                    copiedBack_ = copied;
                }
                lock.lock();
            }
        });
    }
    void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
    // The statement belongs to this object, which finalizes it on destruction; callers reset it
    // but must not finalize it. The persistent flag tells SQLite that it will be kept and reused
    // many times.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr));
        statements_.push_back(st);
        return st;
    }
    // Takes the result of any call: OK from open, exec and prepare, ROW and DONE from a step.
    // Everything else throws with the message of db_.
    void check(int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }
    // Open to callers because they need it for sqlite3_last_insert_rowid.
    sqlite3* db_ = nullptr;

private:
    // SQLite calls this on the writer's thread after each commit, with the number of frames now in
    // the log. Its time is thus part of the commit being measured, and apart from its own
    // checkpoint it only sets a flag.
    static int logGrew(void* raw, sqlite3* db, const char*, int frames) {
        auto* self = static_cast<Raw*>(raw);
        // Example: at 10 200 frames with 10 000 copied, 200 are left and the writer copies them
        // itself; with 9 600 copied, 600 are left and it waits for another background round. The
        // count may still be that of an earlier, longer log, which makes the difference negative;
        // the test for left >= 0 turns that case away.
        const int left = frames - self->copiedBack_.load();
        if (frames >= 15000 || (frames >= 10000 && left >= 0 && left <= 250)) {
            // The writer has just committed and appends nothing during this call, so it can reach
            // the end of the log, which a background round may miss while commits go on. Only a
            // log copied back entirely can start again from its beginning instead of growing.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            // Counting starts afresh, so the next wake-up comes once a restarted log has 1 000
            // frames.
            self->framesAtWake_ = 0;
        } else if (frames < self->framesAtWake_ || frames - self->framesAtWake_ >= 1000) {
            // Reached 1 000 frames after the last wake-up, or when the log is shorter than it was
            // then, which means it has started over: after a wake-up at 3 000, a commit reporting
            // 4 frames wakes the thread and the next wake-up is due at 1 004.
            self->framesAtWake_ = frames;
            {
                std::lock_guard lock(self->mutex_);
                self->wanted_ = true;
            }
            // Notified after the lock is released, so the woken thread does not run straight into
            // a mutex still held.
            self->wake_.notify_one();
        }
        // Any other value would be reported as an error by the statement that committed, although
        // the commit stands.
        return SQLITE_OK;
    }
    // Does nothing much for a Raw that never started the thread: it is not joinable, and closing a
    // null connection has no effect. Otherwise the connection may be closed only after the join,
    // as the thread could still be in a checkpoint on it.
    void stopCheckpoints() {
        if (checkpointThread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            wake_.notify_one();
            checkpointThread_.join();
        }
        sqlite3_close(checkpointDb_);
    }

    std::vector<sqlite3_stmt*> statements_;
    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointThread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false; // guarded by mutex_
    bool stop_ = false;   // guarded by mutex_
    // Used by logGrew alone, on the writer's thread, so it needs no lock.
    int framesAtWake_ = 0;
    // Written by the checkpoint thread and read by the writer without the mutex, hence atomic.
    std::atomic<int> copiedBack_ = 0;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
// returns. Parameters count from 1, and the length is in bytes, not characters.
void bindText(sqlite3_stmt* st, int i, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Each message takes the full path in a transaction of its own: duplicate check, user, message,
// session, then the user's last message. Opening the file and preparing the statements come before
// the clock starts.
double rawStore(const std::string& path) {
    Raw raw(path);
    raw.checkpointInBackground(path);
    // IMMEDIATE takes the write lock at the start, so the reads that come first cannot be followed
    // by a failed upgrade to writing.
    auto* begin = raw.prepare("BEGIN IMMEDIATE");
    auto* commit = raw.prepare("COMMIT");
    // Ids of 0 never count as duplicates. IS NOT 1 also matches rows where subMsgId is NULL, which
    // != 1 would leave out.
    auto* duplicate =
        raw.prepare("SELECT count(*) FROM MessageDB WHERE msgIdLL=? AND showOwner=(SELECT id FROM "
                    "UserDB WHERE pin=?) AND msgIdLL != 0 AND subMsgId IS NOT 1");
    auto* findUser = raw.prepare("SELECT id, lastMessage FROM UserDB WHERE pin=?");
    auto* insertUser = raw.prepare("INSERT INTO UserDB (pin, rawPin, appID, nick) VALUES (?,?,?,?)");
    auto* insertMessage =
        raw.prepare("INSERT OR IGNORE INTO MessageDB (msgIdLL, msgTmpId, msgContent, msgDate, "
                    "readed, showMsg, msgReady, sender, showOwner) VALUES (?,?,?,?,?,1,1,?,?)");
    auto* findSession = raw.prepare("SELECT id, unReadCount FROM LastMessageDB WHERE relationUser=?");
    auto* insertSession =
        raw.prepare("INSERT INTO LastMessageDB (relationUser, unReadCount, markState) VALUES (?,0,0)");
    auto* updateSession =
        raw.prepare("UPDATE LastMessageDB SET msgDate=?, unReadCount=?, filterName=?, isHide=0 WHERE id=?");
    auto* setLast = raw.prepare("UPDATE UserDB SET lastMessage=? WHERE id=?");
    // Hands the code back so that a lookup can tell a row from none.
    auto step = [&](sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        raw.check(rc);
        return rc;
    };
    // Any column must be read before this call. The reset is required before the parameters can be
    // bound again, and it ends the read of a SELECT that stopped on its row.
    auto done = [](sqlite3_stmt* st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    };
    return seconds([&] {
        for (int i = 1; i <= kMessages; ++i) {
            const QString pin = partnerKey(i);
            step(begin);
            done(begin);
            // The id is the loop index, from 1 up and different each time, so in a fresh file no
            // message is taken for a duplicate and the whole path is timed.
            sqlite3_bind_int64(duplicate, 1, i);
            bindText(duplicate, 2, pin);
            step(duplicate);
            const bool dup = sqlite3_column_int64(duplicate, 0) > 0;
            done(duplicate);
            if (!dup) {
                bindText(findUser, 1, pin);
                // 0 stands for "no such user", as SQLite numbers rows from 1. Only a partner's
                // first message takes the insert below.
                qint64 user = step(findUser) == SQLITE_ROW ? sqlite3_column_int64(findUser, 0) : 0;
                done(findUser);
                if (user == 0) {
                    bindText(insertUser, 1, pin);
                    bindText(insertUser, 2, pin.mid(9));
                    bindText(insertUser, 3, QStringLiteral("vu.ruozi"));
                    bindText(insertUser, 4, pin.mid(9));
                    step(insertUser);
                    done(insertUser);
                    user = sqlite3_last_insert_rowid(raw.db_);
                }
                sqlite3_bind_int64(insertMessage, 1, i);
                bindText(insertMessage, 2, QStringLiteral("tmp-%1").arg(i));
                bindText(insertMessage, 3, QStringLiteral("message number %1").arg(i));
                sqlite3_bind_int64(insertMessage, 4, kBaseMs + i);
                sqlite3_bind_int64(insertMessage, 5, 0);
                sqlite3_bind_int64(insertMessage, 6, user);
                sqlite3_bind_int64(insertMessage, 7, user);
                step(insertMessage);
                done(insertMessage);
                // Read before the session insert, which would replace the connection's last row
                // id.
                const qint64 message = sqlite3_last_insert_rowid(raw.db_);
                sqlite3_bind_int64(findSession, 1, user);
                qint64 session = 0;
                qint64 unread = 0;
                if (step(findSession) == SQLITE_ROW) {
                    session = sqlite3_column_int64(findSession, 0);
                    unread = sqlite3_column_int64(findSession, 1);
                }
                done(findSession);
                if (session == 0) {
                    sqlite3_bind_int64(insertSession, 1, user);
                    step(insertSession);
                    done(insertSession);
                    session = sqlite3_last_insert_rowid(raw.db_);
                }
                sqlite3_bind_int64(updateSession, 1, kBaseMs + i);
                // A new session starts from 0, so its first message makes it 1; a partner who
                // sends 100 messages ends at 100 unread.
                sqlite3_bind_int64(updateSession, 2, unread + 1);
                bindText(updateSession, 3, pin.mid(9) + QStringLiteral("kh"));
                sqlite3_bind_int64(updateSession, 4, session);
                step(updateSession);
                done(updateSession);
                sqlite3_bind_int64(setLast, 1, message);
                sqlite3_bind_int64(setLast, 2, user);
                step(setLast);
                done(setLast);
            }
            step(commit);
            done(commit);
        }
    });
}

// ---- the store --------------------------------------------------------------

IncomingPartner partnerOf(int i) {
    const QString key = partnerKey(i);
    return {key, key.mid(9), QStringLiteral("vu.ruozi")};
}

// The store opened here is a temporary that is gone before the path is returned; what remains is a
// file with the schema, ready for Raw or the store to open. The name must be new in the folder,
// because an existing file would keep its rows.
QString freshFile(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!store::Store::open(path, UserStore::schema()).store) {
        throw std::runtime_error("cannot create the store");
    }
    return path;
}

// Seconds to store kDeepMessages incoming messages from one partner who has history rows stored.
double incomingFromOnePartner(const QTemporaryDir& dir, const QString& name, int history) {
    auto opened = store::Store::open(freshFile(dir, qPrintable(name)), UserStore::schema());
    const IncomingPartner partner = partnerOf(0);
    // Filled before storeIncoming is called, so the history weighs on the result only through what
    // it does to the later inserts.
    if (history > 0) {
        fillHistory(*opened.store, partner, history);
    }
    // The index is ignored: every message goes to the same partner, unlike in the main comparison.
    return storeIncoming(*opened.store, kDeepMessages, [&](int) { return partner; });
}

// ---- pages ------------------------------------------------------------------

// Fills a file with a conversation of 100 000 rows, one of 1 000, and 10 000 sessions.
void fillForPages(const std::string& path) {
    Raw raw(path);
    // One transaction for all rows; without it each insert would be a commit of its own.
    raw.exec("BEGIN");
    auto* user = raw.prepare("INSERT INTO UserDB (pin, nick) VALUES (?, ?)");
    auto* message =
        raw.prepare("INSERT INTO MessageDB (msgIdLL, msgContent, msgDate, showMsg, msgReady, sender, "
                    "showOwner) VALUES (?,?,?,1,1,?,?)");
    auto* session = raw.prepare(
        "INSERT INTO LastMessageDB (relationUser, msgDate, isHide, unReadCount) VALUES (?,?,?,0)");
    for (int u = 0; u < kPageConversations; ++u) {
        bindText(user, 1, QStringLiteral("vu.ruozipage%1").arg(u));
        bindText(user, 2, QStringLiteral("page %1").arg(u));
        sqlite3_step(user);
        sqlite3_reset(user);
        const qint64 id = sqlite3_last_insert_rowid(raw.db_);
        sqlite3_bind_int64(session, 1, id);
        // 7919 shares no factor with the number of conversations, so each gets a different date,
        // out of step with the row order: of 10 000, u = 1 gets place 7919 and u = 2 gets 5838.
        // The newest 50 are thus scattered over the table.
        sqlite3_bind_int64(session, 2, kBaseMs + (u * 7919) % kPageConversations * 1000);
        // One in ten is hidden, so the list query has rows to pass over.
        sqlite3_bind_int64(session, 3, u % 10 == 0 ? 1 : 0);
        sqlite3_step(session);
        sqlite3_reset(session);
    }
    qint64 mid = 1;
    // The owners are row ids: the file must be fresh, so that vu.ruozipage0 is user 1 and
    // vu.ruozipage1 is user 2. The message ids run on from the first conversation to the second
    // and stay distinct.
    for (const auto& [owner, count] : {std::pair{1, kLongConversation}, std::pair{2, 1000}}) {
        for (int i = 0; i < count; ++i) {
            sqlite3_bind_int64(message, 1, mid++);
            bindText(message, 2, QStringLiteral("row %1").arg(i));
            sqlite3_bind_int64(message, 3, kBaseMs + qint64(i) * 1000);
            sqlite3_bind_int64(message, 4, owner);
            sqlite3_bind_int64(message, 5, owner);
            sqlite3_step(message);
            sqlite3_reset(message);
        }
    }
    raw.exec("COMMIT");
    // Run after the rows are in, since it gathers their statistics for the query planner. They are
    // kept in the file, so connections opened later, the store's and the raw one, plan with the
    // same figures.
    raw.exec("ANALYZE");
}

// Reads a row into the values a Qt caller works with: numbers, and texts as QString.
size_t readRow(sqlite3_stmt* st) {
    size_t n = 0;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_TEXT:
            n += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                   sqlite3_column_bytes(st, c))
                     .size();
            break;
        case SQLITE_INTEGER:
            n += size_t(sqlite3_column_int64(st, c) & 1);
            break;
        default:
            ++n;
        }
    }
    return n;
}

// The processor time this thread spent on work: a read from the page cache waits for nothing else, and on
// a busy machine the time on the clock is mostly other programs' turns.
double threadSeconds(const std::function<void()>& work) {
    // Counts the calling thread only: work handed to another thread would not show.
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond part may be negative and still comes out right: from 1.9 s to 2.1 s is 1 s
    // plus -0.8 s, so 0.2 s.
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// Best of several rounds, per query.
double perQuery(int repeat, const std::function<void()>& query) {
    // Higher than any real round, so the first one replaces it. Taking the least drops rounds
    // slowed by a cold cache; 2 000 queries in 0.04 s give 20 us each.
    double best = 1e9;
    for (int round = 0; round < kQueryRounds; ++round) {
        best = std::min(best, threadSeconds([&] {
                                  for (int i = 0; i < repeat; ++i) {
                                      query();
                                  }
                              }) / repeat);
    }
    return best;
}

// Seconds of processor time per query, as perQuery gives them; 1k and 100k name the conversation's
// length.
struct PageTimes {
    double ours1k, ours100k, raw1k, raw100k, oursList, rawList;
};

// Expects a file filled by fillForPages, because the partners looked up here must exist. The store
// is measured first and stays open during the raw part, which still uses it to find the partner's
// row id.
PageTimes pages(const std::string& path) {
    auto opened = store::Store::open(QString::fromStdString(path), UserStore::schema());
    store::Context& ctx = opened.store->main();
    const auto sorts =
        std::vector<store::Sort>{store::desc(&MessageDB::msgDate), store::desc(&MessageDB::msgIdLL),
                                 store::desc(&MessageDB::subMsgId)};
    size_t sink = 0;
    // A chat screen pages its partner's window, the partner's row found when the chat opened.
    const auto owner = [&](const QString& pin) { return store::refTo(*ctx.findFirst(&UserDB::pin, pin)); };
    const auto window = [](const store::Ref<UserDB>& partner) {
        return MessageDB::inWindow(partner) && key(&MessageDB::msgReady) == true;
    };
    auto oursPage = [&](const QString& pin) {
        const store::Ref<UserDB> partner = owner(pin);
        // The partner is looked up once, outside the timed work, while the window's predicate is
        // built anew for each query.
        return perQuery(kPageQueries,
                        [&] { sink += ctx.fetch<MessageDB>(window(partner), sorts, kPageRows).size(); });
    };
    PageTimes t{};
    t.ours100k = oursPage(QStringLiteral("vu.ruozipage0"));
    t.ours1k = oursPage(QStringLiteral("vu.ruozipage1"));
    t.oursList = perQuery(kListQueries, [&] {
        sink += ctx.fetch<LastMessageDB>(key(&LastMessageDB::isHide) == false,
                                         {store::desc(&LastMessageDB::msgDate)}, 50)
                    .size();
    });

    Raw raw(path);
    // The same statement, every column read, as the store reads whole rows.
    const store::Predicate where = window(store::Ref<UserDB>(1));
    // The Ref to row 1 only serves to get the predicate's SQL text; the real partner is bound for
    // each query. The joined string lives until prepare returns, which is long enough, as SQLite
    // has compiled it by then.
    auto* page = raw.prepare(
        ("SELECT " + MessageDB::info().meta.selectList + " FROM MessageDB WHERE " + where.sql() +
         " ORDER BY msgDate DESC, msgIdLL DESC, subMsgId DESC, id DESC LIMIT " + std::to_string(kPageRows))
            .c_str());
    auto rawPage = [&](const QString& pin) {
        const qint64 partner = owner(pin).id;
        return perQuery(kPageQueries, [&] {
            // The values the store binds: the partner, then the flag.
            sqlite3_bind_int64(page, 1, partner);
            sqlite3_bind_int64(page, 2, 1);
            while (sqlite3_step(page) == SQLITE_ROW) {
                sink += readRow(page);
            }
            // Makes the statement ready for the next query.
            sqlite3_reset(page);
        });
    };
    t.raw100k = rawPage(QStringLiteral("vu.ruozipage0"));
    t.raw1k = rawPage(QStringLiteral("vu.ruozipage1"));
    std::string sessionColumns = LastMessageDB::info().meta.selectList;
    auto* list = raw.prepare(("SELECT " + sessionColumns +
                              " FROM LastMessageDB WHERE isHide=0 ORDER BY msgDate DESC, id DESC LIMIT 50")
                                 .c_str());
    t.rawList = perQuery(kListQueries, [&] {
        while (sqlite3_step(list) == SQLITE_ROW) {
            sink += readRow(list);
        }
        sqlite3_reset(list);
    });
    // Printing the sum gives the fetched rows a visible use.
    std::printf("(checksum %zu)\n", sink);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // "pages" runs only the reading part (for profiling it).
    const bool pagesOnly = argc > 1 && std::string(argv[1]) == "pages";
    // Prints a single result and skips all the storing, so a profile holds little besides filling
    // the page file and reading it.
    if (pagesOnly) {
        const std::string pagePath = freshFile(dir, "pages.s").toStdString();
        fillForPages(pagePath);
        const PageTimes t = pages(pagePath);
        std::printf("RESULT store_page_vs_raw ratio=%.3f target=0.8 value=%.1f unit=us\n",
                    t.raw100k / t.ours100k, t.ours100k * 1e6);
        return 0;
    }

    // Alternate the two, best of three each, so neither gets the warmer machine.
    double raw = 1e9;
    double ours = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Each round has files of its own, so both sides start from empty tables every time.
        const std::string rawPath =
            freshFile(dir, qPrintable(QStringLiteral("raw%1.s").arg(round))).toStdString();
        raw = std::min(raw, rawStore(rawPath));
        auto opened = store::Store::open(freshFile(dir, qPrintable(QStringLiteral("ours%1.s").arg(round))),
                                         UserStore::schema());
        ours = std::min(ours, storeIncoming(*opened.store, kMessages, partnerOf));
        // Ids are all different, so each message must have its row; a store that dropped some
        // would look faster than it is.
        if (opened.store->main().count<MessageDB>() != kMessages) {
            std::printf("store lost messages\n");
            return 1;
        }
    }
    // Taken from the best round: 10 000 messages in 0.5 s are 20 000 a second.
    const double perSecond = kMessages / ours;
    std::printf("store incoming: raw %.3f s, store %.3f s for %d messages (%.0f/s)\n", raw, ours, kMessages,
                perSecond);

    double deep = 1e9;
    double empty = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        deep =
            std::min(deep, incomingFromOnePartner(dir, QStringLiteral("deep%1.s").arg(round), kDeepHistory));
        empty = std::min(empty, incomingFromOnePartner(dir, QStringLiteral("empty%1.s").arg(round), 0));
    }
    std::printf("incoming from one partner: %.3f s with %d of its messages stored, %.3f s with none, for %d "
                "messages\n",
                deep, kDeepHistory, empty, kDeepMessages);

    const std::string pagePath = freshFile(dir, "pages.s").toStdString();
    fillForPages(pagePath);
    const PageTimes t = pages(pagePath);
    std::printf("newest page: store %.1f us at 1 000 rows, %.1f us at 100 000; raw %.1f us, %.1f us\n",
                t.ours1k * 1e6, t.ours100k * 1e6, t.raw1k * 1e6, t.raw100k * 1e6);
    std::printf("50 newest of 10 000 conversations: store %.1f us, raw %.1f us\n", t.oursList * 1e6,
                t.rawList * 1e6);

    // Raw time over the store's, so higher is better: 0.4 s against 0.8 s gives 0.5, the store
    // taking twice as long.
    std::printf("RESULT store_incoming_message ratio=%.3f target=0.5 value=%.0f unit=messages/s\n",
                raw / ours, perSecond);
    // Measured against a fixed 10 000 messages a second, not against raw SQLite, so this one
    // depends on the machine.
    std::printf("RESULT store_incoming_rate ratio=%.3f target=1 value=%.0f unit=messages/s\n",
                perSecond / 10000.0, perSecond);
    // 1 means that stored history costs nothing; 0.8 means each message takes 1.25 times as long
    // with it.
    std::printf("RESULT store_incoming_deep_history ratio=%.3f target=0.8 value=%.0f unit=messages/s\n",
                empty / deep, kDeepMessages / deep);
    // The short conversation's time is on top: 0.5 means the page of the long one takes twice as
    // long.
    std::printf("RESULT store_page_100k_vs_1k ratio=%.3f target=0.5 value=%.1f unit=us\n",
                t.ours1k / t.ours100k, t.ours100k * 1e6);
    std::printf("RESULT store_page_vs_raw ratio=%.3f target=0.8 value=%.1f unit=us\n", t.raw100k / t.ours100k,
                t.ours100k * 1e6);
    std::printf("RESULT store_conversation_list_vs_raw ratio=%.3f target=0.5 value=%.1f unit=us\n",
                t.rawList / t.oursList, t.oursList * 1e6);
    return 0;
}
