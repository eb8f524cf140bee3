#include "Log/ConsoleGuard.h"

#include "platform/dispatch/Clock.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <nettle/memops.h>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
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

ConsoleGuard::ConsoleGuard(QByteArray token, QObject* parent)
    : QTcpServer(parent), token_(std::move(token)), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    // A burst of connections waits in the system's queue only until the next pass takes it.
    setListenBacklogSize(1024);
    if (epoll_ >= 0) {
        news_ = new QSocketNotifier(qintptr(epoll_), QSocketNotifier::Read, this);
        connect(news_, &QSocketNotifier::activated, this, &ConsoleGuard::readNews);
    }
}

// The blocks left on the Clock find the guard gone and do nothing.
ConsoleGuard::~ConsoleGuard() {
    delete arrivals_;
    delete news_;
    Clock::instance().cancel(sweep_);
    for (const auto& [key, entry] : entries_) {
        Clock::instance().cancel(entry.idle);
        if (entry.socket != nullptr) {
            entry.socket->disconnect(this); // its end is no news to a guard that is gone; it goes with it
        } else {
            ::close(entry.descriptor);
        }
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

bool ConsoleGuard::listenGuarded(const QHostAddress& address, quint16 port) {
    if (epoll_ < 0 || !listen(address, port)) {
        return false;
    }
    pauseAccepting(); // the guard takes the connections itself
    arrivals_ = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(arrivals_, &QSocketNotifier::activated, this, &ConsoleGuard::acceptWaiting);
    resumeTaking();
    return true;
}

void ConsoleGuard::resumeTaking() {
    resumeAt_ = -1;
    arrivals_->setEnabled(true);
}

// The notifier tells again, after the app's other work, while more wait.
void ConsoleGuard::acceptWaiting() {
    const int listener = int(socketDescriptor());
    for (int i = 0; i < kAcceptsPerPass; ++i) {
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            meet(fd, reinterpret_cast<const sockaddr*>(&peer));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) {
            continue; // one that gave up before it was taken
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // No descriptor, or no memory, for it: those that wait stay in the system's queue meanwhile.
            arrivals_->setEnabled(false);
            resumeAt_ = Clock::instance().monotonicMs() + kAcceptPauseMs;
            scheduleSweep();
        }
        return;
    }
}

// A connection is judged by its address, and by what it has sent already, before anything else is done
// with it.
void ConsoleGuard::meet(int descriptor, const sockaddr* peer) {
    ++accepted_;
    const QHostAddress group = addressGroup(QHostAddress(peer));
    bool hungUp = false;
    const int status = judge(waitingBytes(descriptor, kMaxHeadBytes, &hungUp));
    if (status < 0 && hungUp) {
        ::close(descriptor); // nothing came and nothing will
        return;
    }
    if (const int refusal = refusalOnArrival(group, status); refusal != 0) {
        refuseDescriptor(descriptor, refusal);
        return;
    }
    const Key key = ++lastKey_;
    Entry& entry = entries_[key];
    entry.descriptor = descriptor;
    entry.group = group;
    entry.met = Clock::instance().monotonicMs();
    std::vector<Key>& members = groups_[group];
    members.push_back(key);
    if (members.size() > size_t(kMaxPerAddress)) {
        crowded_.insert(group);
    }
    if (status > 0) {
        entry.stage = Stage::Judged;
        entry.verdict = status;
        refusals_.insert(refusals_.end(), key);
    } else {
        ++open_;
        if (status == 0) {
            handOn(key);
        } else {
            // Told once for each piece of news: bytes came, or it hung up.
            epoll_event watched{};
            watched.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            watched.data.u64 = key;
            if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, descriptor, &watched) != 0) {
                closeConnection(key, 503);
            }
        }
    }
    tidy();
}

