#include "platform/store/Store.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/store/Connection.h"
#include "platform/store/PrivateFiles.h"

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>

namespace store {

namespace {

std::string columnSql(const Column& c) {
    const std::string name = "\"" + c.name + "\"";
    switch (c.type) {
    case ColumnType::Real:
        return name + " REAL";
    case ColumnType::Text:
        return name + " TEXT";
    case ColumnType::Reference:
        return name + " INTEGER REFERENCES \"" + c.target +
               "\"(id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
    default:
        return name + " INTEGER";
    }
}

// Creates what the schema has and the file lacks; never drops or changes anything.
void migrate(SQLite::Database& db, const Schema& schema) {
    for (const EntityMeta* meta : schema.entities) {
        const std::string table = "\"" + meta->table + "\"";
        std::set<std::string> present;
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
        info.bind(1, meta->table);
        while (info.executeStep()) {
            present.insert(info.getColumn(0).getString());
        }
        if (present.empty()) {
            std::string sql = "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY";
            for (const auto& c : meta->columns) {
                sql += ", " + columnSql(c);
            }
            db.exec(sql + ")");
        } else {
            for (const auto& c : meta->columns) {
                if (present.count(c.name) == 0) {
                    db.exec("ALTER TABLE " + table + " ADD COLUMN " + columnSql(c));
                }
            }
        }
        for (const auto& index : meta->indexes) {
            std::string cols;
            for (const auto& c : index.columns) {
                cols += (cols.empty() ? "\"" : ",\"") + c + "\"";
            }
            std::string sql = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") +
                              "INDEX IF NOT EXISTS \"" + index.name + "\" ON " + table + " (" + cols + ")";
            if (!index.where.empty()) {
                sql += " WHERE " + index.where;
            }
            db.exec(sql);
        }
    }
}

// Log frames (pages) between background checkpoints; the length from which the
// writer checkpoints itself, because the background one has not caught up, once
// that leaves it at most kFewFramesLeft to copy; and the length at which it does
// whatever is left.
constexpr int kCheckpointFrames = 1000;
constexpr int kLogLimitFrames = 10000;
constexpr int kFewFramesLeft = 250;
constexpr int kLogMostFrames = 15000;

void configure(SQLite::Database& db) {
    db.exec("PRAGMA busy_timeout=10000");
    db.exec("PRAGMA foreign_keys=ON");
    db.exec("PRAGMA synchronous=NORMAL");
    // The log grows to about kLogLimitFrames pages under a burst (kLogMostFrames at
    // most) and is then reused in place; cutting it back on every new start would
    // cost more than the writes.
    // Only an unusually large save leaves it longer than this, and then it is cut.
    db.exec("PRAGMA journal_size_limit=67108864");
}

} // namespace

Store::Store(QString path, std::unique_ptr<Connection> writer, std::unique_ptr<Connection> reader,
             std::unique_ptr<Connection> checkpointer)
    : path_(std::move(path)), writer_(std::move(writer)), reader_(std::move(reader)),
      main_(std::make_unique<Context>(*reader_)), checkpointer_(std::move(checkpointer)) {
    // Replaces SQLite's own checkpoint after commit, which would sync inside the save.
    sqlite3_wal_hook(writer_->db().getHandle(), &Store::logGrew, this);
    checkpointThread_ = std::thread([this] { checkpointLoop(); });
}

Store::~Store() {
    {
        std::lock_guard lock(checkpointMutex_);
        closing_ = true;
    }
    checkpointWake_.notify_one();
    checkpointThread_.join();
}

// Runs on the writer right after a commit, with the log's length in frames.
int Store::logGrew(void* store, sqlite3* db, const char*, int frames) {
    auto* self = static_cast<Store*>(store);
    // Under a steady stream the log only starts over once the writer itself has copied it back while
    // nothing else is appended; every save behind it waits for that copy and its sync. So the writer
    // does it right after a background round has left it little to copy, or when the log has grown
    // to its most.
    const int left = frames - self->copiedBack_.load();
    if (frames >= kLogMostFrames || (frames >= kLogLimitFrames && left >= 0 && left <= kFewFramesLeft)) {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        self->framesAtWake_ = 0;
    } else if (frames < self->framesAtWake_ || frames - self->framesAtWake_ >= kCheckpointFrames) {
        self->framesAtWake_ = frames;
        {
            std::lock_guard lock(self->checkpointMutex_);
            self->checkpointWanted_ = true;
        }
        self->checkpointWake_.notify_one();
    }
    return SQLITE_OK;
}

void Store::checkpointLoop() {
    std::unique_lock lock(checkpointMutex_);
    while (true) {
        checkpointWake_.wait(lock, [this] { return checkpointWanted_ || closing_; });
        if (closing_) {
            return;
        }
        checkpointWanted_ = false;
        lock.unlock();
        // Passive: copies what no reader still needs and never holds up the writer.
        int copied = 0;
        if (sqlite3_wal_checkpoint_v2(checkpointer_->db().getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                      nullptr, &copied) == SQLITE_OK) {
            copiedBack_ = copied;
        }
        lock.lock();
    }
}

Store::OpenResult Store::open(const QString& filePath, const Schema& schema) {
    OpenResult result;
    const QFileInfo file(filePath);
    // A link in the file's place would have the journals, and every save, go where it points. The store
    // is refused and what the link points at is never opened.
    if (file.isSymLink()) {
        result.error = QStringLiteral("the store file %1 is a link").arg(filePath);
        Log::info(QStringLiteral("Store: ") + result.error);
        return result;
    }
    if (file.exists() && file.size() > 0) {
        // Checked before SQLite touches the file, so a foreign file keeps every byte.
        QFile f(filePath);
        const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
        if (header != QByteArray("SQLite format 3\0", 16)) {
            result.error = QStringLiteral("not a store file: %1").arg(filePath);
            Log::info(QStringLiteral("Store: ") + result.error);
            return result;
        }
    }
    // SQLite gives its journal files the store file's mode, so the file is made private before it opens it.
    if (!makePrivateFolder(file.absolutePath()) || !makePrivateFile(filePath)) {
        result.error = QStringLiteral("cannot make a private store file at %1").arg(filePath);
        Log::info(QStringLiteral("Store: ") + result.error);
        return result;
    }
    for (const char* journal : {"-wal", "-shm"}) {
        const QString journalPath = filePath + QLatin1String(journal);
        // SQLite refuses to open a store whose journal is a link. A link there is a name in the store's
        // own folder: it goes (never what it points at), and SQLite makes a journal of its own.
        if (QFileInfo(journalPath).isSymLink()) {
            Log::info(QStringLiteral("Store: the journal %1 is a link: removed").arg(journalPath));
            if (!QFile::remove(journalPath)) {
                result.error = QStringLiteral("cannot remove the link %1").arg(journalPath);
                Log::info(QStringLiteral("Store: ") + result.error);
                return result;
            }
        } else if (QFileInfo::exists(journalPath) && !makePrivateFile(journalPath)) {
            Log::info(QStringLiteral("Store: the journal of %1 stays readable by others").arg(filePath));
        }
    }
    const std::string path = filePath.toStdString();
    try {
        // The writer is only ever used under writerMutex_, so SQLite's own lock around each of its calls
        // (every step, bind and column read) buys nothing there.
        auto writer = std::make_unique<Connection>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                             SQLite::OPEN_NOMUTEX);
        SQLite::Database& db = writer->db();
        db.exec("PRAGMA busy_timeout=10000");
        // Read before anything is written: a damaged file fails here, untouched.
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        db.execAndGet("SELECT count(*) FROM sqlite_master");
        if (db.execAndGet("PRAGMA journal_mode=WAL").getString() != "wal") {
            throw std::runtime_error("the file refuses the write-ahead journal");
        }
        configure(db);
        {
            SQLite::Transaction transaction(db);
            migrate(db, schema);
            if (version < schema.version) {
                db.exec("PRAGMA user_version=" + std::to_string(schema.version));
            }
            transaction.commit();
        }
        // The main context's connection belongs to the main thread, which it refuses any other: so it needs
        // no lock of SQLite's around each call either (a page of rows makes dozens of calls per row).
        auto reader = std::make_unique<Connection>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
        configure(reader->db());
        QCoreApplication* app = QCoreApplication::instance();
        reader->restrictTo(app != nullptr ? app->thread() : QThread::currentThread());
        auto checkpointer = std::make_unique<Connection>(path, SQLite::OPEN_READWRITE);
        configure(checkpointer->db());
        result.store.reset(
            new Store(filePath, std::move(writer), std::move(reader), std::move(checkpointer)));
    } catch (const std::exception& e) {
        result.error = QStringLiteral("cannot open %1: %2").arg(filePath, QString::fromUtf8(e.what()));
        Log::info(QStringLiteral("Store: ") + result.error);
    }
    return result;
}

