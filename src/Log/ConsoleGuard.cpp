#include "Log/ConsoleGuard.h"

#include "platform/dispatch/Clock.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <nettle/memops.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <utility>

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

ConsoleGuard::ConsoleGuard(QByteArray token, QObject* parent)
    : QTcpServer(parent), token_(std::move(token)), pendingLimit_(maxPendingConnections()) {
    // A burst of connections waits in the system's queue only until the next pass takes it.
    setListenBacklogSize(1024);
    passEnd_.setSingleShot(true);
    connect(&passEnd_, &QTimer::timeout, this, &ConsoleGuard::endPass);
    paceClock_.start();
    nextWindow_.setSingleShot(true);
    nextWindow_.setTimerType(Qt::PreciseTimer); // never early: a window takes no more than its share
    connect(&nextWindow_, &QTimer::timeout, this, &ConsoleGuard::takeInWaiting);
}

// The blocks left on the Clock find the guard gone and do nothing.
ConsoleGuard::~ConsoleGuard() {
    for (const Waiting& waiting : waiting_) {
        ::close(waiting.descriptor);
    }
    for (auto it = quiet_.cbegin(); it != quiet_.cend(); ++it) {
        const int descriptor = int(it.key()->socket());
        delete it.key();
        ::close(descriptor);
    }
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

// A connection is judged by its address before anything else is done with
// it: one over its address's limit, or with no room left to wait, is answered
// and closed on its descriptor at once.
void ConsoleGuard::incomingConnection(qintptr descriptor) {
    countInPass();
    const int fd = int(descriptor);
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        ::close(fd); // gone already
        return;
    }
    const QHostAddress group = addressGroup(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
    const auto held = held_.constFind(group);
    const bool overLimit = held != held_.cend() && *held >= kMaxPerAddress;
    if (overLimit || waiting_.size() >= size_t(kMaxWaiting)) {
        ++accepted_;
        refuseDescriptor(fd, overLimit ? 429 : 503);
        return;
    }
    ++held_[group];
    waiting_.push_back({fd, group});
    takeInWaiting();
}

// The pass that takes connections from the system goes on while the server's list of pending connections
// has room: with none, it stops until the app has gone round its other work once. Counted over passes
// too, so that a pass is never longer, at the cost of a stop now and then that was not needed.
void ConsoleGuard::countInPass() {
    if (++acceptedInPass_ >= kAcceptsPerPass && !passEnd_.isActive()) {
        setMaxPendingConnections(0);
        pauseAccepting();
        passEnd_.start(0);
    }
}

void ConsoleGuard::endPass() {
    acceptedInPass_ = 0;
    setMaxPendingConnections(pendingLimit_);
    if (isListening()) {
        resumeAccepting();
    }
}

void ConsoleGuard::takeInWaiting() {
    while (!waiting_.empty() && paceAllows()) {
        const Waiting next = waiting_.front();
        waiting_.pop_front();
        takeIn(next);
    }
    if (!waiting_.empty() && !nextWindow_.isActive()) {
        nextWindow_.start(int(std::max<qint64>(0, windowStartMs_ + kPaceWindowMs - paceClock_.elapsed())));
    }
}

bool ConsoleGuard::paceAllows() {
    const qint64 now = paceClock_.elapsed();
    if (now - windowStartMs_ >= kPaceWindowMs) {
        windowStartMs_ = now;
        takenInWindow_ = 0;
    }
    if (takenInWindow_ >= kAcceptsPerWindow) {
        return false;
    }
    ++takenInWindow_;
    return true;
}

// The work a connection costs is kept small where most of a flood ends: a
// connection turned away by the head it has already sent is answered and
// closed on its descriptor, one that has hung up is closed, and one that has
// sent nothing yet is watched on its descriptor alone; only one with bytes to
// read gets a socket.
void ConsoleGuard::takeIn(const Waiting& waiting) {
    ++accepted_;
    const int fd = waiting.descriptor;
    const Entry entry{waiting.group, accepted_, Clock::instance().monotonicMs()};
    // What came before it was taken in is judged now, before any other connection is closed for room.
    bool hungUp = false;
    const QByteArray bytes = waitingBytes(fd, kMaxHeadBytes, &hungUp);
    const QByteArray head = completeHead(bytes);
    if (!head.isEmpty() || bytes.size() >= kMaxHeadBytes) {
        if (const int status = head.isEmpty() ? 431 : checkHead(head, token_); status != 0) {
            release(entry.group);
            refuseDescriptor(fd, status);
            return;
        }
    }
    if (hungUp) {
        release(entry.group);
        ::close(fd); // nothing came and nothing will
        return;
    }
    if (bytes.isEmpty()) {
        auto* quiet = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        quiet_.insert(quiet, entry);
        connect(quiet, &QSocketNotifier::activated, this, [this, quiet] { wake(quiet); });
    } else if (QTcpSocket* socket = admit(fd, entry); socket != nullptr && !head.isEmpty()) {
        handOn(socket);
    }
    makeRoom();
    scheduleSweep();
}

void ConsoleGuard::release(const QHostAddress& group) {
    const auto held = held_.find(group);
    if (held != held_.end() && --*held <= 0) {
        held_.erase(held);
    }
}

void ConsoleGuard::forget(QTcpSocket* socket) {
    if (const auto it = open_.constFind(socket); it != open_.cend()) {
        release(it->group);
        open_.erase(it);
    }
}

QTcpSocket* ConsoleGuard::admit(qintptr descriptor, const Entry& entry) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        release(entry.group);
        return nullptr;
    }
    // Nothing is buffered beyond a head until the request is handed on.
    socket->setReadBufferSize(kMaxHeadBytes);
    open_.insert(socket, entry);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    return socket;
}

