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

// An IPv4 peer of a socket listening on both families shows as an IPv6-mapped address: counted as the IPv4
// address it is, in its /24. An IPv6 peer's address is its /64: one machine is given a whole /64 and can take
// a new address in it for every connection; a site is given a /48 or a /56, and its subnets are /64s. Every
// loopback address is of the one loopback site, so that no local process counts as more than one site
// however many loopback addresses it takes.
ConsoleGuard::Groups ConsoleGuard::groupsOf(const QHostAddress& address) {
    const QHostAddress loopback(quint32(0x7f000000)); // 127.0.0.0, for the whole loopback
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        const QHostAddress subnet(ipv4 & 0xffffff00U);
        return {(ipv4 >> 24) == 127 ? loopback : subnet, subnet, QHostAddress(ipv4)};
    }
    const auto cut = [&address](int keptBytes) {
        Q_IPV6ADDR bytes = address.toIPv6Address();
        std::fill(std::begin(bytes.c) + keptBytes, std::end(bytes.c), quint8(0));
        return QHostAddress(bytes);
    };
    return {address.isLoopback() ? loopback : cut(6), cut(7), cut(8)};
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
    // What waits for the next pass waits in the system's queue, a flood's refused clients among them: deep
    // enough that a connect is not dropped unseen while they wait (the system caps it at its own limit).
    setListenBacklogSize(kListenBacklog);
    if (epoll_ >= 0) {
        news_ = new QSocketNotifier(qintptr(epoll_), QSocketNotifier::Read, this);
        connect(news_, &QSocketNotifier::activated, this, &ConsoleGuard::readNews);
    }
    resume_.setSingleShot(true);
    connect(&resume_, &QTimer::timeout, this, &ConsoleGuard::resumeTaking);
    readBudget();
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
    for (const Refused& refused : refusedAtConnect_) {
        ::close(refused.descriptor);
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

void ConsoleGuard::pauseTaking(int ms) {
    arrivals_->setEnabled(false);
    resume_.start(ms);
}

void ConsoleGuard::resumeTaking() {
    resume_.stop();
    arrivals_->setEnabled(true);
}

// The notifier tells again, after the app's other work, while more wait. Those refused at once, with no room
// to wait for the pace, are paid for with a pause, so that their clients, connecting again at once, wait in
// the system's queue meanwhile.
void ConsoleGuard::acceptWaiting() {
    readBudget();
    const int listener = int(socketDescriptor());
    int refused = 0;
    for (int i = 0; i < kAcceptsPerPass; ++i) {
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            refused += meet(fd, reinterpret_cast<const sockaddr*>(&peer)) ? 0 : 1;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) {
            continue; // one that gave up before it was taken
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // No descriptor, or no memory, for it: those that wait stay in the system's queue meanwhile.
            pauseTaking(kAcceptPauseMs);
            return;
        }
        break;
    }
    if (refused > 0) {
        pauseTaking(kRefusalPauseMs);
    }
}

// A connection is judged by its address, and by what it has sent already, before anything else is done
// with it.
bool ConsoleGuard::meet(int descriptor, const sockaddr* peer) {
    ++accepted_;
    const Groups groups = groupsOf(QHostAddress(peer));
    bool hungUp = false;
    const int status = judge(waitingBytes(descriptor, &hungUp));
    if (status < 0 && hungUp) {
        ::close(descriptor); // nothing came and nothing will
        return true;
    }
    if (const int refusal = refusalOnArrival(groups, status); refusal != 0) {
        if (int(refusedAtConnect_.size()) < budget_ / kRefusalRoomFraction) {
            refusedAtConnect_.push_back({++lastKey_, descriptor, refusal});
            tidy();
            return true;
        }
        refuseDescriptor(descriptor, refusal);
        return false;
    }
    const Key key = ++lastKey_;
    Entry& entry = entries_[key];
    entry.descriptor = descriptor;
    entry.groups = groups;
    entry.met = Clock::instance().monotonicMs();
    join(key);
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
    return true;
}

