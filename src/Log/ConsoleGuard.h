#pragma once

#include "platform/dispatch/Clock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTimer>

#include <map>
#include <set>

class QSocketNotifier;
class QTcpSocket;

// The console's listening socket, in front of its HTTP server. The HTTP
// server reads a whole request, body included, before it can answer, so what
// it must never read is stopped here: a connection is handed on only once its
// request head (never its body) shows the access token and a body of at most
// kMaxBodyBytes.
//
// The one promise the rules below keep for the staff: a request sent whole at
// once with the right token is answered within 2 s, whatever any number of
// connections from any number of addresses, the staff's own included, hold or
// do. Its head is handed on as soon as it is seen: when the system hands its
// connection over, when its connection is taken in, or, while it waits to be,
// at the latest one pace window (kPaceWindowMs) after it came. It never waits
// for the pace, and nobody is closed for room before a head that has come
// whole is read.
//
// Each connection is judged by its address, and by what it has sent already,
// the moment the system hands it over, before any other work: one that has
// hung up is closed at once. An address (an IPv6 client by its /64, the block
// one machine is given, which a whole LAN may share) holds at most
// kMaxPerAddress connections, waiting or taken in: a newcomer over that share
// makes room among its own, the oldest of them whose request was not handed
// on being closed (one whose head came whole without the token gets its
// refusal then). Only a newcomer refused anyway (its head came whole without
// the token), or one whose address's every connection is a request handed on,
// is refused at once. The system's queue is emptied as fast as connections
// come, the app going on with its other work after every kAcceptsPerPass: a
// client that connects and hangs up over and over, however fast, keeps nobody
// else waiting there.
//
// What costs work is paced: connections are taken in at most
// kAcceptsPerWindow in each kPaceWindowMs (200 a second), in the order they
// came, and wait for it (at most kMaxWaiting: beyond, the oldest waiting makes
// room for a newcomer, and a newcomer refused anyway is refused at once). A
// head that came whole without the token is refused when its connection is
// taken in, not before: clients that are refused and connect again at once
// come back at the pace, not faster. The pace is kept by the real time the
// app spends, not by the Clock.
//
// Connections taken in whose heads are still incomplete are held within
// limits: above kMaxConnections taken in, the oldest of them is closed to make
// room, but never within kGraceMs of being taken in (so that, for a moment, as
// many more may be open as the pace takes in within a grace). A whole request
// head must have come within kHeadDeadlineMs of being taken in (by the
// system's Clock): a client that drips its head a byte at a time keeps no
// place beyond that. A connection handed on that stays idle for kIdleMs is
// closed. A connection carries one request: the server closes it after its
// answer.
class ConsoleGuard : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxPerAddress = 4;
    static constexpr int kGraceMs = 1000;
    static constexpr int kHeadDeadlineMs = 10000;
    static constexpr int kIdleMs = 10000;
    static constexpr int kPaceWindowMs = 50;
    static constexpr int kAcceptsPerWindow = 10;
    static constexpr int kAcceptsPerPass = 64;
    static constexpr int kMaxWaiting = 1024;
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

    // Connections taken in and open now, handed on or not; a refused one is counted out at once.
    int openConnections() const { return takenIn_; }
    // Every connection held now, taken in or waiting to be.
    int heldConnections() const { return int(entries_.size()); }
    // Connections taken in since the start, and those dealt with at once as the system handed them over
    // (refused, or closed as they had hung up).
    quint64 acceptedConnections() const { return accepted_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // The how-manieth connection the system handed over: the older, the smaller.
    using Key = quint64;
    // A connection held, from the moment the system hands it over until it is closed or its socket is gone.
    struct Entry {
        int descriptor = -1;
        QHostAddress group;    // the address it came from, an IPv6 one cut to its /64
        qint64 since = -1;     // when it was taken in, on the Clock's monotonic scale; -1 while it waits
        bool handedOn = false; // its request went on to the server
        int verdict = 0;       // the refusal its whole head earned while it waited, sent when it is taken in
        qint64 seen = 0;       // how many bytes it had sent when last looked at, before it had a socket
        QSocketNotifier* quiet = nullptr; // watches it, taken in, while it has sent nothing
        QTcpSocket* socket = nullptr;     // reads it, taken in, once it has sent something
        bool waiting() const { return since < 0; }
    };
    // What looking at a connection found.
    enum class Found {
        Gone,       // closed: it hung up, or was refused
        HandedOn,   // its request went on to the server
        Judged,     // waiting, with the refusal its whole head earned
        Incomplete, // no whole head yet
    };

    // Counts one connection taken from the system's queue; after kAcceptsPerPass, stops taking them
    // until the app has gone on with its other work.
    void countInPass();
    void endPass();
    // Takes in the waiting connections, in the order they came, as far as the pace allows.
    void takeInWaiting();
    // True, and counted, when the pace's window has room for one more.
    bool paceAllows();
    void takeIn(Key key);
    // Looks again at the waiting connections that had sent nothing.
    void lookAtWaiting();
    // Looks at what a connection has sent now: a whole head with the token is handed on; one without it
    // is refused (taken in) or judged (waiting); one that hung up is closed; bytes without a whole head
    // get a socket that reads them.
    Found look(Key key);
    // Closes the oldest connection of the group whose request has not been handed on; false when there is
    // none.
    bool makeRoomInGroup(const QHostAddress& group);
    // Closes the oldest waiting connection whose request has not been handed on; false when there is none.
    bool makeRoomInLine();
    // Closes the oldest taken-in connections with incomplete heads past their grace while more than
    // kMaxConnections are taken in.
    void makeRoom();
    // What every event ends with: room made, and the next sweep due.
    void tidy();
    // Refuses the connections whose heads are late, makes room, and waits for the next of either.
    void sweep();
    void scheduleSweep();

    void watch(Key key);
    // A socket that reads the connection from now on; false, and the connection closed, when it cannot.
    bool admit(Key key);
    void handOn(Key key);
    // Forgets a connection; its place is free at once. What it held is the caller's to close.
    Entry take(Key key);
    // Forgets a connection read by a socket that is gone.
    void forget(Key key);
    // Answers a connection with the status (none for 0) and closes it.
    void closeConnection(Key key, int status);
    static void stopWatching(QSocketNotifier* quiet);
    // Up to `most` bytes that wait in the system on a descriptor, left there. With hungUp: set when
    // none wait and none will, as the peer has closed its side or the connection broke.
    static QByteArray waitingBytes(int descriptor, qint64 most, bool* hungUp = nullptr);
    // What the peer has sent so far, up to kMaxHeadBytes: what the socket has
    // read and what still waits in the system for it.
    static QByteArray received(QTcpSocket* socket);
    // The status a head that has come earns: -1 while it is incomplete, 0 to hand it on, else the refusal.
    int judge(const QByteArray& bytes) const;
    static void refuseDescriptor(int descriptor, int status);
    // Writes the refusal straight onto a connection that has had nothing written to it.
    static void answerOn(int descriptor, int status);
    static QByteArray answer(int status);

    QByteArray token_;
    // Every connection held, oldest first.
    std::map<Key, Entry> entries_;
    // Each address group's connections, oldest first.
    QHash<QHostAddress, QList<Key>> groups_;
    // The connections that wait for the pace, oldest first.
    std::set<Key> line_;
    // The connections taken in whose heads are still incomplete, oldest first: as they are taken in in the
    // order they came, also the first to end their grace and their time for a head.
    std::set<Key> incomplete_;
    int takenIn_ = 0;
    Key lastKey_ = 0;
    quint64 accepted_ = 0;
    Clock::TimerId sweep_ = 0;
    qint64 sweepDue_ = 0;
    // How many were taken from the system's queue since the app last stopped taking them.
    int acceptedInPass_ = 0;
    int pendingLimit_ = 0;
    QTimer passEnd_;
    // The pace: when the window began and how many it took in.
    QElapsedTimer paceClock_;
    qint64 windowStartMs_ = -kPaceWindowMs;
    int takenInWindow_ = 0;
    QTimer nextWindow_;
};