// A set at its most refuses a newcomer rather than close a connection in its grace, unless a place may be
// made without it. The address's set holds twice its share besides the newcomer, so that a request from its
// own machine finds a place beside as many of its neighbours' connections.
int ConsoleGuard::refusalOnArrival(const QHostAddress& group, int status) {
    const bool refusedAnyway = status > 0;
    const qint64 now = Clock::instance().monotonicMs();
    const int budget = descriptorBudget();
    const auto held = [this, &group] {
        const auto members = groups_.constFind(group);
        return members == groups_.cend() ? 0 : int(members->size());
    };
    if (!refusedAnyway && (held() > 2 * kMaxPerAddress || int(entries_.size()) >= budget)) {
        lookAtNews(); // what has come is read first: a request is handed on, one that hung up leaves
    }
    const int own = held();
    if (own >= kMaxPerAddress) {
        const auto oldest = oldestCandidate(Limit::Address, group);
        if (refusedAnyway || oldest == entries_.end()) {
            return 429;
        }
        // A request takes the place of the oldest of its own address's, whatever its age.
        if (own > 2 * kMaxPerAddress && status != 0 && now - oldest->second.met < kGraceMs) {
            return 429;
        }
    }
    while (int(entries_.size()) >= budget) {
        auto oldest = oldestCandidate(Limit::Held, group);
        if (refusedAnyway || oldest == entries_.end()) {
            return 503;
        }
        if (now - oldest->second.met >= kGraceMs) {
            return 0; // keeping within the budget closes it once the newcomer is held
        }
        oldest = candidateOfTheMost(status == 0 || own == 0 ? 1 : own + 2);
        if (oldest == entries_.end()) {
            return 503;
        }
        makeRoomWith(oldest->first, 503);
    }
    return 0;
}

// The work a connection costs is kept small: it is looked at when the system tells it has news, by
// peeking at what waits for it, which stays where it is until its request is handed on.
ConsoleGuard::Found ConsoleGuard::look(Key key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        return Found::Gone;
    }
    Entry& entry = it->second;
    if (entry.stage == Stage::HandedOn) {
        return Found::HandedOn;
    }
    if (entry.stage == Stage::Judged) {
        return Found::Judged;
    }
    bool hungUp = false;
    const int status = judge(waitingBytes(entry.descriptor, kMaxHeadBytes, &hungUp));
    if (status == 0) {
        return handOn(key) ? Found::HandedOn : Found::Gone;
    }
    if (status > 0) {
        entry.stage = Stage::Judged;
        entry.verdict = status;
        --open_;
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry.descriptor, nullptr); // nothing more of it is news
        refusals_.insert(key);
        return Found::Judged;
    }
    if (hungUp) {
        closeConnection(key, 0); // nothing came and nothing will
        return Found::Gone;
    }
    return Found::Incomplete;
}

void ConsoleGuard::readNews() {
    lookAtNews();
    tidy(); // more news is told again, after the app's other work
}

void ConsoleGuard::lookAtNews() {
    epoll_event events[64];
    const int count = ::epoll_wait(epoll_, events, 64, 0);
    for (int i = 0; i < count; ++i) {
        look(events[i].data.u64);
    }
}

// A head that has come is read first: a request is handed on, and the next is looked at.
void ConsoleGuard::keepWithin(Limit limit, const QHostAddress& group) {
    const qint64 now = Clock::instance().monotonicMs();
    const int budget = limit == Limit::Held ? descriptorBudget() : 0;
    for (;;) {
        int count = 0;
        int share = 0;
        switch (limit) {
        case Limit::Address: {
            const auto members = groups_.constFind(group);
            count = members == groups_.cend() ? 0 : int(members->size());
            share = kMaxPerAddress;
            break;
        }
        case Limit::Open:
            count = open_;
            share = kMaxConnections;
            break;
        case Limit::Held:
            count = int(entries_.size());
            share = budget;
            break;
        }
        if (count <= share) {
            return;
        }
        const auto oldest = oldestCandidate(limit, group);
        if (oldest == entries_.end()) {
            return;
        }
        const Key key = oldest->first;
        if (now - oldest->second.met < kGraceMs &&
            !(limit == Limit::Address && requestCameAfter(group, key))) {
            return; // the younger ones come after it
        }
        makeRoomWith(key, limit == Limit::Address ? 429 : 503);
    }
}

void ConsoleGuard::makeRoomWith(Key key, int status) {
    switch (look(key)) {
    case Found::Gone:
    case Found::HandedOn:
        break;
    case Found::Judged:
        closeConnection(key, entries_.at(key).verdict);
        break;
    case Found::Incomplete:
        closeConnection(key, status);
        break;
    }
}

std::map<ConsoleGuard::Key, ConsoleGuard::Entry>::iterator
ConsoleGuard::oldestCandidate(Limit limit, const QHostAddress& group) {
    if (limit == Limit::Address) {
        for (const Key key : groups_.value(group)) {
            if (const auto it = entries_.find(key); it->second.stage != Stage::HandedOn) {
                return it;
            }
        }
        return entries_.end();
    }
    const Stage skipped = limit == Limit::Open ? Stage::Judged : Stage::HandedOn;
    return std::find_if(entries_.begin(), entries_.end(), [skipped](const auto& item) {
        return item.second.stage != Stage::HandedOn && item.second.stage != skipped;
    });
}

