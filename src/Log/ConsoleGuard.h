#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

// The console's listening socket, in front of its HTTP server. The HTTP
// server reads a whole request, body included, before it can answer, so what
// it must never read is stopped here: a connection is handed on only once its
// request head (never its body) shows the access token and a body of at most
// kMaxBodyBytes. At most kMaxConnections are open at once, and at most
// kMaxPerAddress from one address (an IPv6 client by its /64, the block one
// machine is given), so that one machine cannot hold every slot; the rest from
// that address are refused at once. When every slot is taken, a newcomer
// makes room by closing the oldest connection whose request head is still
// incomplete: senders that drip their heads and reconnect cannot keep a
// request that comes whole from being read. A whole request head must have come
// within kHeadDeadlineMs of the connect (by the system's Clock): a client
// that drips its head a byte at a time keeps no slot beyond that. A
// connection that stays idle for kIdleMs is closed. A connection carries one
// request: the server closes it after its answer.
class ConsoleGuard : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxPerAddress = 4;
    static constexpr int kHeadDeadlineMs = 10000;
    static constexpr int kIdleMs = 10000;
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

    // Connections open now, handed on or not.
    int openConnections() const { return int(open_.size()); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Entry {
        QHostAddress group; // the address it came from, an IPv6 one cut to its /64
        quint64 order = 0;  // the how-manieth connection it was
    };

    void inspect(QTcpSocket* socket);
    // Closes the oldest connection whose head is still incomplete; false when there is none.
    bool makeRoom();
    static void refuse(QTcpSocket* socket, int status);

    QByteArray token_;
    // Each open connection.
    QHash<QTcpSocket*, Entry> open_;
    quint64 accepted_ = 0;
};