void ConsoleGuard::wake(QSocketNotifier* quiet) {
    // It has sent something, or closed: from now on a socket reads it.
    const Entry entry = quiet_.take(quiet);
    const qintptr descriptor = quiet->socket();
    quiet->setEnabled(false);
    quiet->deleteLater();
    if (QTcpSocket* socket = admit(descriptor, entry)) {
        inspect(socket);
    }
}

QByteArray ConsoleGuard::waitingBytes(int descriptor, qint64 most, bool* hungUp) {
    QByteArray bytes(most, Qt::Uninitialized);
    const ssize_t got = ::recv(descriptor, bytes.data(), size_t(bytes.size()), MSG_PEEK | MSG_DONTWAIT);
    if (hungUp != nullptr) {
        *hungUp = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    bytes.truncate(got > 0 ? qsizetype(got) : 0);
    return bytes;
}

QByteArray ConsoleGuard::received(QTcpSocket* socket) {
    QByteArray bytes = socket->peek(kMaxHeadBytes);
    if (bytes.size() < kMaxHeadBytes) {
        // The socket reads only when the event loop comes round to it: what has arrived since waits in
        // the system, and is looked at without being taken.
        bytes += waitingBytes(int(socket->socketDescriptor()), kMaxHeadBytes - bytes.size());
    }
    return bytes;
}

bool ConsoleGuard::inspect(QTcpSocket* socket) {
    const auto it = open_.constFind(socket);
    if (it == open_.cend() || it->handedOn || socket->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    const QByteArray bytes = received(socket);
    const QByteArray head = completeHead(bytes);
    if (head.isEmpty()) {
        if (bytes.size() >= kMaxHeadBytes) {
            refuse(socket, 431);
            return true;
        }
        return false;
    }
    if (const int status = checkHead(head, token_); status != 0) {
        refuse(socket, status);
        return true;
    }
    handOn(socket);
    return true;
}

void ConsoleGuard::handOn(QTcpSocket* socket) {
    open_[socket].handedOn = true;
    // Room for this head and a body within the cap, no more: the server reads
    // the request from the socket, which still holds all of it.
    socket->setReadBufferSize(kMaxHeadBytes + kMaxBodyBytes);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(kIdleMs);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
    connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    idle->start();
    addPendingConnection(socket);
    emit newConnection();
    // What the socket has read already is news to the server; what waits in the system comes as usual.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
    }
}

void ConsoleGuard::makeRoom() {
    const qint64 now = Clock::instance().monotonicMs();
    while (takenIn() > kMaxConnections) {
        const auto pastGrace = [now](const Entry& entry) {
            return !entry.handedOn && now - entry.since >= kGraceMs;
        };
        QTcpSocket* oldestSocket = nullptr;
        QSocketNotifier* oldestQuiet = nullptr;
        quint64 oldest = std::numeric_limits<quint64>::max();
        for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
            if (pastGrace(*it) && it->order < oldest) {
                oldestSocket = it.key();
                oldest = it->order;
            }
        }
        for (auto it = quiet_.cbegin(); it != quiet_.cend(); ++it) {
            if (pastGrace(*it) && it->order < oldest) {
                oldestSocket = nullptr;
                oldestQuiet = it.key();
                oldest = it->order;
            }
        }
        if (oldestQuiet != nullptr) {
            // Bytes may have come since it was last looked at: then a socket reads them first.
            const Entry entry = quiet_.take(oldestQuiet);
            const qintptr descriptor = oldestQuiet->socket();
            delete oldestQuiet;
            if (waitingBytes(int(descriptor), 1).isEmpty()) {
                release(entry.group);
                refuseDescriptor(int(descriptor), 503);
                continue;
            }
            oldestSocket = admit(descriptor, entry);
            if (oldestSocket == nullptr) {
                continue;
            }
        }
        if (oldestSocket == nullptr) {
            return; // the next grace to end brings the next look
        }
        // A head that has come whole since it was last looked at is judged, not cut off.
        if (!inspect(oldestSocket)) {
            refuse(oldestSocket, 503);
        }
    }
}

