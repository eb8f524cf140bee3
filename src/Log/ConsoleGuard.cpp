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

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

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
    connect(&nextWindow_, &QTimer::timeout, this, [this] {
        lookAtWaiting();
        takeInWaiting();
        tidy();
    });
}

// The blocks left on the Clock find the guard gone and do nothing.
ConsoleGuard::~ConsoleGuard() {
    for (const auto& item : entries_) {
        const Entry& entry = item.second;
        if (entry.socket != nullptr) {
            entry.socket->disconnect(this); // its end is no news to a guard that is gone; it goes with it
            continue;
        }
        delete entry.quiet;
        ::close(entry.descriptor);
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

// A connection is judged by its address, and by what it has sent already, before anything else is done
// with it: one that hung up is closed, one over its address's share makes room among its own or is refused,
// and a head that came whole with the token is handed on at once. The rest wait for the pace.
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
    bool hungUp = false;
    const QByteArray bytes = waitingBytes(fd, kMaxHeadBytes, &hungUp);
    const int status = judge(bytes);
    const bool request = status == 0; // a whole head with the token
    const bool refused = status > 0;  // refused anyway, when its turn comes
    if (status < 0 && hungUp) {
        ++accepted_;
        ::close(fd); // nothing came and nothing will: it waits for nothing
        return;
    }
    const auto held = groups_.constFind(group);
    if (held != groups_.cend() && held->size() >= kMaxPerAddress && (refused || !makeRoomInGroup(group))) {
        ++accepted_;
        refuseDescriptor(fd, 429);
        return;
    }
    if (!request && line_.size() >= size_t(kMaxWaiting) && (refused || !makeRoomInLine())) {
        ++accepted_;
        refuseDescriptor(fd, 503);
        return;
    }
    const Key key = ++lastKey_;
    Entry& entry = entries_[key];
    entry.descriptor = fd;
    entry.group = group;
    groups_[group].append(key);
    if (request) {
        if (admit(key)) {
            handOn(key);
        }
    } else {
        line_.insert(line_.end(), key);
        entry.verdict = refused ? status : 0; // judged: nothing more of it is news, it waits for its refusal
        entry.seen = bytes.size();
        takeInWaiting();
    }
    tidy();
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
    while (!line_.empty() && paceAllows()) {
        takeIn(*line_.begin());
    }
    if (!line_.empty() && !nextWindow_.isActive()) {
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

void ConsoleGuard::takeIn(Key key) {
    Entry& entry = entries_.at(key);
    line_.erase(key);
    entry.since = Clock::instance().monotonicMs();
    ++takenIn_;
    ++accepted_;
    if (entry.verdict != 0) {
        closeConnection(key, entry.verdict);
        return;
    }
    incomplete_.insert(incomplete_.end(), key);
    // What came since it was last looked at is judged now, before anyone is closed for room.
    if (look(key) == Found::Incomplete && entry.socket == nullptr) {
        watch(key);
    }
}

// Only the connections taken in are watched each on its own, so that what the system's poll costs on every
// round of the app grows with them, not with the line. The waiting ones are looked at again once a window,
// all with one system call that tells which of them have news: sent something, or hung up. One that had
// sent part of a head is looked at again only when more has come.
void ConsoleGuard::lookAtWaiting() {
    std::vector<pollfd> watched;
    std::vector<Key> keys;
    for (const Key key : line_) {
        const Entry& entry = entries_.at(key);
        if (entry.verdict == 0) {
            watched.push_back({entry.descriptor, POLLIN, 0});
            keys.push_back(key);
        }
    }
    if (watched.empty() || ::poll(watched.data(), nfds_t(watched.size()), 0) <= 0) {
        return;
    }
    for (size_t i = 0; i < watched.size(); ++i) {
        const auto it = entries_.find(keys[i]);
        if (watched[i].revents == 0 || it == entries_.end() || !it->second.waiting()) {
            continue;
        }
        if (int waiting = 0; it->second.seen > 0 && (watched[i].revents & (POLLHUP | POLLERR)) == 0 &&
                             ::ioctl(it->second.descriptor, FIONREAD, &waiting) == 0 &&
                             waiting == it->second.seen) {
            continue; // nothing more came
        }
        look(keys[i]);
    }
}

// The work a connection costs is kept small where most of a flood ends: a
// connection refused by its head is answered and closed on its descriptor,
// one that has hung up is closed, and one that has sent nothing yet is
// watched on its descriptor alone; only one with bytes to read gets a socket.
ConsoleGuard::Found ConsoleGuard::look(Key key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        return Found::Gone;
    }
    Entry& entry = it->second;
    if (entry.handedOn) {
        return Found::HandedOn;
    }
    if (entry.verdict != 0) {
        return Found::Judged; // only a waiting connection keeps its verdict
    }
    bool hungUp = false;
    QByteArray bytes;
    if (entry.socket != nullptr) {
        if (entry.socket->state() != QAbstractSocket::ConnectedState) {
            closeConnection(key, 0);
            return Found::Gone;
        }
        bytes = received(entry.socket);
    } else {
        bytes = waitingBytes(entry.descriptor, kMaxHeadBytes, &hungUp);
        entry.seen = bytes.size();
    }
    const int status = judge(bytes);
    if (status == 0) {
        if (entry.socket == nullptr && !admit(key)) {
            return Found::Gone;
        }
        handOn(key);
        return Found::HandedOn;
    }
    if (status > 0) {
        if (!entry.waiting()) {
            closeConnection(key, status);
            return Found::Gone;
        }
        entry.verdict = status;
        if (entry.quiet != nullptr) {
            stopWatching(entry.quiet); // the bytes stay unread: nothing more of it is news
            entry.quiet = nullptr;
        }
        return Found::Judged;
    }
    if (hungUp) {
        closeConnection(key, 0); // nothing came and nothing will
        return Found::Gone;
    }
    // Taken in, it gets a socket that reads what comes; waiting, it is looked at again each window.
    if (!bytes.isEmpty() && entry.socket == nullptr && !entry.waiting() && !admit(key)) {
        return Found::Gone;
    }
    return Found::Incomplete;
}

// A head that has come whole is judged first: a request is handed on and the next is looked at.
bool ConsoleGuard::makeRoomInGroup(const QHostAddress& group) {
    const QList<Key> members = groups_.value(group);
    for (const Key key : members) {
        switch (look(key)) {
        case Found::Gone:
            return true;
        case Found::HandedOn:
            continue;
        case Found::Judged:
            closeConnection(key, entries_.at(key).verdict);
            return true;
        case Found::Incomplete:
            closeConnection(key, 429);
            return true;
        }
    }
    return false;
}

bool ConsoleGuard::makeRoomInLine() {
    while (!line_.empty()) {
        const Key key = *line_.begin();
        switch (look(key)) {
        case Found::Gone:
            return true;
        case Found::HandedOn:
            continue; // it left the line
        case Found::Judged:
            closeConnection(key, entries_.at(key).verdict);
            return true;
        case Found::Incomplete:
            closeConnection(key, 503);
            return true;
        }
    }
    return false;
}

void ConsoleGuard::makeRoom() {
    const qint64 now = Clock::instance().monotonicMs();
    while (takenIn_ > kMaxConnections && !incomplete_.empty()) {
        const Key oldest = *incomplete_.begin();
        if (now - entries_.at(oldest).since < kGraceMs) {
            return; // the next grace to end brings the next look
        }
        // A head that has come whole since it was last looked at is judged, not cut off.
        if (const Found found = look(oldest); found == Found::Incomplete || found == Found::Judged) {
            closeConnection(oldest, 503);
        }
    }
}

void ConsoleGuard::tidy() {
    makeRoom();
    scheduleSweep();
}

void ConsoleGuard::sweep() {
    sweep_ = 0;
    const qint64 now = Clock::instance().monotonicMs();
    while (!incomplete_.empty()) {
        const Key oldest = *incomplete_.begin();
        if (now - entries_.at(oldest).since < kHeadDeadlineMs) {
            break;
        }
        closeConnection(oldest, 408);
    }
    tidy();
}

// One timer for all: the connections' deadlines come in the order they were
// taken in, and so do their graces' ends.
void ConsoleGuard::scheduleSweep() {
    if (incomplete_.empty()) {
        return;
    }
    const qint64 now = Clock::instance().monotonicMs();
    const qint64 since = entries_.at(*incomplete_.begin()).since;
    qint64 due = since + kHeadDeadlineMs;
    if (takenIn_ > kMaxConnections && since + kGraceMs > now) {
        due = since + kGraceMs; // room is made as the oldest one's grace ends
    }
    if (sweep_ != 0 && sweepDue_ <= due) {
        return; // a sweep comes soon enough; one that comes early looks again
    }
    Clock::instance().cancel(sweep_);
    sweepDue_ = due;
    sweep_ = Clock::instance().schedule(due - now, [self = QPointer<ConsoleGuard>(this)] {
        if (self) {
            self->sweep();
        }
    });
}

void ConsoleGuard::watch(Key key) {
    Entry& entry = entries_.at(key);
    auto* quiet = new QSocketNotifier(qintptr(entry.descriptor), QSocketNotifier::Read, this);
    entry.quiet = quiet;
    // It has sent something, or closed.
    connect(quiet, &QSocketNotifier::activated, this, [this, key] {
        look(key);
        tidy();
    });
}

bool ConsoleGuard::admit(Key key) {
    Entry& entry = entries_.at(key);
    if (entry.quiet != nullptr) {
        stopWatching(entry.quiet);
        entry.quiet = nullptr;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(entry.descriptor)) {
        delete socket;
        closeConnection(key, 0);
        return false;
    }
    // Nothing is buffered beyond a head until the request is handed on.
    socket->setReadBufferSize(kMaxHeadBytes);
    entry.socket = socket;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, key] { forget(key); });
    connect(socket, &QTcpSocket::readyRead, this, [this, key] {
        look(key);
        tidy();
    });
    return true;
}

