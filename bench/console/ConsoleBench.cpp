// Without arguments: the console's log page with a search over 100 000
// records (limit 200), against the same LIKE query on the same file in raw
// SQLite, in the same run.
//
// With "flood [seconds [name]]" (30 by default; every flood, or the one named): the console under each flood
// the guard in front of it must withstand, from clients on a thread of their own that connect again as soon
// as they are cut off, from loopback addresses 127.0.0.10 and on: slow senders (part of a head, then
// nothing), silent ones, whole heads without the token, and one address that hangs up as soon as it is
// connected, 16 attempts at a time. Meanwhile a member of staff asks for the index page with the token once
// a second from 127.0.0.250. For each flood: the main thread's CPU time against the budget of 1 s in 30 s,
// and how many of the staff's requests were answered 200 within 2 s. The connections of the hang-up floods
// are taken from the system's queue as fast as they come, so that nobody waits behind them: their CPU time
// grows with their rate of connects (a few system calls each), and is shown against the same budget.
//
// The last floods are what the staff's neighbours may hold or do: four silent connections from the staff's
// own address (as its machine, or others behind its NAT or on its IPv6 LAN, may hold), with the staff
// writing its request at once, 2, 10 or 50 ms after its connect, or in two writes (its first half at once,
// the rest 10 ms later), and from the IPv6 loopback with the staff there too; four silent ones from each of
// 256 addresses (127.0.1.0 and on, as many machines or one IPv6 /56 may hold); 128 addresses (127.0.2.0
// and on) that connect and hang up, four attempts at a time from each; and, with the process's soft limit
// on open files at a desktop session's usual 1 024, one silent connection from each of 4 096 addresses
// (127.0.4.0 and on), from a process of their own (console_flood_client), each connecting again as soon as
// it is closed, while the main thread opens a file each 100 ms (how many failed is shown). Then the staff
// writes 300 ms after its connect: beside 4, 7 or 8 silent connections from its own address, or 16 from it
// that connect and hang up; and, at the 1 024 limit, beside four silent connections from each of 65
// addresses (127.0.4.0 and on, 260 where the console holds 256), from a process of their own.
//
// The last floods are refused connections that connect again at once: 16 silent ones from one address,
// twice as many as it may hold; and floods at the budget, from a process of their own: one connection from
// each of 257 addresses at the 1 024 limit, and of 1 100 at the default budget of 1 024; one from each of
// 300 beside one silent connection from the staff's own address, and four from each of 65 beside four from
// it, at the 1 024 limit. Each goes in turns, round after round, with a bare accept loop on the main thread
// (it closes each connection as soon as it takes it) under the same flood, and its ratio is the median of
// the rounds' ratios of the main thread's CPU time, the bare loop's over the console's.
//
// For each flood the longest stretch of work the main thread did without sleeping once (in its processor
// time) is shown too, against 100 ms.
// The short run (QW_BENCH_SHORT) makes the log page's run and then the first of those floods for a second.
#include "BenchRun.h"
#include "BenchWait.h"
#include "DBModel/UserStore.h"
#include "Log/ConsoleGuard.h"
#include "Log/MyHTTPConnection.h"
#include "Log/QWCDDBManager.h"
#include "testmain/ChildProgram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kRecords = benchrun::pick(100000, 2000);
// 127.0.0.250, where the staff asks from.
constexpr quint32 kStaffAddress = 0x7f0000fa;
const int kRounds = benchrun::pick(20, 3);

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of several rounds, each after one warm-up.
double median(const std::function<void()>& work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        times.push_back(seconds(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void fill(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Log (date, model, interface, level, content) VALUES (?, '', '', ?, ?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        // One record in 250 holds the searched word: the page needs most of the table.
        const std::string content =
            "request " + std::to_string(i) + (i % 250 == 0 ? " 订单超时 retry" : " answered in time");
        sqlite3_bind_int64(insert, 1, 1'700'000'000'000LL + i * 1000LL);
        sqlite3_bind_int(insert, 2, i % 3);
        sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The connection stays open, as the store's does; the statement is prepared each time, as the store's is.
int rawQuery(sqlite3* db) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT date, model, interface, level, content FROM Log WHERE content LIKE ? ESCAPE '\\' "
        "ORDER BY date DESC, id DESC LIMIT 200",
        -1, &query, nullptr);
    sqlite3_bind_text(query, 1, "%订单超时%", -1, SQLITE_STATIC);
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        bytes += size_t(sqlite3_column_bytes(query, 4)) + size_t(sqlite3_column_int(query, 3));
        ++rows;
    }
    sqlite3_finalize(query);
    return rows + int(bytes % 2);
}

// Flood clients, living on the thread they are moved to.
class Flood : public QObject {
public:
    Flood(quint16 port, int senders, int addresses, quint32 firstAddress, bool ipv6, QByteArray opening,
          bool hangUp)
        : port_(port), senders_(senders), addresses_(addresses), firstAddress_(firstAddress), ipv6_(ipv6),
          opening_(std::move(opening)), hangUp_(hangUp) {}

    void start() {
        for (int i = 0; i < senders_; ++i) {
            auto* socket = new QTcpSocket(this);
            socket->setProxy(QNetworkProxy::NoProxy);
            const QHostAddress from = ipv6_ ? QHostAddress(QHostAddress::LocalHostIPv6)
                                            : QHostAddress(firstAddress_ + quint32(i % addresses_));
            connect(socket, &QTcpSocket::connected, socket, [this, socket] {
                if (hangUp_) {
                    socket->abort();
                } else if (!opening_.isEmpty()) {
                    socket->write(opening_);
                }
            });
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            connect(socket, &QAbstractSocket::stateChanged, socket,
                    [this, socket, from](QAbstractSocket::SocketState state) {
                        if (state == QAbstractSocket::UnconnectedState && !stopped_) {
                            QTimer::singleShot(0, socket, [this, socket, from] { dial(socket, from); });
                        }
                    });
            dial(socket, from);
        }
    }
    void stop() {
        stopped_ = true;
        qDeleteAll(findChildren<QTcpSocket*>());
    }

    std::atomic<qint64> connects{0};

private:
    void dial(QTcpSocket* socket, const QHostAddress& from) {
        if (stopped_ || socket->state() != QAbstractSocket::UnconnectedState) {
            return;
        }
        ++connects;
        socket->bind(from, 0);
        socket->connectToHost(ipv6_ ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, port_);
    }

    quint16 port_;
    int senders_;
    int addresses_;
    quint32 firstAddress_;
    bool ipv6_;
    QByteArray opening_;
    bool hangUp_;
    bool stopped_ = false;
};

struct StaffTally {
    int asked = 0;
    int answeredInTime = 0; // 200 with the whole page within 2 s
    int refused = 0;        // another status
    int cut = 0;            // closed or reset without an answer
    int late = 0;           // 200, after 2 s
    qint64 slowestMs = 0;
};

// How the staff writes its request: from where, how long after its connect, and whether its first half
// goes at once.
struct StaffWrites {
    QHostAddress from;
    int afterMs = 0;
    bool inTwoWrites = false;
};

// One request a second with the token, each on a connection of its own; blocking, on its own thread.
void askAsStaff(quint16 port, const QByteArray& token, const StaffWrites& writes,
                const std::atomic<bool>& stop, StaffTally& tally) {
    const QByteArray request = "GET /?token=" + token + " HTTP/1.1\r\nHost: console\r\n\r\n";
    const qsizetype firstPart = writes.inTwoWrites ? request.size() / 2 : 0;
    QElapsedTimer pace;
    pace.start();
    for (int n = 0; !stop; ++n) {
        while (!stop && pace.elapsed() < 500 + n * 1000) {
            QThread::msleep(10);
        }
        if (stop) {
            break;
        }
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.bind(writes.from, 0);
        QElapsedTimer took;
        took.start();
        socket.connectToHost(writes.from.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QHostAddress::LocalHostIPv6
                                 : QHostAddress::LocalHost,
                             port);
        QByteArray answer;
        if (socket.waitForConnected(10000)) {
            socket.write(request.left(firstPart));
            socket.flush();
            while (took.elapsed() < writes.afterMs) {
                QThread::usleep(200);
            }
            socket.write(request.mid(firstPart));
            socket.flush();
            while (!answer.contains("</html>") && took.elapsed() < 10000) {
                if (!socket.waitForReadyRead(int(10000 - took.elapsed()))) {
                    break;
                }
                answer += socket.readAll();
            }
            answer += socket.readAll();
        }
        const qint64 ms = took.elapsed();
        ++tally.asked;
        tally.slowestMs = std::max(tally.slowestMs, ms);
        if (answer.startsWith("HTTP/1.1 200") && answer.contains("</html>")) {
            ++(ms <= 2000 ? tally.answeredInTime : tally.late);
        } else if (answer.startsWith("HTTP/1.1 ")) {
            ++tally.refused;
        } else {
            ++tally.cut;
        }
    }
}

// Waits on the main loop until the condition holds; a benchmark that cannot go on says why and ends.
void waitOrFail(const std::function<bool()>& condition, int timeoutMs, const char* what) {
    if (!benchrun::waitFor(condition, timeoutMs)) {
        throw std::runtime_error(std::string("gave up waiting for ") + what);
    }
}

// The longest stretch of work the main thread did without sleeping once, in its own processor time (a turn
// it waits for a core on a busy machine is not counted), as a thread beside it sees it: every 5 ms it reads
// how many times the main thread has slept (its voluntary context switches) and its processor time, and a
// stretch lasts while that count stands still.
class BusyStretches {
public:
    BusyStretches()
        : status_(::open(("/proc/self/task/" + std::to_string(::gettid()) + "/status").c_str(),
                         O_RDONLY | O_CLOEXEC)),
          cpuClock_(mainThreadClock()), thread_([this] { watch(); }) {}
    ~BusyStretches() {
        stop();
        ::close(status_);
    }
    BusyStretches(const BusyStretches&) = delete;
    BusyStretches& operator=(const BusyStretches&) = delete;

    // Stops watching; the longest stretch seen, in ms.
    qint64 stop() {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return longestMs_;
    }

private:
    static clockid_t mainThreadClock() {
        clockid_t clock{};
        if (::pthread_getcpuclockid(::pthread_self(), &clock) != 0) {
            throw std::runtime_error("no processor clock for the main thread");
        }
        return clock;
    }
    // Read again from the start of the file the watcher keeps open.
    long long sleeps() const {
        char text[4096];
        const ssize_t got = ::pread(status_, text, sizeof text - 1, 0);
        text[std::max<ssize_t>(got, 0)] = '\0';
        const char* field = std::strstr(text, "\nvoluntary_ctxt_switches:");
        return field != nullptr ? std::atoll(field + std::strlen("\nvoluntary_ctxt_switches:")) : -1;
    }
    qint64 cpuMs() const {
        timespec now{};
        clock_gettime(cpuClock_, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
    void watch() {
        long long seen = -1;
        qint64 since = 0;
        while (!stopping_) {
            const long long count = sleeps();
            const qint64 now = cpuMs();
            if (count != seen) {
                seen = count;
                since = now;
            } else {
                longestMs_ = std::max(longestMs_, now - since);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const int status_; // the main thread's status file
    const clockid_t cpuClock_;
    std::atomic<bool> stopping_{false};
    qint64 longestMs_ = 0;
    std::thread thread_;
};

// What a flood's cost is held against: the least an accept loop can do, on the main thread. Each pass takes
// every connection that waits and closes it at once.
class BareAcceptLoop {
public:
    BareAcceptLoop() {
        server_.setListenBacklogSize(ConsoleGuard::kListenBacklog); // as deep as the console's
        if (!server_.listen(QHostAddress::Any, 0)) {
            throw std::runtime_error("the bare accept loop does not listen");
        }
        server_.pauseAccepting(); // the loop below takes them
        const int listener = int(server_.socketDescriptor());
        notifier_ = std::make_unique<QSocketNotifier>(qintptr(listener), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, listener] {
            for (;;) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    ++taken_;
                } else if (errno != EINTR && errno != ECONNABORTED) {
                    return;
                }
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    quint64 taken() const { return taken_; }

private:
    QTcpServer server_;
    std::unique_ptr<QSocketNotifier> notifier_;
    quint64 taken_ = 0;
};

// Connections to the console from a process of their own (console_flood_client), which connect again as
// soon as they are closed; they end with the child program that holds the reading end of their output.
std::unique_ptr<testsupport::ChildProgram> floodProcess(quint16 port, const char* firstAddress, int addresses,
                                                        int connections) {
    return std::make_unique<testsupport::ChildProgram>(
        QStringLiteral(QW_FLOOD_CLIENT),
        QStringList{QString::number(port), QString::fromLatin1(firstAddress), QString::number(addresses),
                    QString::number(connections), QStringLiteral("again")});
}

// A flood the console must withstand: its clients on a thread of their own, and those from a process of
// their own.
struct FloodCase {
    const char* name;
    int senders;
    int addresses;
    quint32 firstAddress;
    QByteArray opening;
    bool hangUp = false;
    bool ipv6 = false;        // the flood and the staff on the IPv6 loopback
    int staffAfterMs = 0;     // when the staff writes its request, or its second half
    bool staffSplits = false; // its first half at once
    int otherProcess = 0;     // that many silent connections from a process of their own
    rlim_t fileLimit = 0;     // this process's soft limit on open files meanwhile
    int otherAddresses = 0;   // from that many addresses (one each when 0)
    bool againstBare = false; // timed in turns against a bare accept loop under the same flood
};

// What one turn of a flood cost the main thread and what it met.
struct Turn {
    double elapsed = 0; // s
    double cpu = 0;     // s of the main thread
    quint64 taken = 0;  // connections taken from the system's queue
    qint64 connects = 0;
    qint64 longestBusyMs = 0;
    int opened = 0;
    int notOpened = 0;
    StaffTally staff; // the console's turns only
};

// Runs the flood against the port for the time given, with the main loop running; against the console
// (guard given) the staff asks meanwhile and the rest of the app opens a file now and then.
Turn floodTurn(const FloodCase& c, quint16 port, int seconds, ConsoleGuard* guard, const QByteArray& token,
               const std::function<quint64()>& taken, const rlimit& files) {
    rlimit lowered = files;
    if (c.fileLimit != 0) {
        lowered.rlim_cur = std::min(c.fileLimit, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    QThread floodThread;
    auto* flood = new Flood(port, c.senders, c.addresses, c.firstAddress, c.ipv6, c.opening, c.hangUp);
    flood->moveToThread(&floodThread);
    floodThread.start();
    std::unique_ptr<testsupport::ChildProgram> otherProcess;
    if (c.otherProcess > 0) {
        otherProcess = floodProcess(port, "127.0.4.0",
                                    c.otherAddresses > 0 ? c.otherAddresses : c.otherProcess, c.otherProcess);
        if (!otherProcess->started()) {
            throw std::runtime_error("the flood's process does not start");
        }
    }
    Turn turn;
    const quint64 takenBefore = taken();
    const double cpuBefore = benchrun::threadSeconds();
    QElapsedTimer wall;
    wall.start();
    BusyStretches busy;
    QMetaObject::invokeMethod(
        flood, [flood] { flood->start(); }, Qt::QueuedConnection);
    // What the rest of the app does meanwhile: open a file now and then.
    QTimer fileOpener;
    QObject::connect(&fileOpener, &QTimer::timeout, [&] {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ++(fd >= 0 ? turn.opened : turn.notOpened);
        if (fd >= 0) {
            ::close(fd);
        }
    });
    std::atomic<bool> stopStaff = false;
    const StaffWrites writes{c.ipv6 ? QHostAddress(QHostAddress::LocalHostIPv6) : QHostAddress(kStaffAddress),
                             c.staffAfterMs, c.staffSplits};
    std::unique_ptr<QThread> staffThread;
    if (guard != nullptr) {
        fileOpener.start(100);
        staffThread.reset(QThread::create([&] { askAsStaff(port, token, writes, stopStaff, turn.staff); }));
        staffThread->start();
    }
    benchrun::runFor(seconds * 1000);
    turn.cpu = benchrun::threadSeconds() - cpuBefore;
    turn.elapsed = double(wall.elapsed()) / 1000.0;
    turn.taken = taken() - takenBefore;
    turn.longestBusyMs = busy.stop();
    fileOpener.stop();
    stopStaff = true;
    if (staffThread) {
        waitOrFail([&] { return staffThread->isFinished(); }, 30000, "the staff's last request");
    }
    QMetaObject::invokeMethod(
        flood, [flood] { flood->stop(); }, Qt::BlockingQueuedConnection);
    turn.connects = flood->connects;
    floodThread.quit();
    floodThread.wait();
    delete flood;
    otherProcess.reset();
    setrlimit(RLIMIT_NOFILE, &files);
    // The next turn starts on a quiet console.
    if (guard != nullptr) {
        waitOrFail([&] { return guard->openConnections() == 0; }, 30000,
                   "the console to close the flood's connections");
    }
    benchrun::runFor(1000);
    return turn;
}

int floods(int seconds, const char* only) {
    // Each flood connection holds a descriptor on each side: as many as the system lets this process have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    const QByteArray token = "0123456789abcdef0123456789abcdef";
    MyHTTPConnection console(QString::fromLatin1(token));
    // On every interface, as the app listens.
    const quint16 port = console.listenGuarded(QHostAddress::Any, 0);
    auto* guard = qobject_cast<ConsoleGuard*>(console.servers().value(0));
    if (port == 0 || guard == nullptr) {
        std::fprintf(stderr, "the console does not listen\n");
        return 1;
    }
    BareAcceptLoop bare;
    constexpr quint32 kFlood = 0x7f00000a;    // 127.0.0.10
    constexpr quint32 kMachines = 0x7f000100; // 127.0.1.0
    constexpr quint32 kHangUps = 0x7f000200;  // 127.0.2.0
    const FloodCase cases[] = {
        {"quiet", 0, 1, kFlood, {}},
        {"slow_32x8", 32, 8, kFlood, "GET /"},
        {"slow_64x16", 64, 16, kFlood, "GET /"},
        {"silent_128x32", 128, 32, kFlood, {}},
        {"tokenless_128x32", 128, 32, kFlood, "GET /?fuction=getLog HTTP/1.1\r\nHost: console\r\n\r\n"},
        {"hangup_16x1", 16, 1, kFlood, {}, true},
        {"own_silent_4x1", 4, 1, kStaffAddress, {}},
        {"own_silent_4x1_at2ms", 4, 1, kStaffAddress, {}, false, false, 2},
        {"own_silent_4x1_at10ms", 4, 1, kStaffAddress, {}, false, false, 10},
        {"own_silent_4x1_at50ms", 4, 1, kStaffAddress, {}, false, false, 50},
        {"own_silent_4x1_split", 4, 1, kStaffAddress, {}, false, false, 10, true},
        {"own6_silent_4x1_at10ms", 4, 1, 0, {}, false, true, 10},
        {"silent_1024x256", 1024, 256, kMachines, {}},
        {"hangup_512x128", 512, 128, kHangUps, {}, true},
        {"files1024_4096x4096", 0, 1, kFlood, {}, false, false, 0, false, 4096, 1024},
        // The staff writing late beside its own address's silent connections, renewed as they are closed,
        // up to twice the address's share, or 16 that connect and hang up; and, at a desktop session's
        // limit of files (a budget of 256), four from each of 65 addresses, one address more than fills it.
        {"own_silent_4x1_at300ms", 4, 1, kStaffAddress, {}, false, false, 300},
        {"own_silent_7x1_at300ms", 7, 1, kStaffAddress, {}, false, false, 300},
        {"own_silent_8x1_at300ms", 8, 1, kStaffAddress, {}, false, false, 300},
        {"own_hangup_16x1_at300ms", 16, 1, kStaffAddress, {}, true, false, 300},
        {"files1024_260x65_at300ms", 0, 1, kFlood, {}, false, false, 300, false, 260, 1024, 65},
        // Refused connections that connect again at once, each flood timed in turns against a bare accept
        // loop under the same flood: 16 silent ones from one address, twice as many as it may hold; one from
        // each of 257 addresses at a desktop session's limit of files (a budget of 256), and of 1 100 at the
        // default budget of 1 024; and, at the desktop limit, one from each of 300 addresses beside one
        // silent connection from the staff's own address, and four from each of 65 beside four from it.
        {"refused_16x1", 16, 1, kFlood, {}, false, false, 0, false, 0, 0, 0, true},
        {"files1024_257x257_at300ms", 0, 1, kFlood, {}, false, false, 300, false, 257, 1024, 257, true},
        {"budget_1100x1100_at300ms", 0, 1, kFlood, {}, false, false, 300, false, 1100, 0, 1100, true},
        {"files1024_own1_300x300_at300ms",
         1,
         1,
         kStaffAddress,
         {},
         false,
         false,
         300,
         false,
         300,
         1024,
         300,
         true},
        {"files1024_own4_260x65_at300ms",
         4,
         1,
         kStaffAddress,
         {},
         false,
         false,
         300,
         false,
         260,
         1024,
         65,
         true},
    };
    const int rounds = benchrun::pick(3, 1);
    for (const FloodCase& c : cases) {
        if (only != nullptr && std::strcmp(only, c.name) != 0) {
            continue;
        }
        // A flood with a baseline goes in turns with it, round after round, the first of the two taking
        // turns; the console's turns together last as long as a flood without one.
        const int turns = c.againstBare ? rounds : 1;
        const int turnSeconds = std::max(1, seconds / turns);
        Turn console;
        std::vector<double> ratios;
        double bareCpu = 0;
        double bareElapsed = 0;
        quint64 bareTaken = 0;
        const auto onConsole = [&] {
            const Turn turn = floodTurn(
                c, port, turnSeconds, guard, token, [guard] { return guard->acceptedConnections(); }, files);
            console.elapsed += turn.elapsed;
            console.cpu += turn.cpu;
            console.taken += turn.taken;
            console.connects += turn.connects;
            console.longestBusyMs = std::max(console.longestBusyMs, turn.longestBusyMs);
            console.opened += turn.opened;
            console.notOpened += turn.notOpened;
            console.staff.asked += turn.staff.asked;
            console.staff.answeredInTime += turn.staff.answeredInTime;
            console.staff.refused += turn.staff.refused;
            console.staff.cut += turn.staff.cut;
            console.staff.late += turn.staff.late;
            console.staff.slowestMs = std::max(console.staff.slowestMs, turn.staff.slowestMs);
            return turn.cpu / turn.elapsed;
        };
        const auto onBare = [&] {
            const Turn turn = floodTurn(
                c, bare.port(), turnSeconds, nullptr, token, [&bare] { return bare.taken(); }, files);
            bareCpu += turn.cpu;
            bareElapsed += turn.elapsed;
            bareTaken += turn.taken;
            return turn.cpu / turn.elapsed;
        };
        for (int round = 0; round < turns; ++round) {
            if (!c.againstBare) {
                onConsole();
            } else if (round % 2 == 0) {
                const double ours = onConsole();
                ratios.push_back(onBare() / ours);
            } else {
                const double theirs = onBare();
                ratios.push_back(theirs / onConsole());
            }
        }

        std::printf(
            "%-30s %5.1f s: %7lld connects by the flood, %6llu taken in (%5.0f/s); main thread %.3f s CPU "
            "(%4.1f %% of a core), at most %lld ms of it without sleeping; staff %d of %d answered 200 "
            "within 2 s (%d late, %d refused, %d cut), slowest %lld ms; %d of %d files opened\n",
            c.name, console.elapsed, static_cast<long long>(console.connects),
            static_cast<unsigned long long>(console.taken), double(console.taken) / console.elapsed,
            console.cpu, 100.0 * console.cpu / console.elapsed, static_cast<long long>(console.longestBusyMs),
            console.staff.answeredInTime, console.staff.asked, console.staff.late, console.staff.refused,
            console.staff.cut, static_cast<long long>(console.staff.slowestMs), console.opened,
            console.opened + console.notOpened);
        if (c.againstBare) {
            std::printf(
                "%-30s %5.1f s: a bare accept loop took %llu in (%5.0f/s); main thread %.3f s CPU (%4.1f %% "
                "of a core)\n",
                "", bareElapsed, static_cast<unsigned long long>(bareTaken), double(bareTaken) / bareElapsed,
                bareCpu, 100.0 * bareCpu / bareElapsed);
        }
        // Budget: 1 s of the main thread in 30 s; every staff request answered within 2 s; the main thread
        // asleep at least once in every 100 ms of its work; and under a flood with a baseline, less than a
        // bare accept loop costs.
        const double budget = console.elapsed / 30.0;
        std::printf("RESULT console_flood_%s_cpu ratio=%.3f target=1 value=%.3f unit=s\n", c.name,
                    console.cpu > 0 ? budget / console.cpu : 0.0, console.cpu);
        std::printf("RESULT console_flood_%s_staff ratio=%.3f target=1 value=%lld unit=ms\n", c.name,
                    console.staff.asked > 0 ? double(console.staff.answeredInTime) / console.staff.asked
                                            : 0.0,
                    static_cast<long long>(console.staff.slowestMs));
        std::printf("RESULT console_flood_%s_busy ratio=%.3f target=1 value=%lld unit=ms\n", c.name,
                    100.0 / double(std::max<qint64>(console.longestBusyMs, 1)),
                    static_cast<long long>(console.longestBusyMs));
        if (c.againstBare) {
            std::printf("RESULT console_flood_%s_bare ratio=%.3f target=1 value=%.3f unit=s\n", c.name,
                        benchrun::median(ratios), bareCpu);
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "flood") == 0) {
        return floods(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 30, argc >= 4 ? argv[3] : nullptr);
    }
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    QWCDDBManager::sharedInstance(); // makes the file and its tables
    const std::string path = QWCDDBManager::storePath().toStdString();
    fill(path);

    MyHTTPConnection console(QStringLiteral("t"));
    const QByteArray uri = "/dynamic_debug?fuction=getLog&limit=200&search=" +
                           QUrl::toPercentEncoding(QStringLiteral("订单超时"));
    qsizetype pageBytes = 0;
    const double ours = median([&] { pageBytes = console.route(uri).body.size(); });
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int rows = 0;
    const double raw = median([&] { rows = rawQuery(db); });
    sqlite3_close(db);

    std::printf("log page with search over %d records: %.2f ms (%lld bytes); raw query %.2f ms (%d rows)\n",
                kRecords, ours * 1e3, static_cast<long long>(pageBytes), raw * 1e3, rows);
    std::printf("RESULT log_page_search ratio=%.3f target=0.5 value=%.2f unit=ms\n", raw / ours, ours * 1e3);
    std::fflush(stdout);
    return benchrun::isShort() ? floods(1, "refused_16x1") : 0;
}
