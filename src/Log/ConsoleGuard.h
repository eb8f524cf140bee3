#pragma once

#include "platform/dispatch/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <array>
#include <deque>
#include <map>
#include <set>
#include <vector>

class QSocketNotifier;
class QTcpSocket;
struct sockaddr;

// The console's listening socket, in front of its HTTP server. The server reads a whole request, body
// included, before it can answer, so a connection is handed on to it only once its request head (never its
// body) shows the access token and a body of at most kMaxBodyBytes. A connection carries one request: the
// server closes it after its answer.
//
// The promise: a request whose whole head with the token is written within half a second of its connect is
// answered within 2 s, whatever other connections, from any addresses, its own included, hold or do, within
// the bounds the table below gives, which only crowds of connections in their grace reach. The console never
// takes the descriptors the rest of the app needs, never spins, and a flood of refused connections costs it
// less than taking them and closing them at once would.
//
// Groups. A peer is counted at three levels, widest first: its site (an IPv6 /48, an IPv4 /24, or the whole
// loopback, 127.0.0.0/8 and ::1), its subnet (an IPv6 /56, an IPv4 /24, on the loopback its /24, or ::1) and
// its address (an IPv6 /64, the block one machine is given, or an IPv4 address as it is). The loopback is one
// group at the widest level only: every local process together counts as one site beside those of the
// network, while within it a member of staff on this machine is counted as anywhere else.
//
// Room. Three limits: an address holds its share, kMaxPerAddress, and at most kMostPerAddress besides a
// newcomer; kMaxConnections are open; and the console holds its budget at most (kMaxHeld, and never more
// than a quarter of the descriptors the process may open), shared fairly at each level: among the sites,
// among a site's subnets, among a subnet's addresses. Refusals waiting for the pace (below) take at most a
// kRefusalRoomFraction-th of the budget besides it. A connection's grace is its first kGraceMs (time to
// write a head, with room to spare). What each limit does, once its set is at its most, to a newcomer that
// is a request (its whole head with the token came before the guard met it), to any other newcomer, and to
// a connection held in its grace or past it:
//
//             | a request           | another newcomer    | one in its grace    | one past its grace
// ------------+---------------------+---------------------+---------------------+---------------------
// an address: | takes the place of  | refused (429), but  | closed for a        | closed, oldest
// its share,  | its address's       | in the place of its | request that came   | first, while its
// at most its | oldest not handed   | address's oldest    | after it from its   | address holds more
// most        | on                  | past its grace      | own address         | than its share
// ------------+---------------------+---------------------+---------------------+---------------------
// open        | held                | held                | kept                | closed, oldest
// connections |                     |                     |                     | first, while more
//             |                     |                     |                     | than those are open
// ------------+---------------------+---------------------+---------------------+---------------------
// the budget  | takes a place (see  | takes a place (see  | closed for a        | closed, oldest
//             | below) where its    | below) where its    | newcomer that takes | first, for any
//             | group holds fewer   | group holds         | its group's place   | newcomer
//             | than another, else  | kFairMargin fewer   | (see below)         |
//             | its address's       | than another, else  |                     |
//             | oldest              | refused (503)       |                     |
//
// At the budget a newcomer's place is found from the widest level down: at the first level where a group
// beside its own (under the same wider group) holds kFairMargin more than its own (for a request, more than
// its own), it takes the place of the oldest not handed on of that group's address holding the most, the
// group holding the most at each narrower level on the way; where none does, it goes one level narrower
// within its own group. So a group holding less than its share of what its wider group holds never gives
// way to one holding more, and a request from a group holding less than its share at any level always gets
// in. Bounds: a request written within its grace is answered unless, at every level, its group already holds
// its share (its address's subnet held one per address from as many addresses as the budget has places,
// say), or its address held kMostPerAddress in their grace besides it, or the budget or its address's share
// is held by requests handed on. A request handed on is never closed. Before a set at its most refuses a
// newcomer, what its connections have sent is read; a newcomer whose own head came whole without the token
// is refused at once when its address holds its share or the console its budget.
//
// Meeting. The guard takes connections from the system's queue itself, at most kAcceptsPerPass before the
// app goes on with its other work, and judges each at once by its address and by what it has sent: one
// that has hung up is closed, a whole head with the token is handed on, the rest are held. When the system
// has no descriptor for the next one, the guard stops taking them for kAcceptPauseMs.
//
// Watching. Every connection held is watched through one epoll set, so that what the app's rounds cost does
// not grow with them: a whole head with the token is handed on the moment it is seen, one without the token
// earns its refusal, one that hangs up is closed. Only a connection handed on has a socket.
//
// Pace. Refusals go at most kRefusalsPerWindow in each kPaceWindowMs, in the order the guard met them: a
// head that came whole without the token waits for its turn held, and a newcomer refused at its connect
// waits for it unheld, beside the budget, while fewer than a kRefusalRoomFraction-th of the budget wait so.
// Refused clients that connect again at once come back at the pace. Past that room a newcomer is refused at
// once, and after a pass that refused one so the guard takes no connection for kRefusalPauseMs: their
// clients, connecting again at once, wait in the system's queue meanwhile, where they cost nothing. The
// staff waits there behind them, kRefusalPauseMs for each kAcceptsPerPass of them, so that a flood of more
// of them than the system's queue holds (kListenBacklog at most) can delay it past its promise.
//
// Time. A whole head must come within kHeadDeadlineMs of its connect (else 408); a request handed on that
// stays idle for kIdleMs is closed. Every time is the system Clock's, and one timer wakes the guard for
// whatever falls due next; but the pauses in taking connections, which spare the processor, are kept on the
// real clock.
class ConsoleGuard : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxPerAddress = 4;
    // What an address holds at most besides a newcomer: its own machine's request finds a place beside as
    // many of its neighbours' connections as its share.
    static constexpr int kMostPerAddress = 2 * kMaxPerAddress;
    static constexpr int kMaxHeld = 1024;
    // How many more than its own group another must hold for a newcomer that is not a request to take a
    // place from it at the budget: after the move its group holds no more than the other.
    static constexpr int kFairMargin = 2;
    static constexpr int kGraceMs = 2000;
    static constexpr int kHeadDeadlineMs = 10000;
    static constexpr int kIdleMs = 10000;
    static constexpr int kPaceWindowMs = 50;
    static constexpr int kRefusalsPerWindow = 10;
    static constexpr int kAcceptsPerPass = 64;
    static constexpr int kAcceptPauseMs = 100;
    // The refusals waiting for the pace hold at most this fraction of the budget, besides it.
    static constexpr int kRefusalRoomFraction = 4;
    static constexpr int kRefusalPauseMs = 20;
    static constexpr int kListenBacklog = 4096;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;
    static constexpr qint64 kMaxHeadBytes = 8 * 1024;

    // What a complete request head (up to and including its blank line) gets:
    // 0 to hand the request on, otherwise the status that refuses it (400 an
    // unreadable head, 403 no or a wrong token, 411 a body of unknown length,
    // 413 a body over the cap).
    static int checkHead(const QByteArray& head, const QByteArray& token);
    // The head's part up to and including its blank line; empty while incomplete.
    static QByteArray completeHead(const QByteArray& received);
    // The levels a peer is counted at, widest first.
    enum Level { Site, Subnet, Address, kLevels };
    // A peer's group at each level, each named by its first address (the whole loopback by 127.0.0.0).
    using Groups = std::array<QHostAddress, kLevels>;
    static Groups groupsOf(const QHostAddress& address);

    explicit ConsoleGuard(QByteArray token, QObject* parent = nullptr);
    ~ConsoleGuard() override;

    // Listens, and takes the connections from the system's queue itself; false when it cannot.
    bool listenGuarded(const QHostAddress& address, quint16 port);

    // Connections open now, handed on or not; one waiting for its refusal is not counted.
    int openConnections() const { return open_; }
    // Every connection held now.
    int heldConnections() const { return int(entries_.size()); }
    // Connections taken from the system's queue since the start.
    quint64 acceptedConnections() const { return accepted_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // The how-manieth connection the guard met: the older, the smaller.
    using Key = quint64;
    enum class Stage {
        Open,     // its head is still to come
        Judged,   // its head came whole without the token: it waits for its refusal
        HandedOn, // its request went on to the server
    };
    // A connection held, from the moment the guard meets it until it is closed or its socket is gone.
    struct Entry {
        int descriptor = -1;
        Groups groups;  // of the address it came from
        qint64 met = 0; // when the guard met it, on the Clock's monotonic scale
        Stage stage = Stage::Open;
        int verdict = 0;              // the refusal its head earned, while it waits for it
        QTcpSocket* socket = nullptr; // once handed on
        Clock::TimerId idle = 0;      // once handed on
    };
    // A group at one level, while it holds a connection.
    struct Group {
        int held = 0;                 // connections held from it
        int movable = 0;              // of them, those not handed on, which may give their place
        QSet<QHostAddress> members;   // its groups one level narrower
        std::vector<Key> connections; // an address's connections, oldest first
    };
    // What looking at a connection found.
    enum class Found { Gone, HandedOn, Judged, Incomplete };
    // The limits the one rule keeps.
    enum class Limit { Address, Open, Held };

    void acceptWaiting();
    // Takes no connection from the system's queue for the time given, on the real clock.
    void pauseTaking(int ms);
    // Takes connections from the system's queue again, after a pause (and the first time).
    void resumeTaking();
    // False when the newcomer was refused at once, with no room for it to wait for the pace.
    bool meet(int descriptor, const sockaddr* peer);
    // The status that refuses a newcomer at once, or 0 to hold it, once a place is made for it where one may
    // be (the status is what its head earned: -1 while it is incomplete, 0 a request).
    int refusalOnArrival(const Groups& from, int status);
    // Looks at what a connection has sent now: a whole head with the token is handed on; one without it
    // earns its refusal; one that hung up is closed.
    Found look(Key key);
    void readNews();
    // Looks at every connection with news.
    void lookAtNews();

    // The one rule that makes room, for a limit (the address's, for Address).
    void keepWithin(Limit limit, const QHostAddress& address = {});
    // Closes a connection for room once what it has sent is read: a request that has come is handed on
    // instead, one whose head came without the token gets its refusal, any other the status.
    void makeRoomWith(Key key, int status);
    // The oldest connection of the limit's set that is not handed on; entries_.end() when none.
    std::map<Key, Entry>::iterator oldestCandidate(Limit limit, const QHostAddress& address);
    // The connection whose place a newcomer from the groups given takes at the budget, as the class comment
    // says; entries_.end() when none.
    std::map<Key, Entry>::iterator placeAtTheBudget(const Groups& from, bool request);
    // Of the groups at the level (the members given, or every site), the one holding the most that has a
    // connection not handed on, other than the one left out; of addresses holding as many, the one whose
    // connection is the oldest. Null when none.
    const QHostAddress* holdingTheMost(Level level, const QSet<QHostAddress>* members,
                                       const QHostAddress& leftOut) const;
    // The oldest connection not handed on of the group's address holding the most, the group holding the
    // most at each narrower level on the way.
    std::map<Key, Entry>::iterator oldestOfTheMost(Level level, const QHostAddress& group);
    int heldFrom(Level level, const QHostAddress& group) const;
    bool requestCameAfter(const QHostAddress& address, Key key) const;
    void readBudget();

    // What every event ends with: the waiting refusals sent as the pace allows, and the next sweep due.
    void tidy();
    void refuseAtPace();
    bool paceAllows();
    // Ends what is due: head deadlines, graces, the pause in taking connections; then tidies.
    void sweep();
    void scheduleSweep();

    // Counts a connection met in its groups, or one handed on as no longer movable.
    void join(Key key);
    void handedOn(const Groups& groups);
    bool handOn(Key key);
    void restartIdle(Key key);
    // Forgets a connection; its place is free at once. What it held is the caller's to close.
    Entry take(Key key);
    // Answers a connection with the status (none for 0) and closes it; never one handed on.
    void closeConnection(Key key, int status);
    // Up to `most` bytes that wait in the system on a descriptor, left there. With hungUp: set when the
    // peer will send no more, as it has closed its side or the connection broke.
    static QByteArray waitingBytes(int descriptor, bool* hungUp);
    // The status a head that has come earns: -1 while it is incomplete, 0 to hand it on, else the refusal.
    int judge(const QByteArray& bytes) const;
    // Writes the refusal straight onto a connection that has had nothing written to it, and closes it.
    static void refuseDescriptor(int descriptor, int status);

    QByteArray token_;
    // Every connection held, oldest first.
    std::map<Key, Entry> entries_;
    // The groups at each level that hold connections, and the addresses holding more than their share.
    std::array<QHash<QHostAddress, Group>, kLevels> groups_;
    QSet<QHostAddress> crowded_;
    // The connections held that wait for their refusal, oldest first.
    std::set<Key> refusals_;
    // The newcomers refused at their connect that wait for the pace, oldest first; not held.
    struct Refused {
        Key key = 0;
        int descriptor = -1;
        int status = 0;
    };
    std::deque<Refused> refusedAtConnect_;
    int open_ = 0;
    Key lastKey_ = 0;
    quint64 accepted_ = 0;
    int epoll_ = -1;
    QSocketNotifier* news_ = nullptr;
    QSocketNotifier* arrivals_ = nullptr;
    QTimer resume_;  // ends a pause in taking connections
    int budget_ = 0; // the most the console holds, read as each event begins
    Clock::TimerId sweep_ = 0;
    qint64 sweepDue_ = 0;
    // The pace: when its window began and how many it refused.
    qint64 windowStart_ = -kPaceWindowMs;
    int refusedInWindow_ = 0;
};
