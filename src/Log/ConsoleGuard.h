#pragma once

#include "platform/dispatch/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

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
// bounds that only crowds of connections in their grace reach. It is refused at its connect (429) when its
// own address then holds more than twice its share, none past its grace but requests handed on; or (503)
// when the console then holds its budget, none past its grace but requests handed on, and its own address
// holds some, with no address holding two more. Once held, it is closed before its head comes only for a
// request that came after it from its own address, or, at the budget with its own address holding the most,
// for a request or a newcomer from an address holding two fewer or none (so, when its address held none
// before, only when the budget is held from as many addresses as it has places, one each). A request whose
// head has come when the console meets it, or a connection from an address that holds none, is refused only
// when its address's share, or the budget, is held by requests handed on. The console never takes the
// descriptors the rest of the app needs, and never spins.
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
// Room. One rule keeps three limits: an address (an IPv6 one by its /64, the block one machine is given)
// holds kMaxPerAddress connections, at most kMaxConnections are open, and the console holds its budget at
// most (kMaxHeld, and never more than a quarter of the descriptors the process may open). While a set holds
// more than its share, its oldest connection that may be closed is closed once its first kGraceMs are over
// (time to write a head, with room to spare), once what it has sent is read (a request that has come is
// handed on instead). A request handed on is never closed. A connection in its grace keeps its place: a set
// at its most (an address that holds twice its share besides the newcomer, the console its budget) takes a
// newcomer only in place of its oldest past its grace, and else refuses it, so that what is refused is a
// crowd's next connection, never one that came before it. Two kinds of newcomer take the place of one in its
// grace all the same: a request, that of the oldest of its own address's (and at the budget that of the
// oldest of the address holding the most); and at the budget a newcomer from an address holding two fewer
// than the address holding the most, that of this address's oldest, which leaves it holding as many, or
// from an address holding none, so that every address gets a place while any holds one. Before
// a set at its most refuses a newcomer, what its connections have sent is read. A newcomer whose own head
// came whole without the token is refused at once when its address holds its share or the console its budget.
//
// Pace. A head that came whole without the token is refused at most kRefusalsPerWindow in each
// kPaceWindowMs, in the order they came: refused clients that connect again at once come back at the pace.
//
// Time. A whole head must come within kHeadDeadlineMs of its connect (else 408); a request handed on that
// stays idle for kIdleMs is closed. Every time is the system Clock's, and one timer wakes the guard for
// whatever falls due next.
class ConsoleGuard : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxPerAddress = 4;
    static constexpr int kMaxHeld = 1024;
    static constexpr int kGraceMs = 2000;
    static constexpr int kHeadDeadlineMs = 10000;
    static constexpr int kIdleMs = 10000;
    static constexpr int kPaceWindowMs = 50;
    static constexpr int kRefusalsPerWindow = 10;
    static constexpr int kAcceptsPerPass = 64;
    static constexpr int kAcceptPauseMs = 100;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;
    static constexpr qint64 kMaxHeadBytes = 8 * 1024;

    // What a complete request head (up to and including its blank line) gets:
    // 0 to hand the request on, otherwise the status that refuses it (400 an
    // unreadable head, 403 no or a wrong token, 411 a body of unknown length,
    // 413 a body over the cap).
    static int checkHead(const QByteArray& head, const QByteArray& token);
    // The head's part up to and including its blank line; empty while incomplete.
    static QByteArray completeHead(const QByteArray& received);
    // The address a peer is counted by: an IPv4 address as it is, an IPv6 one cut to its /64.
    static QHostAddress addressGroup(const QHostAddress& address);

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
        QHostAddress group; // the address it came from, an IPv6 one cut to its /64
        qint64 met = 0;     // when the guard met it, on the Clock's monotonic scale
        Stage stage = Stage::Open;
        int verdict = 0;              // the refusal its head earned, while it waits for it
        QTcpSocket* socket = nullptr; // once handed on
        Clock::TimerId idle = 0;      // once handed on
    };
    // What looking at a connection found.
    enum class Found { Gone, HandedOn, Judged, Incomplete };
    // The limits the one rule keeps.
    enum class Limit { Address, Open, Held };

    void acceptWaiting();
    // Takes connections from the system's queue again, after a pause (and the first time).
    void resumeTaking();
    void meet(int descriptor, const sockaddr* peer);
    // The status that refuses a newcomer at once, or 0 to hold it, once a place is made for it where one may
    // be (the status is what its head earned: -1 while it is incomplete, 0 a request).
    int refusalOnArrival(const QHostAddress& group, int status);
    // Looks at what a connection has sent now: a whole head with the token is handed on; one without it
    // earns its refusal; one that hung up is closed.
    Found look(Key key);
    void readNews();
    // Looks at every connection with news.
    void lookAtNews();

    // The one rule that makes room, for a limit (the address's, for Address).
    void keepWithin(Limit limit, const QHostAddress& group = {});
    // Closes a connection for room once what it has sent is read: a request that has come is handed on
    // instead, one whose head came without the token gets its refusal, any other the status.
    void makeRoomWith(Key key, int status);
    // The oldest connection of the limit's set that is not handed on; entries_.end() when none.
    std::map<Key, Entry>::iterator oldestCandidate(Limit limit, const QHostAddress& group);
    // The oldest connection not handed on of the address holding the most, when it holds at least `fewest`;
    // of addresses holding as many, the one whose connection is the oldest. entries_.end() when none.
    std::map<Key, Entry>::iterator candidateOfTheMost(int fewest);
    bool requestCameAfter(const QHostAddress& group, Key key) const;
    int descriptorBudget() const;

    // What every event ends with: the waiting refusals sent as the pace allows, and the next sweep due.
    void tidy();
    void refuseAtPace();
    bool paceAllows();
    // Ends what is due: head deadlines, graces, the pause in taking connections; then tidies.
    void sweep();
    void scheduleSweep();

    bool handOn(Key key);
    void restartIdle(Key key);
    // Forgets a connection; its place is free at once. What it held is the caller's to close.
    Entry take(Key key);
    // Answers a connection with the status (none for 0) and closes it; never one handed on.
    void closeConnection(Key key, int status);
    // Up to `most` bytes that wait in the system on a descriptor, left there. With hungUp: set when the
    // peer will send no more, as it has closed its side or the connection broke.
    static QByteArray waitingBytes(int descriptor, qint64 most, bool* hungUp = nullptr);
    // The status a head that has come earns: -1 while it is incomplete, 0 to hand it on, else the refusal.
    int judge(const QByteArray& bytes) const;
    // Writes the refusal straight onto a connection that has had nothing written to it, and closes it.
    static void refuseDescriptor(int descriptor, int status);

    QByteArray token_;
    // Every connection held, oldest first.
    std::map<Key, Entry> entries_;
    // Each address's connections, oldest first, and the addresses holding more than their share.
    QHash<QHostAddress, std::vector<Key>> groups_;
    QSet<QHostAddress> crowded_;
    // The connections waiting for their refusal, oldest first.
    std::set<Key> refusals_;
    int open_ = 0;
    Key lastKey_ = 0;
    quint64 accepted_ = 0;
    int epoll_ = -1;
    QSocketNotifier* news_ = nullptr;
    QSocketNotifier* arrivals_ = nullptr;
    qint64 resumeAt_ = -1; // when taking connections goes on after a pause; -1 while it is not paused
    Clock::TimerId sweep_ = 0;
    qint64 sweepDue_ = 0;
    // The pace: when its window began and how many it refused.
    qint64 windowStart_ = -kPaceWindowMs;
    int refusedInWindow_ = 0;
};