std::map<ConsoleGuard::Key, ConsoleGuard::Entry>::iterator ConsoleGuard::candidateOfTheMost(int fewest) {
    auto found = entries_.end();
    size_t foundHeld = size_t(std::max(fewest, 1));
    for (const std::vector<Key>& members : std::as_const(groups_)) {
        if (members.size() < foundHeld) {
            continue;
        }
        const auto candidate = std::find_if(members.begin(), members.end(), [this](Key key) {
            return entries_.at(key).stage != Stage::HandedOn;
        });
        if (candidate != members.end() &&
            (found == entries_.end() || members.size() > foundHeld || *candidate < found->first)) {
            found = entries_.find(*candidate);
            foundHeld = members.size();
        }
    }
    return found;
}

bool ConsoleGuard::requestCameAfter(const QHostAddress& group, Key key) const {
    const auto members = groups_.constFind(group);
    return members != groups_.cend() && std::any_of(members->begin(), members->end(), [&](Key other) {
               return other > key && entries_.at(other).stage == Stage::HandedOn;
           });
}

// The descriptors the rest of the app needs stay free: the console holds a quarter of what the process may
// open at most, the limit read now, as the process may have changed it.
int ConsoleGuard::descriptorBudget() const {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return kMaxHeld;
    }
    return int(std::min<rlim_t>(kMaxHeld, files.rlim_cur / 4));
}

void ConsoleGuard::tidy() {
    if (!crowded_.isEmpty()) {
        for (const QHostAddress& group : crowded_.values()) { // a copy: keeping within may change it
            keepWithin(Limit::Address, group);
        }
    }
    keepWithin(Limit::Open);
    keepWithin(Limit::Held);
    refuseAtPace();
    scheduleSweep();
}

void ConsoleGuard::refuseAtPace() {
    while (!refusals_.empty() && paceAllows()) {
        const Key key = *refusals_.begin();
        closeConnection(key, entries_.at(key).verdict);
    }
}

bool ConsoleGuard::paceAllows() {
    const qint64 now = Clock::instance().monotonicMs();
    if (now - windowStart_ >= kPaceWindowMs || now < windowStart_) {
        windowStart_ = now;
        refusedInWindow_ = 0;
    }
    if (refusedInWindow_ >= kRefusalsPerWindow) {
        return false;
    }
    ++refusedInWindow_;
    return true;
}

void ConsoleGuard::sweep() {
    sweep_ = 0;
    const qint64 now = Clock::instance().monotonicMs();
    if (resumeAt_ >= 0 && now >= resumeAt_) {
        resumeTaking();
    }
    // Oldest first: the first whose deadline is ahead is the last to look at.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.stage == Stage::HandedOn) {
            ++it;
            continue;
        }
        if (now - it->second.met < kHeadDeadlineMs) {
            break;
        }
        const Key key = it->first;
        const int status = it->second.stage == Stage::Judged ? it->second.verdict : 408;
        ++it;
        closeConnection(key, status);
    }
    tidy();
}

// One timer for all: the oldest connection's deadline, the next grace to end where a limit waits for one,
// the next window of the pace, and the end of a pause.
void ConsoleGuard::scheduleSweep() {
    qint64 due = std::numeric_limits<qint64>::max();
    const auto graceEnd = [&](std::map<Key, Entry>::iterator oldest) {
        if (oldest != entries_.end()) {
            due = std::min(due, oldest->second.met + kGraceMs);
        }
    };
    const auto unanswered = std::find_if(entries_.begin(), entries_.end(), [](const auto& item) {
        return item.second.stage != Stage::HandedOn;
    });
    if (unanswered != entries_.end()) {
        due = unanswered->second.met + kHeadDeadlineMs;
    }
    if (open_ > kMaxConnections) {
        graceEnd(oldestCandidate(Limit::Open, {}));
    }
    if (int(entries_.size()) > descriptorBudget()) {
        graceEnd(oldestCandidate(Limit::Held, {}));
    }
    for (const QHostAddress& group : crowded_) {
        graceEnd(oldestCandidate(Limit::Address, group));
    }
    if (!refusals_.empty()) {
        due = std::min(due, windowStart_ + kPaceWindowMs);
    }
    if (resumeAt_ >= 0) {
        due = std::min(due, resumeAt_);
    }
    if (due == std::numeric_limits<qint64>::max() || (sweep_ != 0 && sweepDue_ <= due)) {
        return; // nothing is due, or a sweep comes soon enough: one that comes early looks again
    }
    Clock& clock = Clock::instance();
    clock.cancel(sweep_);
    sweepDue_ = due;
    sweep_ =
        clock.schedule(std::max<qint64>(0, due - clock.monotonicMs()), [self = QPointer<ConsoleGuard>(this)] {
            if (self) {
                self->sweep();
            }
        });
}

