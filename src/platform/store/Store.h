#pragma once

#include "platform/store/Context.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

struct sqlite3;

namespace store {

// The tables of a store and the version its file is stamped with.
struct Schema {
    int version = 1;
    std::vector<const EntityMeta*> entities;
};

// One store file: a main context for reads on the main thread and one writer
// connection through which every save goes. After each committed save the main
// thread learns what changed; observers run there. The saves committed on other
// threads while the main thread is busy are told together, in the order they
// committed, each change once: a main thread that falls behind a stream of saves
// catches up with one update of its lists rather than one per save. Rounds begin
// at least 3 ms apart, so that saves that come faster share one (a save after a
// quiet spell is told at once). A backlog is told in rounds of about 8 ms each,
// so that a tap is answered between them. The
// write-ahead log is copied back into the file on a thread of the store's own, so
// a save never waits for a checkpoint's syncs.
class Store : public std::enable_shared_from_this<Store> {
public:
    struct OpenResult {
        std::shared_ptr<Store> store;
        QString error; // why the file could not be opened; the file is left as it was
    };

    // Opens or creates the file (and its folder), brings its tables up to the
    // schema by adding what is missing, and stamps the version. A file that is
    // not a readable store is reported and never changed or deleted; so is a
    // link in the file's place, while a link in place of a journal is removed
    // (never what it points at).
    static OpenResult open(const QString& filePath, const Schema& schema);

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    QString filePath() const { return path_; }

    // Reads for the main thread. A read on any other thread fails (std::logic_error) before it touches
    // the file.
    Context& main();

    // Runs the block in one transaction on the writer and commits it; answers
    // false (and rolls back) when the block or the commit failed. A write
    // started inside a write on the same thread joins the outer transaction
    // (and answers true: the outer one's answer is the one that counts).
    [[nodiscard]] bool write(const std::function<void(WriteContext&)>& block);
    // Runs the block once what this thread has written is committed: at once outside a
    // save; inside one, after the outermost save commits (never, if it fails).
    void afterCommit(std::function<void()> block);

    // Observers of committed changes; called on the main thread.
    using Observer = std::function<void(const StoreChanges&)>;
    int addObserver(Observer observer);
    void removeObserver(int token);

    // For tests: called on the writing thread as each statement the writer runs ends,
    // with its text as prepared ("?" placeholders) and the virtual machine steps that run
    // took (the rows it visited show there); an empty function stops it.
    void traceWriter(std::function<void(const char* sql, int steps)> trace);

private:
    Store(QString path, std::unique_ptr<Connection> writer, std::unique_ptr<Connection> reader,
          std::unique_ptr<Connection> checkpointer);
    void deliver(const StoreChanges& changes);
    // Adds a save's changes, committed off the main thread, to those the main thread has yet to be
    // told; true when no round to tell them is queued yet. Called under writerMutex_, so they keep the
    // order the saves committed in.
    bool addPending(const StoreChanges& changes);
    // Moves the oldest changes not told yet into `into`, at most `most` of them, in the order they
    // committed; true when some are left after them.
    bool takePending(size_t most, StoreChanges& into);
    // Tells the observers what the saves committed since the last round changed (main thread).
    void deliverPending();
    // The main context's reads between these see one snapshot of the store (main thread only).
    void beginReadSnapshot();
    void endReadSnapshot();
    static int logGrew(void* store, sqlite3* db, const char* name, int frames);
    void checkpointLoop();

    QString path_;
    std::unique_ptr<Connection> writer_;
    std::unique_ptr<Connection> reader_;
    std::unique_ptr<Context> main_;

    std::recursive_mutex writerMutex_;
    WriteContext* openTransaction_ = nullptr; // owned by the thread holding writerMutex_

    std::function<void(const char*, int)> trace_; // set while no save runs (tests)

    std::map<int, Observer> observers_; // main thread only
    // What saves off the main thread changed that the main thread has not been told yet, each
    // change once.
    std::mutex pendingMutex_;
    StoreChanges pending_;    // guarded by pendingMutex_
    size_t pendingFront_ = 0; // the changes of pending_ before it were told; guarded by pendingMutex_
    std::set<std::tuple<ObjectId, StoreChanges::Kind, std::string>> pendingKeys_; // guarded by pendingMutex_
    bool roundQueued_ = false;                                                    // guarded by pendingMutex_
    // How many changes the observers are told at a time in a backlog: as many as they took in within about
    // 8 ms (main thread only). Before any slice was timed, few: a chat's own new rows, the dearest changes,
    // take 0.2-0.4 ms each, so a first backlog into an open chat is told a few frames at a time too.
    static constexpr size_t kFirstSliceChanges = 64;
    static constexpr size_t kMostSliceChanges = 4096;
    size_t sliceChanges_ = kFirstSliceChanges;
    std::chrono::steady_clock::time_point lastRound_; // when the last round began (main thread only)
    std::atomic<int> observerCount_ = 0;
    int nextToken_ = 1;

    int framesAtWake_ = 0; // writer only: the log's length when the checkpointer was last woken
    // The frames of the log its last background round had copied back into the file.
    std::atomic<int> copiedBack_ = 0;
    std::unique_ptr<Connection> checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointWanted_ = false; // guarded by checkpointMutex_
    bool closing_ = false;          // guarded by checkpointMutex_
    std::thread checkpointThread_;
};

} // namespace store