void ConsoleGuard::handOn(Key key) {
    Entry& entry = entries_.at(key);
    if (entry.waiting()) {
        // A request never waits for the pace.
        line_.erase(key);
        entry.since = Clock::instance().monotonicMs();
        ++takenIn_;
        ++accepted_;
    }
    incomplete_.erase(key);
    entry.handedOn = true;
    QTcpSocket* socket = entry.socket;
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

ConsoleGuard::Entry ConsoleGuard::take(Key key) {
    const auto it = entries_.find(key);
    Entry entry = it->second;
    entries_.erase(it);
    line_.erase(key);
    incomplete_.erase(key);
    if (!entry.waiting()) {
        --takenIn_;
    }
    if (const auto group = groups_.find(entry.group); group != groups_.end()) {
        group->removeOne(key);
        if (group->isEmpty()) {
            groups_.erase(group);
        }
    }
    return entry;
}

void ConsoleGuard::forget(Key key) {
    if (entries_.find(key) != entries_.end()) {
        take(key);
    }
}

void ConsoleGuard::closeConnection(Key key, int status) {
    const Entry entry = take(key); // its place is free at once
    if (QTcpSocket* socket = entry.socket) {
        // Nothing of ours waits to be written: the answer goes out and the connection
        // closes at once, without a round of the event loop for either.
        if (status != 0 && socket->state() == QAbstractSocket::ConnectedState &&
            socket->bytesToWrite() == 0) {
            answerOn(int(socket->socketDescriptor()), status);
        }
        socket->disconnect(); // nothing more of it is news to anyone
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (entry.quiet != nullptr) {
        stopWatching(entry.quiet);
    }
    if (status != 0) {
        refuseDescriptor(entry.descriptor, status);
    } else {
        ::close(entry.descriptor);
    }
}

// Off at once, so that nothing else watching the descriptor is told twice; gone once its own news is over.
void ConsoleGuard::stopWatching(QSocketNotifier* quiet) {
    quiet->setEnabled(false);
    quiet->deleteLater();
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

int ConsoleGuard::judge(const QByteArray& bytes) const {
    const QByteArray head = completeHead(bytes);
    if (!head.isEmpty()) {
        return checkHead(head, token_);
    }
    return bytes.size() >= kMaxHeadBytes ? 431 : -1;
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
