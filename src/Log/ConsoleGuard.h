#pragma once

#include "platform/dispatch/Clock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <deque>

class QSocketNotifier;
class QTcpSocket;

// The console's listening socket, in front of its HTTP server. The HTTP
// server reads a whole request, body included, before it can answer, so what
// it must never read is stopped here: a connection is handed on only once its
// request head (never its body) shows the access token and a body of at most
// kMaxBodyBytes. A head is judged as soon as it has come whole, also when it
// came before the connection was taken in: a request that has arrived never
// waits behind the connections taken in with it.
//
// Each connection is judged by its address the moment the system hands it
// over, before any other work: an address (an IPv6 client by its /64, the
// block one machine is given) holds at most kMaxPerAddress connections,
// waiting or taken in, and the rest from it are refused at once. The system's
// queue is emptied as fast as connections come, the app going on with its
// other work after every kAcceptsPerPass: a client that connects and hangs up
// over and over, however fast, keeps nobody else waiting there.
//
// What costs work is paced: the connections that passed their address's
// limit are taken in at most kAcceptsPerWindow in each kPaceWindowMs (200 a
// second), in the order they came, and wait for it (at most kMaxWaiting, the
// rest refused at once). As an address holds at most kMaxPerAddress of them,
// one address keeps a newcomer waiting behind no more than that many: the
// pace is everyone's, and no address can spend it while the others wait.
// Clients closed after they were taken in that connect again at once come
// back at the pace, not faster. The pace is kept by the real time the app
// spends, not by the Clock.
//
// Connections taken in whose heads are still incomplete are held within
// limits: above kMaxConnections open in all, the oldest of them is closed to
// make room, but never within kGraceMs of being taken in: a client that sends
// its request as soon as it is connected has it read, however many others
// connect at the same moment (so that, for a moment, as many more may be open
// as the pace takes in within a grace). A whole request head must have come
// within kHeadDeadlineMs of being taken in (by the system's Clock): a client
// that drips its head a byte at a time keeps no place beyond that. A
// connection handed on that stays idle for kIdleMs is closed. A connection
// carries one request: the server closes it after its answer.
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
    int openConnections() const { return takenIn(); }
    // Connections taken in since the start, and those refused at once by their address.
    quint64 acceptedConnections() const { return accepted_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Entry {
        QHostAddress group;    // the address it came from, an IPv6 one cut to its /64
        quint64 order = 0;     // the how-manieth connection it was
        qint64 since = 0;      // when it was taken in, on the Clock's monotonic scale
        bool handedOn = false; // its request went on to the server
    };
    // A connection that passed its address's limit and waits for the pace.
    struct Waiting {
        int descriptor = -1;
        QHostAddress group;
    };

    int takenIn() const { return int(open_.size() + quiet_.size()); }
    // Counts one connection taken from the system's queue; after kAcceptsPerPass, stops taking them
    // until the app has gone on with its other work.
    void countInPass();
    void endPass();
    // Takes in the waiting connections, in the order they came, as far as the pace allows.
    void takeInWaiting();
    // True, and counted, when the pace's window has room for one more.
    bool paceAllows();
    // The first look at a connection taken in: what it has sent already is judged.
    void takeIn(const Waiting& waiting);
    // A connection from the group is gone.
    void release(const QHostAddress& group);
    // Forgets a connection read by a socket; its place is free at once.
    void forget(QTcpSocket* socket);
    // A socket that reads the connection from now on; nullptr when it cannot.
    QTcpSocket* admit(qintptr descriptor, const Entry& entry);
    // A connection that had sent nothing has sent something, or closed.
    void wake(QSocketNotifier* quiet);
    // Up to `most` bytes that wait in the system on a descriptor, left there. With hungUp: set when
    // none wait and none will, as the peer has closed its side or the connection broke.
    static QByteArray waitingBytes(int descriptor, qint64 most, bool* hungUp = nullptr);
    // What the peer has sent so far, up to kMaxHeadBytes: what the socket has
    // read and what still waits in the system for it.
    static QByteArray received(QTcpSocket* socket);
    // Looks at what a connection has sent: a whole head is handed on or
    // refused, a head over the cap refused. True when it was either.
    bool inspect(QTcpSocket* socket);
    void handOn(QTcpSocket* socket);
    // Closes the oldest connections with incomplete heads past their grace
    // while more than kMaxConnections are taken in.
    void makeRoom();
    // Refuses the connections whose heads are late, makes room, and waits for the next of either.
    void sweep();
    void scheduleSweep();
    void refuse(QTcpSocket* socket, int status);
    static void refuseDescriptor(int descriptor, int status);
    // Writes the refusal straight onto a connection that has had nothing written to it.
    static void answerOn(int descriptor, int status);
    static QByteArray answer(int status);

    QByteArray token_;
    // How many connections each address group holds, waiting or taken in.
    QHash<QHostAddress, int> held_;
    // The connections that wait for the pace, in the order they came.
    std::deque<Waiting> waiting_;
    // Each open connection that has sent something, by its socket.
    QHash<QTcpSocket*, Entry> open_;
    // Each open connection that has sent nothing yet, watched on its descriptor.
    QHash<QSocketNotifier*, Entry> quiet_;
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
