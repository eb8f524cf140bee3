#pragma once

#include "platform/dispatch/Timer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct SessionFacts;

// Told the outcome of a server-list fetch made for a sign-in.
class TrackerManagerDelegate {
public:
    virtual ~TrackerManagerDelegate() = default;
    // Runs on a pool thread.
    virtual void trackerGetFinished(bool succeeded) = 0;
};

// The message-server addresses that the server-locate service hands out:
// cached in the settings across starts, handed to the sign-in chain one by
// one, each with its TLS choice, and refreshed in the background. The list is
// used from the sign-in queues, the socket queue and the refresh; one lock
// guards it.
class TrackerManager {
public:
    // One list entry: "ip:port" (or the IP alone) and the protocol the
    // locate service gave; "SSL" selects TLS.
    struct Server {
        QString address;
        QString protocol;
        bool operator==(const Server&) const = default;
    };

    static TrackerManager& sharedTrackerManager();

    // Reads the cached list; without a whole one, every sign-in fetches the list first.
    TrackerManager();
    ~TrackerManager();
    TrackerManager(const TrackerManager&) = delete;
    TrackerManager& operator=(const TrackerManager&) = delete;

    // Fetches the list for the user name of the session with those facts (from their locate host)
    // and stores it. The completion (optional) runs on a pool thread with whether a usable list came.
    void doRequestTracker(const SessionFacts& facts, std::function<void(bool)> completion = {});
    // The fetch of a sign-in, for the session signing in: afterwards records its end time (when the
    // sign-in recorded a start) and tells the delegate.
    void requestTracker(const SessionFacts& facts);
    // Fetches for the session with those facts at once and then every 1800 s until stopped; replaces
    // a running task.
    void startRequstTrackerTask(std::shared_ptr<const SessionFacts> facts);
    void stopRequstTrackerTask();
    // Empties the cached list; the list in memory stays in force for this run.
    void clearTraker();

    // The next address to connect to: the saved primary first, then the
    // list in order; nothing once the list is used up.
    std::optional<QString> getServerAddr();
    void resetServerIndex();
    // Whether the list entry with that address asks for TLS; false for an address not in the list.
    bool useSSL(const QString& address) const;

    void setDelegate(std::weak_ptr<TrackerManagerDelegate> delegate);
    bool needRequestTracker() const;
    QList<Server> pollServerList() const;
    QString serverAddress() const;
    qint64 currentIndex() const;

private:
    struct State;
    std::shared_ptr<State> d;
    // Touched on the main thread only.
    Timer trackerTimer_;
};