Context& Store::main() {
    if (!dispatch::isMainThread()) {
        Log::info(QStringLiteral("Store: main context asked for off the main thread, where its reads fail"));
    }
    return *main_;
}

bool Store::write(const std::function<void(WriteContext&)>& block) {
    StoreChanges changes;
    std::vector<std::function<void()>> after;
    bool queueRound = false;
    {
        std::lock_guard lock(writerMutex_);
        if (openTransaction_ != nullptr) {
            block(*openTransaction_);
            return true;
        }
        WriteContext context(*writer_);
        openTransaction_ = &context;
        try {
            writer_->run("BEGIN IMMEDIATE");
            block(context);
            writer_->run("COMMIT");
        } catch (const std::exception& e) {
            openTransaction_ = nullptr;
            LogLevel::error(QStringLiteral("Store: save failed: %1").arg(QString::fromUtf8(e.what())));
            try {
                if (sqlite3_get_autocommit(writer_->db().getHandle()) == 0) {
                    writer_->run("ROLLBACK");
                }
            } catch (const std::exception&) {
            }
            return false;
        }
        openTransaction_ = nullptr;
        changes = context.changes();
        after = context.takeAfterCommit();
        // With nobody observing, a save off the main thread need not wake it: an observer added later
        // reads the store as committed by then.
        if (!changes.isEmpty() && observerCount_.load() > 0 && !dispatch::isMainThread()) {
            queueRound = addPending(changes);
        }
    }
    if (queueRound) {
        dispatch::runOnMain([weak = weak_from_this()] {
            if (auto store = weak.lock()) {
                store->deliverPending();
            }
        });
    } else if (!changes.isEmpty() && observerCount_.load() > 0 && dispatch::isMainThread()) {
        deliver(changes);
    }
    for (auto& block : after) {
        block();
    }
    return true;
}

