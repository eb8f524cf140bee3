#include "Log/ConsoleGuard.h"

#include "platform/dispatch/Clock.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <nettle/memops.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Compares in time that depends on the lengths only, not on where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && memeql_sec(a.constData(), b.constData(), size_t(a.size())) != 0;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Service Unavailable";
    }
}

// A decimal length without sign or blanks inside; -1 when the text is none.
qint64 decimalLength(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 18) {
        return text.isEmpty() ? -1 : std::numeric_limits<qint64>::max();
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
    }
    return text.toLongLong();
}

} // namespace

ConsoleGuard::ConsoleGuard(QByteArray token, QObject* parent) : QTcpServer(parent), token_(std::move(token)) {
    // A burst of connections is taken in and refused at once, not left waiting in the system's short queue.
    setListenBacklogSize(1024);
}

QByteArray ConsoleGuard::completeHead(const QByteArray& received) {
    const qsizetype end = received.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : received.left(end + 4);
}

// An IPv4 peer of a socket listening on both families shows as an IPv6-mapped
// address: counted as the IPv4 address it is. An IPv6 peer is counted by its
// /64: one machine is given a whole /64 and can take a new address in it for
// every connection.
QHostAddress ConsoleGuard::addressGroup(const QHostAddress& address) {
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        return QHostAddress(ipv4);
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes);
}

int ConsoleGuard::checkHead(const QByteArray& head, const QByteArray& token) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[2].startsWith("HTTP/")) {
        return 400;
    }
    // The same reading of the token as the server's: the first "token" of the query, fully decoded.
    const QUrl target = QUrl::fromEncoded(requestLine[1]);
    if (!target.isValid()) {
        return 400;
    }
    const QByteArray given =
        QUrlQuery(target).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
    if (token.isEmpty() || !sameBytes(given, token)) {
        return 403;
    }
    qint64 length = 0;
    bool lengthSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            return 411;
        }
        if (name == "content-length") {
            const qint64 declared = decimalLength(value);
            if (declared < 0 || (lengthSeen && declared != length)) {
                return 400;
            }
            length = declared;
            lengthSeen = true;
        }
    }
    return length > kMaxBodyBytes ? 413 : 0;
}

void ConsoleGuard::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress group = addressGroup(socket->peerAddress());
    const auto sameGroup = [&group](const Entry& entry) { return entry.group == group; };
    if (qsizetype(std::count_if(open_.cbegin(), open_.cend(), sameGroup)) >= kMaxPerAddress) {
        refuse(socket, 429);
        return;
    }
    if (open_.size() >= kMaxConnections && !makeRoom()) {
        refuse(socket, 503);
        return;
    }
    open_.insert(socket, Entry{group, ++accepted_});
    // Nothing is buffered beyond a head until the request is handed on.
    socket->setReadBufferSize(kMaxHeadBytes);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(kIdleMs);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // Bytes that keep coming restart the idle timer, not this one.
    const Clock::TimerId deadline =
        Clock::instance().schedule(kHeadDeadlineMs, [socket = QPointer<QTcpSocket>(socket)] {
            if (socket && !socket->property("handedOn").toBool()) {
                refuse(socket, 408);
            }
        });
    connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
    connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket, deadline] {
        Clock::instance().cancel(deadline);
        open_.remove(socket);
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    idle->start();
    inspect(socket);
}

void ConsoleGuard::inspect(QTcpSocket* socket) {
    if (socket->property("handedOn").toBool() || socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const QByteArray received = socket->peek(kMaxHeadBytes);
    const QByteArray head = completeHead(received);
    if (head.isEmpty()) {
        if (received.size() >= kMaxHeadBytes) {
            refuse(socket, 431);
        }
        return;
    }
    if (const int status = checkHead(head, token_); status != 0) {
        refuse(socket, status);
        return;
    }
    // Room for this head and a body within the cap, no more: the server reads
    // the request from the socket's buffer, which still holds all of it.
    socket->setProperty("handedOn", true);
    socket->setReadBufferSize(kMaxHeadBytes + kMaxBodyBytes);
    addPendingConnection(socket);
    emit newConnection();
    // What arrived before the server was listening is news to it.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
    }
}

bool ConsoleGuard::makeRoom() {
    QTcpSocket* oldest = nullptr;
    quint64 oldestOrder = 0;
    for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
        if (!it.key()->property("handedOn").toBool() && (oldest == nullptr || it->order < oldestOrder)) {
            oldest = it.key();
            oldestOrder = it->order;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    // Its slot is free at once; the socket itself goes once its answer is out.
    open_.remove(oldest);
    refuse(oldest, 503);
    return true;
}

void ConsoleGuard::refuse(QTcpSocket* socket, int status) {
    const QByteArray reason = reasonPhrase(status);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(reason.size()) + "\r\n\r\n" + reason);
    socket->setProperty("handedOn", true); // nothing more is looked at
    socket->setReadBufferSize(kMaxHeadBytes);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    }
}