void ConsoleGuard::sweep() {
    sweep_ = 0;
    const qint64 now = Clock::instance().monotonicMs();
    const auto late = [now](const Entry& entry) {
        return !entry.handedOn && now - entry.since >= kHeadDeadlineMs;
    };
    QList<QTcpSocket*> lateSockets;
    for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
        if (late(*it)) {
            lateSockets.append(it.key());
        }
    }
    for (QTcpSocket* socket : std::as_const(lateSockets)) {
        refuse(socket, 408);
    }
    for (auto it = quiet_.begin(); it != quiet_.end();) {
        if (late(*it)) {
            const int descriptor = int(it.key()->socket());
            release(it->group);
            delete it.key();
            it = quiet_.erase(it);
            refuseDescriptor(descriptor, 408);
        } else {
            ++it;
        }
    }
    makeRoom();
    scheduleSweep();
}

// One timer for all: the connections' deadlines come in the order they were
// taken in, and so do their graces' ends.
void ConsoleGuard::scheduleSweep() {
    const qint64 now = Clock::instance().monotonicMs();
    const bool over = takenIn() > kMaxConnections;
    qint64 due = std::numeric_limits<qint64>::max();
    const auto consider = [&](const Entry& entry) {
        if (!entry.handedOn) {
            due = std::min(due, entry.since + kHeadDeadlineMs);
            if (over && entry.since + kGraceMs > now) {
                due = std::min(due, entry.since + kGraceMs);
            }
        }
    };
    std::for_each(open_.cbegin(), open_.cend(), consider);
    std::for_each(quiet_.cbegin(), quiet_.cend(), consider);
    if (due == std::numeric_limits<qint64>::max() || (sweep_ != 0 && sweepDue_ <= due)) {
        return; // nothing to wait for, or a sweep comes soon enough; one that comes early looks again
    }
    Clock::instance().cancel(sweep_);
    sweepDue_ = due;
    sweep_ = Clock::instance().schedule(due - now, [self = QPointer<ConsoleGuard>(this)] {
        if (self) {
            self->sweep();
        }
    });
}

void ConsoleGuard::refuse(QTcpSocket* socket, int status) {
    forget(socket); // its place is free at once
    // Nothing of ours waits to be written: the answer goes out and the connection
    // closes at once, without a round of the event loop for either.
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0) {
        answerOn(int(socket->socketDescriptor()), status);
    }
    socket->disconnect(); // nothing more of it is news to anyone
    socket->abort();
    socket->deleteLater();
}

void ConsoleGuard::refuseDescriptor(int descriptor, int status) {
    answerOn(descriptor, status);
    ::close(descriptor);
}

void ConsoleGuard::answerOn(int descriptor, int status) {
    // What the peer sent is taken first, so that closing ends the connection rather than resets it.
    QByteArray sink(kMaxHeadBytes, Qt::Uninitialized);
    for (int i = 0; i < 8 && ::recv(descriptor, sink.data(), size_t(sink.size()), MSG_DONTWAIT) > 0; ++i) {
    }
    const QByteArray text = answer(status);
    // Nothing was written on the connection before: the short answer fits its send buffer whole.
    (void)::send(descriptor, text.constData(), size_t(text.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
}

QByteArray ConsoleGuard::answer(int status) {
    const QByteArray reason = reasonPhrase(status);
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(reason.size()) + "\r\n\r\n" + reason;
}