// A set at its most refuses a newcomer rather than close a connection in its grace, unless a place may be
// made without it (the class comment's table).
int ConsoleGuard::refusalOnArrival(const Groups& from, int status) {
    const bool refusedAnyway = status > 0;
    const qint64 now = Clock::instance().monotonicMs();
    const QHostAddress& address = from[Address];
    if (!refusedAnyway && (heldFrom(Address, address) > kMostPerAddress || int(entries_.size()) >= budget_)) {
        lookAtNews(); // what has come is read first: a request is handed on, one that hung up leaves
    }
    const int own = heldFrom(Address, address);
    if (own >= kMaxPerAddress) {
        const auto oldest = oldestCandidate(Limit::Address, address);
        if (refusedAnyway || oldest == entries_.end()) {
            return 429;
        }
        // A request takes the place of the oldest of its own address's, whatever its age.
        if (own > kMostPerAddress && status != 0 && now - oldest->second.met < kGraceMs) {
            return 429;
        }
    }
    while (int(entries_.size()) >= budget_) {
        const auto oldest = oldestCandidate(Limit::Held, {});
        if (refusedAnyway || oldest == entries_.end()) {
            return 503;
        }
        if (now - oldest->second.met >= kGraceMs) {
            return 0; // keeping within the budget closes it once the newcomer is held
        }
        const auto place = placeAtTheBudget(from, status == 0);
        if (place == entries_.end()) {
            return 503;
        }
        makeRoomWith(place->first, 503);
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
    const int status = judge(waitingBytes(entry.descriptor, &hungUp));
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
    readBudget();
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
void ConsoleGuard::keepWithin(Limit limit, const QHostAddress& address) {
    const qint64 now = Clock::instance().monotonicMs();
    for (;;) {
        int count = 0;
        int share = 0;
        switch (limit) {
        case Limit::Address:
            count = heldFrom(Address, address);
            share = kMaxPerAddress;
            break;
        case Limit::Open:
            count = open_;
            share = kMaxConnections;
            break;
        case Limit::Held:
            count = int(entries_.size());
            share = budget_;
            break;
        }
        if (count <= share) {
            return;
        }
        const auto oldest = oldestCandidate(limit, address);
        if (oldest == entries_.end()) {
            return;
        }
        const Key key = oldest->first;
        if (now - oldest->second.met < kGraceMs &&
            !(limit == Limit::Address && requestCameAfter(address, key))) {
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
ConsoleGuard::oldestCandidate(Limit limit, const QHostAddress& address) {
    if (limit == Limit::Address) {
        const auto group = groups_[Address].constFind(address);
        if (group != groups_[Address].cend()) {
            for (const Key key : group->connections) {
                if (const auto it = entries_.find(key); it->second.stage != Stage::HandedOn) {
                    return it;
                }
            }
        }
        return entries_.end();
    }
    const Stage skipped = limit == Limit::Open ? Stage::Judged : Stage::HandedOn;
    return std::find_if(entries_.begin(), entries_.end(), [skipped](const auto& item) {
        return item.second.stage != Stage::HandedOn && item.second.stage != skipped;
    });
}

// From the widest level down: a group beside the newcomer's own, under the same wider group, that holds the
// margin more than its own gives the place; else the newcomer's own group is looked into, one level
// narrower.
std::map<ConsoleGuard::Key, ConsoleGuard::Entry>::iterator ConsoleGuard::placeAtTheBudget(const Groups& from,
                                                                                          bool request) {
    const int margin = request ? 1 : kFairMargin;
    const QSet<QHostAddress>* members = nullptr; // every site
    for (int level = Site; level < kLevels; ++level) {
        const QHostAddress* most = holdingTheMost(Level(level), members, from[level]);
        if (most != nullptr &&
            heldFrom(Level(level), *most) >= heldFrom(Level(level), from[level]) + margin) {
            return oldestOfTheMost(Level(level), *most);
        }
        const auto own = groups_[level].constFind(from[level]);
        if (own == groups_[level].cend()) {
            break; // nor does it hold anything narrower
        }
        members = &own->members;
    }
    if (!request) {
        return entries_.end();
    }
    // A request gives way to no one: it takes its own address's oldest, or the oldest of the group holding
    // the most.
    if (const auto own = oldestCandidate(Limit::Address, from[Address]); own != entries_.end()) {
        return own;
    }
    const QHostAddress* most = holdingTheMost(Site, nullptr, {});
    return most != nullptr ? oldestOfTheMost(Site, *most) : entries_.end();
}

const QHostAddress* ConsoleGuard::holdingTheMost(Level level, const QSet<QHostAddress>* members,
                                                 const QHostAddress& leftOut) const {
    const QHostAddress* most = nullptr;
    int mostHeld = 0;
    Key mostOldest = 0;
    const auto weigh = [&](const QHostAddress& name, const Group& group) {
        if (group.movable == 0 || group.held < mostHeld || name == leftOut) {
            return;
        }
        Key oldest = 0; // of addresses holding as many, the one whose movable connection is the oldest
        if (level == Address) {
            oldest = *std::find_if(group.connections.begin(), group.connections.end(),
                                   [this](Key key) { return entries_.at(key).stage != Stage::HandedOn; });
        }
        if (most == nullptr || group.held > mostHeld || oldest < mostOldest) {
            most = &name;
            mostHeld = group.held;
            mostOldest = oldest;
        }
    };
    const QHash<QHostAddress, Group>& groups = groups_[level];
    if (members == nullptr) {
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            weigh(it.key(), it.value());
        }
    } else {
        for (const QHostAddress& name : *members) {
            weigh(name, *groups.constFind(name));
        }
    }
    return most;
}

std::map<ConsoleGuard::Key, ConsoleGuard::Entry>::iterator
ConsoleGuard::oldestOfTheMost(Level level, const QHostAddress& group) {
    const QHostAddress* name = &group;
    for (int wider = level; wider < Address; ++wider) {
        name = holdingTheMost(Level(wider + 1), &groups_[wider].constFind(*name)->members, {});
        if (name == nullptr) {
            return entries_.end();
        }
    }
    return oldestCandidate(Limit::Address, *name);
}

int ConsoleGuard::heldFrom(Level level, const QHostAddress& group) const {
    const auto found = groups_[level].constFind(group);
    return found == groups_[level].cend() ? 0 : found->held;
}

bool ConsoleGuard::requestCameAfter(const QHostAddress& address, Key key) const {
    const auto group = groups_[Address].constFind(address);
    return group != groups_[Address].cend() &&
           std::any_of(group->connections.begin(), group->connections.end(),
                       [&](Key other) { return other > key && entries_.at(other).stage == Stage::HandedOn; });
}

// The descriptors the rest of the app needs stay free: the console holds a quarter of what the process may
// open at most, the limit read as each event begins, as the process may have changed it.
void ConsoleGuard::readBudget() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        budget_ = kMaxHeld;
    } else {
        budget_ = int(std::min<rlim_t>(kMaxHeld, files.rlim_cur / 4));
    }
}

void ConsoleGuard::tidy() {
    if (!crowded_.isEmpty()) {
        for (const QHostAddress& address : crowded_.values()) { // a copy: keeping within may change it
            keepWithin(Limit::Address, address);
        }
    }
    keepWithin(Limit::Open);
    keepWithin(Limit::Held);
    refuseAtPace();
    scheduleSweep();
}

// Those held and those refused at their connect, in the order the guard met them.
void ConsoleGuard::refuseAtPace() {
    while ((!refusals_.empty() || !refusedAtConnect_.empty()) && paceAllows()) {
        if (!refusedAtConnect_.empty() &&
            (refusals_.empty() || refusedAtConnect_.front().key < *refusals_.begin())) {
            const Refused refused = refusedAtConnect_.front();
            refusedAtConnect_.pop_front();
            refuseDescriptor(refused.descriptor, refused.status);
        } else {
            const Key key = *refusals_.begin();
            closeConnection(key, entries_.at(key).verdict);
        }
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
    readBudget();
    sweep_ = 0;
    const qint64 now = Clock::instance().monotonicMs();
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
// and the next window of the pace.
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
    if (int(entries_.size()) > budget_) {
        graceEnd(oldestCandidate(Limit::Held, {}));
    }
    for (const QHostAddress& address : crowded_) {
        graceEnd(oldestCandidate(Limit::Address, address));
    }
    if (!refusals_.empty() || !refusedAtConnect_.empty()) {
        due = std::min(due, windowStart_ + kPaceWindowMs);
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
    handedOn(entry.groups);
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
    readBudget();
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

void ConsoleGuard::join(Key key) {
    const Groups& groups = entries_.at(key).groups;
    for (int level = Site; level < kLevels; ++level) {
        Group& group = groups_[level][groups[level]];
        ++group.held;
        ++group.movable;
        if (level < Address) {
            group.members.insert(groups[level + 1]);
        }
    }
    Group& address = groups_[Address][groups[Address]];
    address.connections.push_back(key);
    if (address.held > kMaxPerAddress) {
        crowded_.insert(groups[Address]);
    }
}

void ConsoleGuard::handedOn(const Groups& groups) {
    for (int level = Site; level < kLevels; ++level) {
        --groups_[level][groups[level]].movable;
    }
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
    // The narrowest first, so that a group left empty leaves its wider group's members while that is there.
    for (int level = Address; level >= Site; --level) {
        const auto group = groups_[level].find(entry.groups[level]);
        --group->held;
        if (entry.stage != Stage::HandedOn) {
            --group->movable;
        }
        if (level == Address) {
            std::erase(group->connections, key);
            if (group->held <= kMaxPerAddress) {
                crowded_.remove(entry.groups[Address]);
            }
        }
        if (group->held == 0) {
            groups_[level].erase(group);
            if (level > Site) {
                groups_[level - 1].find(entry.groups[level - 1])->members.remove(entry.groups[level]);
            }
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

// Peeked into a buffer on the stack: most connections looked at have sent nothing, and a buffer from the heap
// for each would cost more than the look.
QByteArray ConsoleGuard::waitingBytes(int descriptor, bool* hungUp) {
    char peeked[kMaxHeadBytes];
    const ssize_t got = ::recv(descriptor, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
    if (hungUp != nullptr) {
        *hungUp = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        if (got > 0) {
            // The end of what it sends shows behind the bytes that wait, not in front of them.
            pollfd end{descriptor, POLLRDHUP, 0};
            *hungUp = ::poll(&end, 1, 0) > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
        }
    }
    return got > 0 ? QByteArray(peeked, qsizetype(got)) : QByteArray();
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
    char sink[kMaxHeadBytes];
    for (int i = 0; i < 8 && ::recv(descriptor, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    const QByteArray reason = reasonPhrase(status);
    const QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                            "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                            QByteArray::number(reason.size()) + "\r\n\r\n" + reason;
    // Nothing was written on the connection before: the short answer fits its send buffer whole.
    (void)::send(descriptor, text.constData(), size_t(text.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(descriptor);
}