void Store::afterCommit(std::function<void()> block) {
    // The writer's lock is free or this thread's own when it can be taken: then an open
    // transaction is this thread's.
    if (writerMutex_.try_lock()) {
        WriteContext* open = openTransaction_;
        if (open != nullptr) {
            open->afterCommit(std::move(block));
        }
        writerMutex_.unlock();
        if (open != nullptr) {
            return;
        }
    }
    block();
}

void Store::traceWriter(std::function<void(const char* sql, int steps)> trace) {
    std::lock_guard lock(writerMutex_);
    trace_ = std::move(trace);
    sqlite3* db = writer_->db().getHandle();
    if (!trace_) {
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE,
        [](unsigned event, void* self, void* statement, void* text) {
            auto* st = static_cast<sqlite3_stmt*>(statement);
            if (event == SQLITE_TRACE_STMT) {
                // The count so far belongs to earlier runs of the cached statement.
                sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
                return 0;
            }
            static_cast<Store*>(self)->trace_(sqlite3_sql(st),
                                              sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1));
            return 0;
        },
        this);
}

int Store::addObserver(Observer observer) {
    const int token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    observerCount_ = int(observers_.size());
    return token;
}

void Store::removeObserver(int token) {
    observers_.erase(token);
    observerCount_ = int(observers_.size());
}

bool Store::addPending(const StoreChanges& changes) {
    std::lock_guard lock(pendingMutex_);
    for (const auto& change : changes.changes) {
        if (pendingKeys_.emplace(change.id, change.kind, change.table).second) {
            pending_.changes.push_back(change);
        }
    }
    const bool queue = !roundQueued_;
    roundQueued_ = true;
    return queue;
}

namespace {

// A backlog of changes is told in rounds that each take the main thread about this long, so that it
// answers a tap between them however long the backlog. A round tells the changes a slice at a time, as
// many as the slices before suggest the observers take in within that time, and ends when the next slice
// would not fit.
constexpr double kRoundMs = 8;
constexpr size_t kFewestSliceChanges = 16;
// Saves that come faster than this are told together: a round at most this often, so that one round, and
// the one paint after it, serve all the saves committed meanwhile, where a round a save laid the list out
// and painted it for each. A save after a quiet spell is told at once.
constexpr std::chrono::milliseconds kRoundGap{3};

} // namespace