bool ConsoleGuard::handOn(Key key) {
    Entry& entry = entries_.at(key);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry.descriptor, nullptr); // the socket watches it from now on
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(entry.descriptor)) {
        delete socket;
        closeConnection(key, 0);
        return false;
    }
    entry.stage = Stage::HandedOn;
    entry.socket = socket;
    // Room for this head and a body within the cap, no more: the server reads
    // the request from the socket, as all of it still waits in the system.
    socket->setReadBufferSize(kMaxHeadBytes + kMaxBodyBytes);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, key] {
        if (entries_.find(key) != entries_.end()) {
            take(key);
        }
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, key] { restartIdle(key); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, key] { restartIdle(key); });
    restartIdle(key);
    addPendingConnection(socket);
    emit newConnection();
    // The server, taking its connection, has the listening socket take connections itself again: the
    // guard takes them, in its passes and with its pauses.
    pauseAccepting();
    return true;
}

// What the listening socket takes itself, should it ever, is met like what the guard takes.
void ConsoleGuard::incomingConnection(qintptr descriptor) {
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        ::close(int(descriptor)); // gone already
        return;
    }
    meet(int(descriptor), reinterpret_cast<const sockaddr*>(&peer));
}

void ConsoleGuard::restartIdle(Key key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        return;
    }
    Clock& clock = Clock::instance();
    clock.cancel(it->second.idle);
    it->second.idle = clock.schedule(kIdleMs, [socket = QPointer<QTcpSocket>(it->second.socket)] {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    });
}

ConsoleGuard::Entry ConsoleGuard::take(Key key) {
    const auto it = entries_.find(key);
    Entry entry = it->second;
    entries_.erase(it);
    refusals_.erase(key);
    if (entry.stage != Stage::Judged) {
        --open_;
    }
    Clock::instance().cancel(entry.idle);
    if (const auto group = groups_.find(entry.group); group != groups_.end()) {
        std::erase(*group, key);
        if (group->size() <= size_t(kMaxPerAddress)) {
            crowded_.remove(entry.group);
        }
        if (group->empty()) {
            groups_.erase(group);
        }
    }
    return entry;
}

void ConsoleGuard::closeConnection(Key key, int status) {
    const Entry entry = take(key); // its place is free at once
    if (status != 0) {
        refuseDescriptor(entry.descriptor, status);
    } else {
        ::close(entry.descriptor); // which takes it out of the epoll set too
    }
}

QByteArray ConsoleGuard::waitingBytes(int descriptor, qint64 most, bool* hungUp) {
    QByteArray bytes(most, Qt::Uninitialized);
    const ssize_t got = ::recv(descriptor, bytes.data(), size_t(bytes.size()), MSG_PEEK | MSG_DONTWAIT);
    if (hungUp != nullptr) {
        *hungUp = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        if (got > 0) {
            // The end of what it sends shows behind the bytes that wait, not in front of them.
            pollfd end{descriptor, POLLRDHUP, 0};
            *hungUp = ::poll(&end, 1, 0) > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
        }
    }
    bytes.truncate(got > 0 ? qsizetype(got) : 0);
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
    // What the peer sent is taken first, so that closing ends the connection rather than resets it.
    QByteArray sink(kMaxHeadBytes, Qt::Uninitialized);
    for (int i = 0; i < 8 && ::recv(descriptor, sink.data(), size_t(sink.size()), MSG_DONTWAIT) > 0; ++i) {
    }
    const QByteArray reason = reasonPhrase(status);
    const QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                            "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                            QByteArray::number(reason.size()) + "\r\n\r\n" + reason;
    // Nothing was written on the connection before: the short answer fits its send buffer whole.
    (void)::send(descriptor, text.constData(), size_t(text.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(descriptor);
}