bool Store::takePending(size_t most, StoreChanges& into) {
    std::lock_guard lock(pendingMutex_);
    auto& all = pending_.changes;
    const auto from = all.begin() + std::ptrdiff_t(pendingFront_);
    if (size_t(all.end() - from) <= most) {
        into.changes.assign(std::make_move_iterator(from), std::make_move_iterator(all.end()));
        all.clear();
        pendingFront_ = 0;
        pendingKeys_.clear();
        roundQueued_ = false;
        return false;
    }
    // One told now and made again later is told again then. The round stays queued while changes are left.
    into.changes.assign(std::make_move_iterator(from), std::make_move_iterator(from + std::ptrdiff_t(most)));
    pendingFront_ += most;
    for (const auto& change : into.changes) {
        pendingKeys_.erase({change.id, change.kind, change.table});
    }
    // The told ones go once they are half the list: a backlog that outlasts many rounds does not keep them
    // all, nor is the rest moved for every slice.
    if (pendingFront_ * 2 > all.size()) {
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(pendingFront_));
        pendingFront_ = 0;
    }
    return true;
}

void Store::deliverPending() {
    // In real time, as a round's own length is: the rounds pace the main thread's work, which a test's
    // hand-moved clock must not hold up. The round stays queued meanwhile, so saves queue no other.
    const auto start = std::chrono::steady_clock::now();
    if (const auto since = start - lastRound_; since < kRoundGap) {
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(kRoundGap - since), Qt::PreciseTimer,
                           [weak = weak_from_this()] {
                               if (auto store = weak.lock()) {
                                   store->deliverPending();
                               }
                           });
        return;
    }
    lastRound_ = start;
    for (;;) {
        const size_t slice = sliceChanges_;
        StoreChanges changes;
        const bool more = takePending(slice, changes);
        if (changes.isEmpty()) {
            return;
        }
        const auto sliceStart = std::chrono::steady_clock::now();
        deliver(changes);
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - sliceStart).count();
        // A slice that took longer than a round makes the next ones smaller, by what its changes took each.
        // They grow again only once the backlog is taken in: what a change costs differs between its
        // stretches (rows a chat lays out cost more than another conversation's count), and slices grown
        // over a cheap stretch would hold the main thread for long when a dear one comes.
        const size_t told = changes.changes.size();
        const double fits = double(told) * kRoundMs / std::max(ms, 0.001);
        if (ms > kRoundMs) {
            sliceChanges_ = std::clamp(size_t(fits), kFewestSliceChanges, kMostSliceChanges);
        } else if (!more && told * 2 >= slice) {
            sliceChanges_ = std::clamp(size_t(fits), slice, std::min(slice * 2, kMostSliceChanges));
        }
        if (!more) {
            return;
        }
        const double roundMs = std::chrono::duration<double, std::milli>(end - start).count();
        if (roundMs + ms > kRoundMs) {
            break;
        }
    }
    // Behind what came meanwhile, a tap among it.
    dispatch::runOnMain([weak = weak_from_this()] {
        if (auto store = weak.lock()) {
            store->deliverPending();
        }
    });
}

void Store::deliver(const StoreChanges& changes) {
    // The observers read what the save changed, mostly the same few rows: they share one read of the
    // store, its snapshot and file locks taken once, rather than one for every statement.
    beginReadSnapshot();
    struct End {
        Store* store;
        ~End() { store->endReadSnapshot(); }
    } end{this};
    std::vector<int> tokens;
    for (const auto& entry : observers_) {
        tokens.push_back(entry.first);
    }
    for (int token : tokens) {
        auto it = observers_.find(token);
        if (it != observers_.end()) {
            Observer observer = it->second;
            observer(changes);
        }
    }
}

void Store::beginReadSnapshot() {
    // A round inside another (after an observer's own save on the main thread) reads the store as it is
    // now, and so does the rest of the outer round: its snapshot ends here.
    endReadSnapshot();
    try {
        reader_->run("BEGIN");
    } catch (const std::exception& e) {
        // The reads go on one by one.
        LogLevel::error(QStringLiteral("Store: no shared read: %1").arg(QString::fromUtf8(e.what())));
    }
}

void Store::endReadSnapshot() {
    if (sqlite3_get_autocommit(reader_->db().getHandle()) != 0) {
        return;
    }
    try {
        reader_->run("COMMIT");
    } catch (const std::exception& e) {
        LogLevel::error(QStringLiteral("Store: shared read not ended: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace store
