#include "ConsoleFixture.h"

#include "Log/ConsoleGuard.h"
#include "Log/InspectorOverlay.h"
#include "Log/MyHTTPConnection.h"
#include "Log/QWCDDBManager.h"
#include "Log/QWConsole.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"

#include "testmain/ChildProgram.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The system's Clock is a manual one for the life of this.
struct ManualTime {
    ManualTime() { Clock::setInstance(&clock); }
    ~ManualTime() { Clock::setInstance(nullptr); }
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;
    ManualClock clock;
};

const QString kIndexMark = QStringLiteral("<title>title</title>");

int rowCount(const QByteArray& page) {
    return int(page.count("</div><br />")); // each record: its division, then a line break
}

QString selectedLevel(const QByteArray& page) {
    const QRegularExpression selected(QStringLiteral("<option value=\"(\\w+)\" selected"));
    return selected.match(QString::fromUtf8(page)).captured(1);
}

QString fieldValue(const QByteArray& page, const QString& field) {
    const QRegularExpression value(QStringLiteral("name=\"%1\" type=\"text\" value=\"([^\"]*)\"").arg(field));
    return value.match(QString::fromUtf8(page)).captured(1);
}

// A client socket connected to the console from the given loopback address
// (to the IPv6 loopback from an IPv6 one), keeping what it is answered.
class Client {
public:
    explicit Client(const QHostAddress& from) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
        EXPECT_TRUE(socket.bind(from, 0));
        socket.connectToHost(from.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::LocalHostIPv6
                                                                              : QHostAddress::LocalHost,
                             QWConsole::port());
        // Connected, or already turned away.
        EXPECT_TRUE(testsupport::waitUntil(
            [this] { return socket.state() == QAbstractSocket::ConnectedState || !answer.isEmpty(); }));
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    QByteArray answer;
};

ConsoleGuard* guard() {
    const QList<QTcpServer*> listeners = QWConsole::server()->servers();
    return listeners.isEmpty() ? nullptr : qobject_cast<ConsoleGuard*>(listeners.first());
}

QByteArray indexRequest() {
    return "GET /?token=" + QWConsole::token().toUtf8() + " HTTP/1.1\r\nHost: h\r\n\r\n";
}

// The staff's request, sent whole as soon as it is connected from the address (or the given time after its
// connect): answered 200, whole, within 2 s of the connect (measured on the real clock), unless told
// otherwise.
void staffIsAnsweredInTime(const QHostAddress& from, qint64 withinMs = 2000, int writtenAfterMs = 0) {
    QElapsedTimer took;
    took.start();
    Client staff(from);
    testsupport::waitUntil([&] { return took.elapsed() >= writtenAfterMs; });
    staff.socket.write(indexRequest());
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return staff.answer.contains("</html>") || staff.closed(); }, 15000));
    const qint64 ms = took.elapsed();
    EXPECT_TRUE(staff.answer.startsWith("HTTP/1.1 200")) << staff.answer.left(80).toStdString();
    EXPECT_LE(ms, withinMs) << "answered after " << ms << " ms";
}

// Room for as many descriptors as asked for, the limit raised as far as the system lets this process.
bool roomForDescriptors(rlim_t wanted) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) {
        return false;
    }
    if (files.rlim_cur < wanted && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min(files.rlim_max, std::max(wanted, files.rlim_cur));
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur >= wanted;
}

// Descriptors, closed when it goes.
struct Descriptors {
    Descriptors() = default;
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors() { closeAll(); }
    void closeAll() {
        for (const int fd : fds) {
            ::close(fd);
        }
        fds.clear();
    }
    std::vector<int> fds;
};

// A socket bound to the loopback address, not connected yet; the descriptor, or -1.
int socketFrom(quint32 from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A blocking connect to the console, outside the event loop.
bool connectToConsole(int fd) {
    sockaddr_in console{};
    console.sin_family = AF_INET;
    console.sin_port = htons(QWConsole::port());
    console.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&console), sizeof console) == 0;
}

// A blocking connect from the loopback address, outside the event loop; the descriptor, or -1.
int connectFrom(quint32 from) {
    const int fd = socketFrom(from);
    if (fd >= 0 && !connectToConsole(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The process's soft limit on open files lowered, as a desktop session has it, for the life of this.
struct LoweredFileLimit {
    explicit LoweredFileLimit(rlim_t soft) {
        lowered = getrlimit(RLIMIT_NOFILE, &saved) == 0 && saved.rlim_max >= soft;
        rlimit files = saved;
        files.rlim_cur = soft;
        lowered = lowered && setrlimit(RLIMIT_NOFILE, &files) == 0;
    }
    ~LoweredFileLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    LoweredFileLimit(const LoweredFileLimit&) = delete;
    LoweredFileLimit& operator=(const LoweredFileLimit&) = delete;
    rlimit saved{};
    bool lowered = false;
};

// A desktop session's usual soft limit on open files.
constexpr rlim_t kDesktopFileLimit = 1024;

// The CPU time the main thread spends while it runs its loop, with nothing asked of it, for the given time.
double mainThreadCpuWhileIdle(int ms) {
    const auto cpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const double before = cpuSeconds();
    QEventLoop loop; // which sleeps while nothing comes
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - before;
}

// Connections to the console from a process of their own (console_flood_client), so that they take none
// of this process's descriptors: silent, and with `again` connecting again as soon as they are closed. They
// end with it.
class FloodProcess {
public:
    FloodProcess(const char* firstAddress, int addresses, int connections, bool again = false)
        : child_(QStringLiteral(QW_FLOOD_CLIENT),
                 QStringList{QString::number(QWConsole::port()), QString::fromLatin1(firstAddress),
                             QString::number(addresses), QString::number(connections)} +
                     (again ? QStringList{QStringLiteral("again")} : QStringList{})) {}

    // How many connected, once it has said so, the main loop running meanwhile; -1 when it does not say.
    int connected() {
        QByteArray said;
        testsupport::waitUntil([&] {
            said += child_.read(0);
            return said.contains('\n') || !child_.running();
        });
        return said.startsWith("connected ") ? said.mid(10).trimmed().toInt() : -1;
    }

private:
    testsupport::ChildProgram child_;
};

} // namespace

class ConsoleServerTest : public ConsoleFixture {};

TEST_F(ConsoleServerTest, WithoutTheRightTokenEveryRouteIsForbidden) {
    addLog(0, QStringLiteral("secret"), 1);
    const QString wrong =
        QStringLiteral("token=") +
        QString(QWConsole::token()).replace(0, 1, u'x' == QWConsole::token()[0] ? u'y' : u'x');
    for (const QString& path :
         {QStringLiteral("/"), QStringLiteral("/dynamic_debug"),
          QStringLiteral("/dynamic_debug?fuction=getLog"), QStringLiteral("/dynamic_debug?fuction=clearLog"),
          QStringLiteral("/screen.png")}) {
        EXPECT_EQ(get(path, false).status, 403) << path.toStdString();
        const Reply withWrong = get(path + (path.contains(u'?') ? u'&' : u'?') + wrong, false);
        EXPECT_EQ(withWrong.status, 403) << path.toStdString();
        EXPECT_FALSE(withWrong.body.contains("secret"));
    }
    EXPECT_EQ(QWCDDBManager::sharedInstance().getCountWithPredicate({}), 1); // clearLog did nothing
}

TEST_F(ConsoleServerTest, RoutesThatNameNoFunctionGiveTheIndexPage) {
    for (const QString& path :
         {QStringLiteral("/"), QStringLiteral("/dynamic_debug"), QStringLiteral("/dynamic_debug?"),
          QStringLiteral("/dynamic_debug?fuction=rm"), QStringLiteral("/dynamic_debug?fuction="),
          QStringLiteral("/dynamic_debug?function=getLog"),
          QStringLiteral("/dynamic_debug?a=getLog&fuction")}) {
        const Reply reply = get(path);
        EXPECT_EQ(reply.status, 200) << path.toStdString();
        EXPECT_TRUE(QString::fromUtf8(reply.body).contains(kIndexMark)) << path.toStdString();
    }
    const QString index = QString::fromUtf8(get(QStringLiteral("/")).body);
    // The console's own links carry the token.
    EXPECT_TRUE(index.contains(QStringLiteral("href=\"/dynamic_debug?fuction=getLog&amp;token=%1\">log</a>")
                                   .arg(QWConsole::token())));
    EXPECT_EQ(get(QStringLiteral("/0610_log.s")).status, 404);
}

TEST_F(ConsoleServerTest, EveryLinkOfTheIndexPageIsServed) {
    const QString index = QString::fromUtf8(get(QStringLiteral("/")).body);
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    QStringList links;
    for (const QRegularExpressionMatch& match : href.globalMatch(index)) {
        links << match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    ASSERT_EQ(links.size(), 4) << index.toStdString();
    for (const QString& link : links) {
        EXPECT_EQ(get(link, false).status, 200) << link.toStdString();
    }
}

// What the console answers to a request written as it stands, and whether it
// answered before the body the head announces was sent.
TEST_F(ConsoleServerTest, HeadsAreJudgedBeforeAnyBodyIsRead) {
    const QByteArray token = QWConsole::token().toUtf8();
    const QByteArray withToken = "/dynamic_debug?fuction=getLog&token=" + token;
    const struct {
        const char* name;
        QByteArray head;
        qint64 bodyBytes; // sent only after the answer was awaited
        QByteArray status;
    } cases[] = {
        {"no token, small body", "POST /dynamic_debug?fuction=clearLog HTTP/1.1\r\nContent-Length: 5\r\n\r\n",
         5, "403"},
        {"wrong token", "GET /?token=" + token.left(token.size() - 1) + "x HTTP/1.1\r\n\r\n", 0, "403"},
        {"body over 64 KiB", "POST " + withToken + " HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 65537,
         "413"},
        {"body of unknown length", "POST " + withToken + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 0,
         "411"},
        {"two lengths", "POST " + withToken + " HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         0, "400"},
        {"head over 8 KiB",
         "GET " + withToken + " HTTP/1.1\r\nX-Filler: " + QByteArray(9000, 'a') + "\r\n\r\n", 0, "431"},
        {"no request line", "HELLO\r\n\r\n", 0, "400"},
        // Within the limits the request goes on to the server, which refuses the method.
        {"body of 64 KiB", "POST " + withToken + " HTTP/1.1\r\nContent-Length: 65536\r\n\r\n", 65536, "405"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, QWConsole::port());
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(c.head);
        const bool refusedAtOnce = c.status != "405";
        if (refusedAtOnce) {
            // The answer comes from the head alone: no byte of the body was sent.
            ASSERT_TRUE(testsupport::waitUntil([&] { return answer.contains("\r\n\r\n"); }, 15000));
        } else {
            socket.write(QByteArray(c.bodyBytes, 'x'));
            ASSERT_TRUE(testsupport::waitUntil([&] { return answer.contains("\r\n\r\n"); }, 15000));
        }
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status)) << answer.left(80).toStdString();
        // One request per connection: the console closes it after the answer.
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    }
    EXPECT_EQ(QWCDDBManager::sharedInstance().getCountWithPredicate({}), 0);
    EXPECT_EQ(get(QStringLiteral("/")).status, 200);
}

TEST(ConsoleGuardTest, HeadRules) {
    const QByteArray token = "abc123";
    const struct {
        QByteArray head;
        int status;
    } cases[] = {
        {"GET /?token=abc123 HTTP/1.1\r\n\r\n", 0},
        {"GET /dynamic_debug?fuction=getLog&token=%61bc123 HTTP/1.1\r\nHost: h\r\n\r\n", 0},
        {"HEAD /x?a=1&token=abc123&token=zzz HTTP/1.0\r\n\r\n",
         0}, // the first token counts, as the server reads it
        {"GET /?token=abc1234 HTTP/1.1\r\n\r\n", 403},
        {"GET /?token=ABC123 HTTP/1.1\r\n\r\n", 403},
        {"GET /?tok=abc123 HTTP/1.1\r\n\r\n", 403},
        {"GET /abc123 HTTP/1.1\r\n\r\n", 403},
        {"POST /?token=abc123 HTTP/1.1\r\ncontent-length: 65536\r\n\r\n", 0},
        {"POST /?token=abc123 HTTP/1.1\r\nContent-Length:65537\r\n\r\n", 413},
        {"POST /?token=abc123 HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"POST /?token=abc123 HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST /?token=abc123 HTTP/1.1\r\nContent-Length: 1 0\r\n\r\n", 400},
        {"POST /?token=abc123 HTTP/1.1\r\nTRANSFER-ENCODING: identity\r\n\r\n", 411},
        {"GET /?token=abc123\r\n\r\n", 400},
        {"GET  /?token=abc123 HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConsoleGuard::checkHead(ConsoleGuard::completeHead(c.head), token), c.status)
            << c.head.toStdString();
    }
    EXPECT_EQ(ConsoleGuard::checkHead("GET /?token= HTTP/1.1\r\n\r\n", QByteArray()),
              403); // no token, no entry
    EXPECT_TRUE(ConsoleGuard::completeHead("GET / HTTP/1.1\r\nHost: h\r\n").isEmpty());
}

// Every byte keeps a connection from going idle, but not past the deadline for
// its whole head: a client that drips its head cannot keep its slot.
TEST_F(ConsoleServerTest, AHeadDrippedAByteAtATimeIsCutOffAtItsDeadline) {
    ManualTime time;
    ManualClock& clock = time.clock;
    ASSERT_TRUE(guard());
    Client dripping(QHostAddress::LocalHost);
    ASSERT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 1; }));
    const QByteArray head = indexRequest();
    qint64 elapsed = 0;
    for (qsizetype sent = 0; elapsed + 3000 < ConsoleGuard::kHeadDeadlineMs; ++sent, elapsed += 3000) {
        dripping.socket.write(head.mid(sent, 1));
        ASSERT_TRUE(testsupport::waitUntil([&] { return dripping.socket.bytesToWrite() == 0; }));
        ASSERT_TRUE(testsupport::drainQueues());
        clock.advance(3000);
    }
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_TRUE(dripping.answer.isEmpty());
    EXPECT_FALSE(dripping.closed());

    clock.advance(ConsoleGuard::kHeadDeadlineMs - elapsed);
    EXPECT_TRUE(testsupport::waitUntil([&] { return dripping.closed(); }));
    EXPECT_TRUE(dripping.answer.startsWith("HTTP/1.1 408")) << dripping.answer.toStdString();
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 0; }));

    // A head sent whole is answered as before.
    Client prompt(QHostAddress::LocalHost);
    prompt.socket.write(head);
    EXPECT_TRUE(testsupport::waitUntil([&] { return prompt.answer.contains("\r\n\r\n"); }, 15000));
    EXPECT_TRUE(prompt.answer.startsWith("HTTP/1.1 200")) << prompt.answer.left(80).toStdString();
    // Gone before the clock it was timed by.
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 0; }));
}

// Connections from one address that hold their slots fill only their own share: a newcomer that finds it
// holding twice its share besides, every one in its grace, is turned away at once, the oldest of the others
// once their grace is over; and another machine still gets the console's pages.
TEST_F(ConsoleServerTest, OneAddressCannotTakeEverySlotAndAnotherStillGetsIn) {
    ASSERT_TRUE(guard());
    std::vector<std::unique_ptr<Client>> holding;
    for (int i = 0; i < ConsoleGuard::kMaxConnections; ++i) {
        holding.push_back(std::make_unique<Client>(QHostAddress::LocalHost));
        holding.back()->socket.write("GET /"); // and no more
    }
    const auto turnedAway = [&] {
        return std::count_if(holding.begin(), holding.end(), [](const auto& c) {
            return c->answer.startsWith("HTTP/1.1 429") && c->closed();
        });
    };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return turnedAway() == ConsoleGuard::kMaxConnections - ConsoleGuard::kMaxPerAddress; }, 15000))
        << turnedAway() << " turned away";
    // Those that came after twice the share and one more were turned away; of those held, the oldest.
    const int placed = ConsoleGuard::kMostPerAddress + 1;
    for (int i = 0; i < ConsoleGuard::kMaxConnections; ++i) {
        const bool kept = i >= placed - ConsoleGuard::kMaxPerAddress && i < placed;
        EXPECT_EQ(holding[size_t(i)]->closed(), !kept) << i;
    }
    EXPECT_TRUE(
        testsupport::waitUntil([] { return guard()->openConnections() == ConsoleGuard::kMaxPerAddress; }));
    EXPECT_EQ(guard()->heldConnections(), ConsoleGuard::kMaxPerAddress);

    // A request from the same address is answered: the oldest of its own that sent no whole head makes room.
    Client same(QHostAddress::LocalHost);
    same.socket.write(indexRequest());
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return same.answer.contains("</html>") || same.closed(); }, 15000));
    EXPECT_TRUE(same.answer.startsWith("HTTP/1.1 200")) << same.answer.left(80).toStdString();
    EXPECT_EQ(turnedAway(), ConsoleGuard::kMaxConnections - ConsoleGuard::kMaxPerAddress + 1);

    Client other(QHostAddress(QStringLiteral("127.0.0.2")));
    other.socket.write(indexRequest());
    EXPECT_TRUE(testsupport::waitUntil([&] { return other.answer.contains("</html>"); }, 15000));
    EXPECT_TRUE(other.answer.startsWith("HTTP/1.1 200")) << other.answer.left(80).toStdString();
    EXPECT_TRUE(other.answer.contains(kIndexMark.toUtf8()));
}

namespace {

// Loopback addresses of their own: 127.0.0.10 and on.
QList<QHostAddress> floodAddresses(int count) {
    QList<QHostAddress> addresses;
    for (int i = 0; i < count; ++i) {
        addresses << QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i));
    }
    return addresses;
}

// Clients that connect from the given loopback addresses (to the IPv6 loopback
// from an IPv6 one; an even share from each), send their opening bytes once
// connected and connect again as soon as they are cut off.
class Flood {
public:
    Flood(int senders, const QList<QHostAddress>& addresses, QByteArray opening)
        : opening_(std::move(opening)) {
        for (int i = 0; i < senders; ++i) {
            auto sender = std::make_unique<Sender>();
            sender->from = addresses[i % addresses.size()];
            Sender* raw = sender.get();
            QObject::connect(&raw->socket, &QTcpSocket::connected, [this, raw] {
                if (!opening_.isEmpty()) {
                    raw->socket.write(opening_);
                }
            });
            QObject::connect(&raw->socket, &QTcpSocket::readyRead, [raw] { raw->socket.readAll(); });
            QObject::connect(&raw->socket, &QTcpSocket::disconnected, &raw->socket, [this, raw] {
                if (!stopped_) {
                    ++reconnects;
                    QTimer::singleShot(0, &raw->socket, [raw] { start(*raw); });
                }
            });
            start(*raw);
            senders_.push_back(std::move(sender));
        }
    }
    ~Flood() { stopped_ = true; }

    int senders() const { return int(senders_.size()); }
    int reconnects = 0;

private:
    struct Sender {
        QHostAddress from;
        QTcpSocket socket;
    };
    static void start(Sender& sender) {
        sender.socket.abort();
        EXPECT_TRUE(sender.socket.bind(sender.from, 0));
        sender.socket.connectToHost(sender.from.protocol() == QAbstractSocket::IPv6Protocol
                                        ? QHostAddress::LocalHostIPv6
                                        : QHostAddress::LocalHost,
                                    QWConsole::port());
    }

    QByteArray opening_;
    bool stopped_ = false;
    std::vector<std::unique_ptr<Sender>> senders_;
};

// Requests with the token, one after the other from an address of their own,
// while the flood goes on: each is answered, none cut off. The clients connect
// again no faster than the console's pace: refused at the pace, or closed as
// their grace ends.
void staffGetsInThrough(Flood& flood) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Every sender has been cut off and come back at least once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return flood.reconnects >= flood.senders(); }, 30000))
        << flood.reconnects << " reconnects";
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        Client staff(QHostAddress::LocalHost);
        staff.socket.write(indexRequest());
        EXPECT_TRUE(testsupport::waitUntil([&] { return staff.answer.contains("</html>") || staff.closed(); },
                                           15000));
        EXPECT_TRUE(staff.answer.startsWith("HTTP/1.1 200")) << staff.answer.left(80).toStdString();
    }
    const qint64 windows = elapsed.elapsed() / ConsoleGuard::kPaceWindowMs + 1;
    EXPECT_LE(flood.reconnects, windows * ConsoleGuard::kRefusalsPerWindow)
        << "in " << elapsed.elapsed() << " ms";
}

} // namespace

// Senders that drip their heads, or send nothing, and connect again as soon
// as they are cut off, from many addresses and several times as many as the
// console holds: a request that comes whole still gets in, each time.
TEST_F(ConsoleServerTest, SlowSendersThatReconnectCannotKeepARequestOut) {
    ASSERT_TRUE(guard());
    const struct {
        const char* name;
        int senders;
        int addresses;
        QByteArray opening;
    } cases[] = {
        {"twice the slots, dripping", 2 * ConsoleGuard::kMaxConnections, 8, "GET /"},
        {"four times the slots, dripping", 4 * ConsoleGuard::kMaxConnections, 16, "GET /"},
        {"eight times the slots, silent", 8 * ConsoleGuard::kMaxConnections, 32, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Flood flood(c.senders, floodAddresses(c.addresses), c.opening);
            staffGetsInThrough(flood);
        }
        EXPECT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 0; }, 15000));
    }
}

// Whole heads without the token are refused at once, and a refused connection
// leaves its place at once: a flood of them keeps no request out.
TEST_F(ConsoleServerTest, AFloodOfHeadsWithoutTheTokenCannotKeepARequestOut) {
    ASSERT_TRUE(guard());
    {
        Flood flood(4 * ConsoleGuard::kMaxConnections, floodAddresses(16),
                    "GET /?fuction=getLog HTTP/1.1\r\nHost: h\r\n\r\n");
        staffGetsInThrough(flood);
    }
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 0; }, 15000));
}

// A request that has arrived is read before anyone is closed to make room:
// whether it came before the console took it in, queued with others that send
// nothing, or after, when its grace ends with more connections open than the
// console holds. The oldest silent one makes room instead.
TEST_F(ConsoleServerTest, ARequestThatHasArrivedIsReadBeforeAnyoneIsClosedForRoom) {
    ManualTime time;
    ManualClock& clock = time.clock;
    ASSERT_TRUE(guard());
    for (const bool takenInFirst : {false, true}) {
        SCOPED_TRACE(takenInFirst ? "taken in before its head came" : "queued with the others");
        // Connected and sent without the event loop: the console sees nothing until all are queued.
        const auto connectNow = [](QTcpSocket& socket, const QHostAddress& from) {
            ASSERT_TRUE(socket.bind(from, 0));
            socket.connectToHost(QHostAddress::LocalHost, QWConsole::port());
            ASSERT_TRUE(socket.waitForConnected(15000));
        };
        const auto sendNow = [](QTcpSocket& socket) {
            socket.write(indexRequest());
            ASSERT_TRUE(socket.waitForBytesWritten(15000));
        };
        QTcpSocket staff;
        QByteArray answer;
        QObject::connect(&staff, &QTcpSocket::readyRead, [&] { answer += staff.readAll(); });
        connectNow(staff, QHostAddress::LocalHost);
        if (takenInFirst) {
            ASSERT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 1; }));
        } else {
            sendNow(staff);
        }
        std::vector<std::unique_ptr<QTcpSocket>> queued(ConsoleGuard::kMaxConnections);
        for (int i = 0; i < ConsoleGuard::kMaxConnections; ++i) {
            queued[size_t(i)] = std::make_unique<QTcpSocket>();
            connectNow(*queued[size_t(i)], QHostAddress(QStringLiteral("127.0.0.%1").arg(20 + i / 4)));
        }
        if (takenInFirst) {
            ASSERT_TRUE(testsupport::waitUntil(
                [] { return guard()->openConnections() == ConsoleGuard::kMaxConnections + 1; }));
            sendNow(staff);
            // Its grace ends before the console has read from it.
            clock.advance(ConsoleGuard::kGraceMs);
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.contains("</html>"); }, 15000));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(80).toStdString();
        if (takenInFirst) {
            // The oldest of the silent ones made room, and no other.
            QByteArray first;
            EXPECT_TRUE(testsupport::waitUntil([&] {
                first += queued.front()->readAll();
                return queued.front()->state() == QAbstractSocket::UnconnectedState;
            }));
            EXPECT_TRUE(first.startsWith("HTTP/1.1 503")) << first.left(80).toStdString();
            EXPECT_TRUE(testsupport::waitUntil(
                [] { return guard()->openConnections() == ConsoleGuard::kMaxConnections - 1; }));
            for (size_t i = 1; i < queued.size(); ++i) {
                EXPECT_EQ(queued[i]->state(), QAbstractSocket::ConnectedState) << i;
            }
        }
        queued.clear();
        EXPECT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 0; }));
    }
}

// One address that connects many times at once, and hangs up or holds on,
// spends nothing the others wait on: it is turned away as the console meets
// it, and a request from another address that came after all of it is
// answered at once.
TEST_F(ConsoleServerTest, OneAddressConnectingManyTimesAtOnceKeepsNoOneWaiting) {
    ASSERT_TRUE(guard());
    constexpr int kConnections = 600;
    for (const bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp ? "opened and closed at once" : "opened and left silent");
        // Connected without the event loop: the console meets all of them before the staff's.
        std::vector<std::unique_ptr<QTcpSocket>> flood(kConnections);
        for (auto& socket : flood) {
            socket = std::make_unique<QTcpSocket>();
            ASSERT_TRUE(socket->bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
            socket->connectToHost(QHostAddress::LocalHost, QWConsole::port());
            ASSERT_TRUE(socket->waitForConnected(15000));
            if (hangUp) {
                socket->abort();
            }
        }
        QElapsedTimer took;
        took.start();
        Client staff(QHostAddress::LocalHost);
        staff.socket.write(indexRequest());
        EXPECT_TRUE(testsupport::waitUntil([&] { return staff.answer.contains("</html>") || staff.closed(); },
                                           15000));
        EXPECT_TRUE(staff.answer.startsWith("HTTP/1.1 200")) << staff.answer.left(80).toStdString();
        EXPECT_LT(took.elapsed(), 2000);
        flood.clear();
        EXPECT_TRUE(testsupport::waitUntil([] { return guard()->openConnections() == 0; }, 15000));
    }
}

// The promise the limits keep: a staff request sent whole at once with the right token is answered 200
// within 2 s, whatever any number of connections from any number of addresses, the staff's own included,
// hold or do. Its own address (its machine, the others behind its NAT, or every host of its IPv6 LAN, which
// shares its /64) holding its whole share of silent connections does not turn it away: it makes room among
// them.
TEST_F(ConsoleServerTest, SilentConnectionsFromTheStaffsOwnAddressCannotKeepItsRequestOut) {
    ASSERT_TRUE(guard());
    QList<QHostAddress> own{QHostAddress::LocalHost};
    if (QTcpSocket probe; probe.bind(QHostAddress::LocalHostIPv6, 0)) {
        own << QHostAddress::LocalHostIPv6; // counted by its /64
    }
    for (const QHostAddress& from : own) {
        SCOPED_TRACE(from.toString().toStdString());
        std::vector<std::unique_ptr<Client>> silent;
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(attempt);
            // The address's whole share, each connection silent.
            std::erase_if(silent, [](const auto& c) { return c->closed(); });
            while (silent.size() < size_t(ConsoleGuard::kMaxPerAddress)) {
                silent.push_back(std::make_unique<Client>(from));
            }
            ASSERT_TRUE(testsupport::waitUntil(
                [] { return guard()->heldConnections() == ConsoleGuard::kMaxPerAddress; }));
            staffIsAnsweredInTime(from);
            // The oldest silent one made room.
            EXPECT_TRUE(testsupport::waitUntil([&] { return silent.front()->closed(); }));
            EXPECT_TRUE(silent.front()->answer.startsWith("HTTP/1.1 429"))
                << silent.front()->answer.left(80).toStdString();
        }
        silent.clear();
        EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000));
    }
}

// The promise to a client that writes a moment late: a request whose whole head with the token is written
// within moments of its connect, in one write or in two, is answered 200 within 2 s, though its own address
// (its machine, or every host of its IPv6 LAN, which shares its /64) holds its whole share with silent
// connections that connect again as soon as they are closed.
TEST_F(ConsoleServerTest, ARequestWrittenAMomentAfterItsConnectIsAnsweredWhateverItsOwnAddressHolds) {
    ASSERT_TRUE(guard());
    QList<QHostAddress> own{QHostAddress::LocalHost};
    if (QTcpSocket probe; probe.bind(QHostAddress::LocalHostIPv6, 0)) {
        own << QHostAddress::LocalHostIPv6; // counted by its /64
    }
    const struct {
        int afterMs;      // when the head, or its second part, is written
        bool inTwoWrites; // its first part at once
    } cases[] = {{2, false}, {10, false}, {50, false}, {2, true}, {10, true}, {50, true}};
    for (const QHostAddress& from : own) {
        Flood silent(ConsoleGuard::kMaxPerAddress, {from}, {});
        for (const auto& c : cases) {
            SCOPED_TRACE(from.toString().toStdString() + (c.inTwoWrites ? ", in two writes" : ", whole") +
                         " after " + std::to_string(c.afterMs) + " ms");
            // The address's whole share is held before the staff connects.
            ASSERT_TRUE(testsupport::waitUntil([] {
                return guard()->heldConnections() == ConsoleGuard::kMaxPerAddress;
            })) << guard()->heldConnections()
                << " held";
            QElapsedTimer took;
            took.start();
            Client staff(from);
            const QByteArray head = indexRequest();
            const qsizetype firstPart = c.inTwoWrites ? head.size() / 2 : 0;
            staff.socket.write(head.left(firstPart));
            testsupport::waitUntil([&] { return took.elapsed() >= c.afterMs; });
            staff.socket.write(head.mid(firstPart));
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return staff.answer.contains("</html>") || staff.closed(); }, 15000));
            const qint64 ms = took.elapsed();
            EXPECT_TRUE(staff.answer.startsWith("HTTP/1.1 200")) << staff.answer.left(80).toStdString();
            EXPECT_LE(ms, 2000) << "answered after " << ms << " ms";
        }
    }
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000))
        << guard()->heldConnections() << " held";
}

// A connection in its grace keeps its place, so that a request written late is answered though its own
// address (its machine, or every host of its IPv6 LAN, which shares its /64) holds up to twice its share of
// silent connections that connect again as soon as they are closed: their reconnects find the address at its
// most and are refused, not the staff's connection closed.
TEST_F(ConsoleServerTest, ARequestWrittenLateKeepsItsPlaceBesideItsOwnAddresssRenewedConnections) {
    ASSERT_TRUE(guard());
    QList<QHostAddress> own{QHostAddress::LocalHost};
    if (QTcpSocket probe; probe.bind(QHostAddress::LocalHostIPv6, 0)) {
        own << QHostAddress::LocalHostIPv6; // counted by its /64
    }
    for (const QHostAddress& from : own) {
        for (const int held : {ConsoleGuard::kMaxPerAddress, ConsoleGuard::kMostPerAddress - 1,
                               ConsoleGuard::kMostPerAddress}) {
            Flood silent(held, {from}, {});
            for (const int afterMs : {50, 300}) {
                SCOPED_TRACE(from.toString().toStdString() + ", " + std::to_string(held) + " held, written " +
                             std::to_string(afterMs) + " ms late");
                // All held, those beyond the share closed once as their grace ended and come again.
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] {
                        return silent.reconnects >= held - ConsoleGuard::kMaxPerAddress &&
                               guard()->heldConnections() == held;
                    },
                    15000))
                    << guard()->heldConnections() << " held, " << silent.reconnects << " reconnects";
                staffIsAnsweredInTime(from, 2000, afterMs);
            }
        }
    }
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000))
        << guard()->heldConnections() << " held";
}

// At a desktop session's limit of open files the console holds 256 connections. Silent ones that connect
// again as soon as they are closed fill it from other /24s of the loopback (each /24 a subnet, as on a
// network): four from each of 65 addresses, one address more than it holds; one from each of 257
// addresses, one more than it has places; and the same beside idle connections from the staff's own
// address, renewed as they are closed: one beside 300 addresses, four beside 65 addresses holding four
// each. A request written 300 ms after its connect keeps its place and is answered within 2 s, before and
// after their graces end: its subnet holds less than its share.
TEST_F(ConsoleServerTest, ARequestWrittenLateKeepsItsPlaceWhileManyAddressesOverfillTheBudget) {
    ASSERT_TRUE(guard());
    constexpr int kBudget = int(kDesktopFileLimit / 4);
    const struct {
        int ownIdle; // silent connections from the staff's own address
        int addresses;
        int each;
    } cases[] = {
        {0, kBudget / ConsoleGuard::kMaxPerAddress + 1, ConsoleGuard::kMaxPerAddress},
        {0, kBudget + 1, 1},
        {1, 300, 1},
        {ConsoleGuard::kMaxPerAddress, kBudget / ConsoleGuard::kMaxPerAddress + 1,
         ConsoleGuard::kMaxPerAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ownIdle) + " idle from its own address, " + std::to_string(c.each) +
                     " from each of " + std::to_string(c.addresses) + " addresses");
        {
            const LoweredFileLimit limit(kDesktopFileLimit);
            ASSERT_TRUE(limit.lowered);
            Flood own(c.ownIdle, {QHostAddress::LocalHost}, {});
            FloodProcess flood("127.0.5.0", c.addresses, c.addresses * c.each, true); // 127.0.5.0 and on
            EXPECT_EQ(flood.connected(), c.addresses * c.each);
            ASSERT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == kBudget; }, 15000))
                << guard()->heldConnections() << " held";
            QElapsedTimer since;
            since.start();
            for (int attempt = 0; attempt < 3 || since.elapsed() < 2 * ConsoleGuard::kGraceMs; ++attempt) {
                SCOPED_TRACE(attempt);
                staffIsAnsweredInTime(QHostAddress::LocalHost, 2000, 300);
            }
        }
        EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000))
            << guard()->heldConnections() << " held";
    }
}

// Refused connections that connect again at once come back at the pace, whether their address holds its
// most (sixteen from one) or the console its budget (one from each of 300 addresses at a desktop session's
// limit of open files): the console takes no more of them than its pace and the graces of those it holds
// let through, the main thread stays quiet, and the staff is answered meanwhile.
TEST_F(ConsoleServerTest, RefusedConnectionsThatConnectAgainAtOnceComeBackAtThePace) {
    ASSERT_TRUE(guard());
    const struct {
        const char* name;
        const char* firstAddress;
        int addresses;
        int connections;
        int held; // what the console holds of them at most
        bool atTheBudget;
    } cases[] = {
        {"sixteen from one address", "127.0.0.2", 1, 16, ConsoleGuard::kMostPerAddress + 1, false},
        {"one from each of 300 addresses", "127.0.5.0", 300, 300, int(kDesktopFileLimit / 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::optional<LoweredFileLimit> limit;
            if (c.atTheBudget) {
                limit.emplace(kDesktopFileLimit);
                ASSERT_TRUE(limit->lowered);
            }
            FloodProcess flood(c.firstAddress, c.addresses, c.connections, true);
            EXPECT_EQ(flood.connected(), c.connections);
            QElapsedTimer took;
            took.start();
            const quint64 before = guard()->acceptedConnections();
            const double cpu = mainThreadCpuWhileIdle(2000);
            const qint64 ms = took.elapsed();
            const quint64 taken = guard()->acceptedConnections() - before;
            // Refused at the pace, or a pass's worth at once between pauses, and those it held renewed as
            // their graces end.
            const qint64 most = (ms / ConsoleGuard::kPaceWindowMs + 1) * ConsoleGuard::kRefusalsPerWindow +
                                (ms / ConsoleGuard::kRefusalPauseMs + 1) * ConsoleGuard::kAcceptsPerPass +
                                c.held * (ms / ConsoleGuard::kGraceMs + 1);
            EXPECT_LE(qint64(taken), most) << "in " << ms << " ms";
            // A quarter of a core at most, where taking and closing each as it comes keeps it busy.
            EXPECT_LT(cpu, 0.5) << "the main thread spent " << cpu << " s of CPU in 2 s";
            staffIsAnsweredInTime(QHostAddress::LocalHost, 2000, 300);
        }
        EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000))
            << guard()->heldConnections() << " held";
    }
}

// Only requests handed on to the server are never closed for room: an address whose every connection is
// one (each waiting for the body its head announced) has its newcomer refused instead.
TEST_F(ConsoleServerTest, RequestsHandedOnAreNotClosedToMakeRoom) {
    ASSERT_TRUE(guard());
    const QHostAddress from(QStringLiteral("127.0.0.3"));
    const QByteArray head =
        "POST /?token=" + QWConsole::token().toUtf8() + " HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\n";
    // Connected and sent without the event loop: the console meets each with its whole head.
    struct Posting {
        QTcpSocket socket;
        QByteArray answer;
    };
    std::vector<std::unique_ptr<Posting>> posting;
    for (int i = 0; i < ConsoleGuard::kMaxPerAddress; ++i) {
        auto client = std::make_unique<Posting>();
        Posting* raw = client.get();
        QObject::connect(&raw->socket, &QTcpSocket::readyRead,
                         [raw] { raw->answer += raw->socket.readAll(); });
        ASSERT_TRUE(raw->socket.bind(from, 0));
        raw->socket.connectToHost(QHostAddress::LocalHost, QWConsole::port());
        ASSERT_TRUE(raw->socket.waitForConnected(15000));
        raw->socket.write(head); // its body comes later
        ASSERT_TRUE(raw->socket.waitForBytesWritten(15000));
        posting.push_back(std::move(client));
    }
    ASSERT_TRUE(
        testsupport::waitUntil([] { return guard()->openConnections() == ConsoleGuard::kMaxPerAddress; }));
    Client newcomer(from);
    newcomer.socket.write(indexRequest());
    EXPECT_TRUE(testsupport::waitUntil([&] { return newcomer.closed(); }, 15000));
    EXPECT_TRUE(newcomer.answer.startsWith("HTTP/1.1 429")) << newcomer.answer.left(80).toStdString();
    // Each of them is answered once its body has come (the server takes GET and HEAD only).
    for (const auto& client : posting) {
        EXPECT_EQ(client->socket.state(), QAbstractSocket::ConnectedState);
        client->socket.write("body");
    }
    for (const auto& client : posting) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return client->answer.contains("\r\n\r\n"); }, 15000));
        EXPECT_TRUE(client->answer.startsWith("HTTP/1.1 405")) << client->answer.left(80).toStdString();
    }
}

// Four silent connections from each of 256 addresses (as many machines, or one IPv6 /56, may hold), all
// met by the console before the staff connects: the staff's request does not wait behind them.
TEST_F(ConsoleServerTest, SilentConnectionsFromManyAddressesCannotKeepTheStaffWaiting) {
    ManualTime time; // nobody's grace or head deadline ends: every silent connection stays
    ASSERT_TRUE(guard());
    constexpr int kAddresses = 256;
    constexpr int kConnections = kAddresses * ConsoleGuard::kMaxPerAddress;
    // Both ends of each in this process, and the console holds a quarter of what the process may open.
    if (!roomForDescriptors(4 * kConnections + 256)) {
        GTEST_SKIP() << "this process may not hold " << 4 * kConnections << " descriptors";
    }
    Descriptors silent;
    for (int i = 0; i < kConnections; ++i) {
        // In batches the console meets before the next, so that the system's queue never overflows.
        if (i % 128 == 0) {
            ASSERT_TRUE(testsupport::waitUntil([i] { return guard()->heldConnections() == i; }, 15000))
                << guard()->heldConnections() << " of " << i;
        }
        const int fd = connectFrom(0x7f000100 + quint32(i % kAddresses)); // 127.0.1.0 and on
        ASSERT_GE(fd, 0) << i;
        silent.fds.push_back(fd);
    }
    ASSERT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == kConnections; }, 15000));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        staffIsAnsweredInTime(QHostAddress::LocalHost);
    }
    silent.closeAll();
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000))
        << guard()->heldConnections() << " held";
}

namespace {

// Clients on a thread of their own that connect from loopback addresses
// (127.0.2.0 and on, `each` attempts at a time from each) and hang up as
// soon as they are connected, over and over. The thread is a std::thread,
// joined, so that ThreadSanitizer sees its end.
class HangUps {
public:
    HangUps(quint16 port, int addresses, int each)
        : thread_([this, port, addresses, each] { run(port, addresses, each); }) {}
    ~HangUps() { stop(); }
    HangUps(const HangUps&) = delete;
    HangUps& operator=(const HangUps&) = delete;

    // Stops dialling, closes every client on its thread, and waits for the thread's end.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::atomic<qint64> connects{0};

private:
    void run(quint16 port, int addresses, int each) {
        QEventLoop loop;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        const auto dial = [this, port](QTcpSocket* socket, const QHostAddress& from) {
            if (stopping_ || socket->state() != QAbstractSocket::UnconnectedState) {
                return;
            }
            ++connects;
            socket->bind(from, 0);
            socket->connectToHost(QHostAddress::LocalHost, port);
        };
        for (int i = 0; i < addresses * each; ++i) {
            auto* socket = sockets.emplace_back(std::make_unique<QTcpSocket>()).get();
            const QHostAddress from(0x7f000200 + quint32(i % addresses));
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket] { socket->abort(); });
            QObject::connect(socket, &QAbstractSocket::stateChanged, socket,
                             [socket, from, dial](QAbstractSocket::SocketState state) {
                                 if (state == QAbstractSocket::UnconnectedState) {
                                     QTimer::singleShot(0, socket,
                                                        [socket, from, dial] { dial(socket, from); });
                                 }
                             });
            dial(socket, from);
        }
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (stopping_) {
                loop.quit();
            }
        });
        watch.start(10);
        loop.exec();
        for (const auto& socket : sockets) {
            socket->disconnect();
            socket->abort();
        }
    }

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

// 128 addresses that connect and hang up, four attempts at a time from each, as fast as they can, while the
// staff asks: none of them keeps the staff's request waiting.
TEST_F(ConsoleServerTest, ConnectionsThatHangUpCannotKeepTheStaffWaiting) {
    ASSERT_TRUE(guard());
    constexpr int kAddresses = 128;
    constexpr int kEach = 4;
    {
        HangUps flood(QWConsole::port(), kAddresses, kEach);
        // Every client has connected and hung up a few times.
        ASSERT_TRUE(testsupport::waitUntil([&] { return flood.connects >= 4 * kAddresses * kEach; }, 30000))
            << flood.connects << " connects";
        const qint64 connects = flood.connects;
        for (int attempt = 0; attempt < 5; ++attempt) {
            SCOPED_TRACE(attempt);
            staffIsAnsweredInTime(QHostAddress::LocalHost);
        }
        // It goes on, in rounds: what the console has not yet taken from the system's queue when the queue
        // is full makes the clients send their connect again a second later.
        EXPECT_TRUE(testsupport::waitUntil([&] { return flood.connects > connects; }))
            << "the flood stopped while the staff asked";
        flood.stop();
    }
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000))
        << guard()->heldConnections() << " held";
}

// At a desktop session's usual limit of open files, connections from many addresses that fill the console
// leave the app what it needs: a file still opens, a socket still connects, the main thread stays quiet and
// the staff is answered. The connections come from a process of their own, so that they take nothing from
// this one.
TEST_F(ConsoleServerTest, ConnectionsThatFillTheConsoleLeaveTheAppItsDescriptors) {
    ManualTime time; // nobody's grace or head deadline ends: every connection the console keeps stays
    ASSERT_TRUE(guard());
    QTcpServer elsewhere; // a server the app talks to
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost, 0));
    const LoweredFileLimit limit(kDesktopFileLimit);
    ASSERT_TRUE(limit.lowered);
    // The staff asks before, during and after: a request handed on changes nothing of what follows.
    staffIsAnsweredInTime(QHostAddress::LocalHost);
    constexpr int kAddresses = 512;
    constexpr int kConnections = kAddresses * ConsoleGuard::kMaxPerAddress;
    FloodProcess flood("127.0.3.0", kAddresses, kConnections); // 127.0.3.0 and on
    EXPECT_EQ(flood.connected(), kConnections);
    // Met after all of them, as it came after all of them: it waits for the console to meet them first.
    staffIsAnsweredInTime(QHostAddress::LocalHost, 15000);
    EXPECT_LE(guard()->heldConnections(), int(kDesktopFileLimit / 4));

    QFile file(folder().filePath(QStringLiteral("opened-during-the-flood")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    file.close();
    file.remove();
    QTcpSocket out;
    out.connectToHost(QHostAddress::LocalHost, elsewhere.serverPort());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return out.state() == QAbstractSocket::ConnectedState && elsewhere.hasPendingConnections();
    })) << out.errorString().toStdString();
    delete elsewhere.nextPendingConnection();
    out.abort();

    const double cpu = mainThreadCpuWhileIdle(2000);
    EXPECT_LT(cpu, 0.2) << "the main thread spent " << cpu << " s of CPU in 2 s";
    staffIsAnsweredInTime(QHostAddress::LocalHost);
}

// Started, the console lets the process open as many files as the system allows it, not only a desktop
// session's usual limit: what the console holds comes beside what the rest of the app opens.
TEST_F(ConsoleServerTest, StartingLetsTheProcessOpenAsManyFilesAsTheSystemAllows) {
    const LoweredFileLimit limit(kDesktopFileLimit);
    ASSERT_TRUE(limit.lowered);
    QWConsole::initializeLog();
    ASSERT_NE(QWConsole::port(), 0);
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    EXPECT_EQ(files.rlim_cur, files.rlim_max);
}

// With no descriptor left to the process (the app's own doing), connections that come wait: the console
// pauses for a moment rather than spinning on the main thread, and answers again once descriptors are free.
TEST_F(ConsoleServerTest, WithNoDescriptorLeftTheConsolePausesRatherThanSpins) {
    ASSERT_TRUE(guard());
    // Answered before, the idle loop run once, and nothing left queued: while no descriptor is left, the
    // sanitizers cannot check a call they have not met before (they look at memory through a pipe of their
    // own).
    staffIsAnsweredInTime(QHostAddress::LocalHost);
    mainThreadCpuWhileIdle(10);
    ASSERT_TRUE(testsupport::drainQueues());
    const LoweredFileLimit limit(kDesktopFileLimit);
    ASSERT_TRUE(limit.lowered);
    Descriptors coming; // made while there is room, connected once there is none
    for (int i = 0; i < 8; ++i) {
        coming.fds.push_back(socketFrom(0x7f000004)); // 127.0.0.4
        ASSERT_GE(coming.fds.back(), 0);
    }
    Descriptors taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        taken.fds.push_back(fd);
    }
    ASSERT_EQ(errno, EMFILE);
    for (const int fd : coming.fds) {
        ASSERT_TRUE(connectToConsole(fd));
    }
    const double cpu = mainThreadCpuWhileIdle(2000);
    taken.closeAll();
    EXPECT_LT(cpu, 0.2) << "the main thread spent " << cpu << " s of CPU in 2 s";
    staffIsAnsweredInTime(QHostAddress::LocalHost);
    coming.closeAll();
    EXPECT_TRUE(testsupport::waitUntil([] { return guard()->heldConnections() == 0; }, 15000))
        << guard()->heldConnections() << " held";
}

// A peer is counted by its machine (an IPv6 /64, an IPv4 address), its subnet (an IPv6 /56, an IPv4 /24) and
// its site (an IPv6 /48, an IPv4 /24, the whole loopback): two addresses share the widest levels up to the
// number given.
TEST(ConsoleGuardTest, AddressesAreCountedByMachineSubnetAndSite) {
    const struct {
        const char* a;
        const char* b;
        int shared; // levels, widest first
    } cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:1234:5678:9abc", 3},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", 2},
        {"2001:db8:1:200::1", "2001:db8:1:300::1", 1},
        {"2001:db8:1::1", "2001:db8:2::1", 0},
        {"::ffff:127.0.0.1", "127.0.0.1", 3},
        {"127.0.0.1", "127.0.0.2", 2},
        {"127.0.0.1", "127.0.5.1", 1},
        {"127.0.0.1", "127.255.0.1", 1},
        {"127.0.0.1", "::1", 1},
        {"192.0.2.1", "192.0.2.200", 2},
        {"192.0.2.1", "192.0.3.1", 0},
        {"192.0.2.1", "127.0.0.1", 0},
        {"::1", "2001:db8::1", 0},
    };
    for (const auto& c : cases) {
        const ConsoleGuard::Groups a = ConsoleGuard::groupsOf(QHostAddress(QString::fromLatin1(c.a)));
        const ConsoleGuard::Groups b = ConsoleGuard::groupsOf(QHostAddress(QString::fromLatin1(c.b)));
        for (int level = 0; level < ConsoleGuard::kLevels; ++level) {
            EXPECT_EQ(a[size_t(level)] == b[size_t(level)], level < c.shared)
                << c.a << " " << c.b << " at level " << level;
        }
    }
}

TEST_F(ConsoleServerTest, LogPageDefaultsAndLimits) {
    for (int i = 0; i < 600; ++i) {
        addLog(0, QStringLiteral("row %1").arg(i), i);
    }
    struct LimitCase {
        QString query;
        int rows;
        QString field;
    };
    const QList<LimitCase> cases{
        {QString(), 200, QStringLiteral("200")},
        {QStringLiteral("&limit=3"), 3, QStringLiteral("3")},
        {QStringLiteral("&limit="), 500, QStringLiteral("0")},
        {QStringLiteral("&limit=abc"), 600, QStringLiteral("0")},
        {QStringLiteral("&limit=-4"), 600, QStringLiteral("-4")},
        {QStringLiteral("&limit=7x"), 7, QStringLiteral("7")},
    };
    for (const LimitCase& c : cases) {
        const Reply reply = get(QStringLiteral("/dynamic_debug?fuction=getLog") + c.query);
        EXPECT_EQ(rowCount(reply.body), c.rows) << c.query.toStdString();
        EXPECT_EQ(fieldValue(reply.body, QStringLiteral("limit")), c.field) << c.query.toStdString();
    }
    const Reply defaults = get(QStringLiteral("/dynamic_debug?fuction=getLog"));
    EXPECT_EQ(selectedLevel(defaults.body), QStringLiteral("all"));
    EXPECT_EQ(fieldValue(defaults.body, QStringLiteral("search")), QString());
    // Newest first.
    EXPECT_LT(defaults.body.indexOf("row 599"), defaults.body.indexOf("row 598"));
    EXPECT_FALSE(defaults.body.contains("row 399<"));
}

TEST_F(ConsoleServerTest, LevelAndSearchMatchTheTypedTextLiterallyAndShowItEscaped) {
    const QStringList hostile{QStringLiteral("it's"),
                              QStringLiteral("100%"),
                              QStringLiteral("a_b"),
                              QStringLiteral("c:\\tmp"),
                              QStringLiteral("<script>x</script>"),
                              QStringLiteral("\" OR 1=1 --")};
    int second = 0;
    for (const QString& text : hostile) {
        addLog(0, QStringLiteral("trace ") + text, ++second);
        addLog(2, QStringLiteral("error ") + text, ++second);
    }
    addLog(2, QStringLiteral("error 100 percent aXb"), ++second);
    struct Case {
        QString level;
        QString selected;
        int rowsPerText;
    };
    for (const Case& c : {Case{QStringLiteral("all"), QStringLiteral("all"), 2},
                          Case{QStringLiteral("error"), QStringLiteral("error"), 1},
                          Case{QStringLiteral("trace"), QStringLiteral("trace"), 1},
                          Case{QStringLiteral("TRACE"), QStringLiteral("all"), 2}}) {
        for (const QString& text : hostile) {
            const QString query = QStringLiteral("/dynamic_debug?fuction=getLog&level=%1&search=%2")
                                      .arg(c.level, QString::fromLatin1(QUrl::toPercentEncoding(text)));
            const Reply reply = get(query);
            ASSERT_EQ(reply.status, 200) << query.toStdString();
            const QString page = QString::fromUtf8(reply.body);
            EXPECT_EQ(rowCount(reply.body), c.rowsPerText)
                << c.level.toStdString() << " " << text.toStdString();
            EXPECT_EQ(selectedLevel(reply.body), c.selected);
            EXPECT_EQ(fieldValue(reply.body, QStringLiteral("search")), text.toHtmlEscaped());
            EXPECT_FALSE(page.contains(QStringLiteral("<script>"))) << "the text reached the page unescaped";
        }
    }
}

TEST_F(ConsoleServerTest, RowsAreColouredByLevelAndStartUpText) {
    addLog(0, QStringLiteral("Morvek 系统启动"), 1);
    addLog(2, QStringLiteral("系统启动 again"), 2);
    addLog(1, QStringLiteral("warned"), 3);
    addLog(0, QStringLiteral("plain"), 4);
    const QString page = QString::fromUtf8(get(QStringLiteral("/dynamic_debug?fuction=getLog")).body);
    EXPECT_TRUE(
        page.contains(QStringLiteral("<div style=\"color:Green;font-size:20px;\">Morvek 系统启动</div>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<div style=\"color:Red;font-size:20px;\">系统启动 again</div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div style=\"color:DarkRed;font-size:20px;\">warned</div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div>plain</div>")));
}

TEST_F(ConsoleServerTest, AChineseTwoWordSearchMatchesAndClearLogEmptiesTheStore) {
    addLog(0, QStringLiteral("客服 上线 成功"), 1);
    addLog(0, QStringLiteral("客服下线"), 2);
    const QString words = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("客服 上线")))
                              .replace(QStringLiteral("%20"), QStringLiteral("+"));
    const Reply found = get(QStringLiteral("/dynamic_debug?fuction=getLog&search=") + words);
    EXPECT_EQ(rowCount(found.body), 1);
    EXPECT_TRUE(QString::fromUtf8(found.body).contains(QStringLiteral("客服 上线 成功")));

    const Reply cleared = get(QStringLiteral("/dynamic_debug?fuction=clearLog"));
    EXPECT_EQ(cleared.status, 200);
    EXPECT_EQ(rowCount(cleared.body), 0);
    EXPECT_EQ(QWCDDBManager::sharedInstance().getCountWithPredicate({}), 0);
}

TEST_F(ConsoleServerTest, ScreenshotHasTheWindowSizeAndIsServedAgain) {
    const Reply shot = get(QStringLiteral("/dynamic_debug?fuction=captureScreen"));
    ASSERT_EQ(shot.status, 200);
    const QImage image = QImage::fromData(shot.body, "PNG");
    EXPECT_EQ(image.size(), QSize(375, 667));
    const Reply again = get(QStringLiteral("/screen.png"));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, shot.body);

    // Nothing else is served: not the store, not a path out of the folder.
    const QByteArray token = QWConsole::token().toLatin1();
    EXPECT_EQ(get(QStringLiteral("/Documents/1111_log.s")).status, 404);
    EXPECT_TRUE(
        rawRequest("GET /../Documents/1111_log.s?token=" + token + " HTTP/1.1").startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(
        rawRequest("GET /..%2F..%2Fetc%2Fpasswd?token=" + token + " HTTP/1.1").startsWith("HTTP/1.1 404"));
}

// The screenshot shows the agent's chats: it and the folders it lies in are the
// owner's alone, also where an earlier run left them open to others.
TEST_F(ConsoleServerTest, TheScreenshotAndItsFoldersAreForTheOwnerOnly) {
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & kModeBits; };
    const QString library = folder().filePath(QStringLiteral("Library"));
    const QString tmp = library + QStringLiteral("/tmp");
    const QString shot = tmp + QStringLiteral("/screen.png");
    ASSERT_TRUE(QDir().mkpath(tmp));
    {
        QFile old(shot);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    const QFile::Permissions open =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(shot, open));
    for (const QString& path : {library, tmp}) {
        ASSERT_TRUE(QFile::setPermissions(path, open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    }

    ASSERT_EQ(get(QStringLiteral("/dynamic_debug?fuction=captureScreen")).status, 200);
    EXPECT_EQ(mode(library), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(mode(tmp), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(mode(shot), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(QImage(shot).isNull());

    // Made afresh, they are the owner's from the start.
    ASSERT_TRUE(QDir(library).removeRecursively());
    ASSERT_EQ(get(QStringLiteral("/dynamic_debug?fuction=captureScreen")).status, 200);
    EXPECT_EQ(mode(library), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(mode(tmp), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(mode(shot), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(ConsoleServerTest, HeadIsAnsweredLikeGetWithoutBodyAndOtherMethodsAre405) {
    addLog(0, QStringLiteral("one"), 1);
    const Reply got = get(QStringLiteral("/dynamic_debug?fuction=getLog"));
    const Reply head = request("HEAD", QStringLiteral("/dynamic_debug?fuction=getLog"));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    QByteArray length;
    for (const auto& [name, value] : head.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            length = value;
        }
    }
    EXPECT_EQ(length, QByteArray::number(got.body.size()));
    EXPECT_EQ(request("POST", QStringLiteral("/dynamic_debug?fuction=clearLog")).status, 405);
    EXPECT_EQ(request("DELETE", QStringLiteral("/")).status, 405);
    EXPECT_EQ(QWCDDBManager::sharedInstance().getCountWithPredicate({}), 1);
}

TEST_F(ConsoleServerTest, InspectorTogglesTheOverlay) {
    EXPECT_TRUE(
        QString::fromUtf8(get(QStringLiteral("/dynamic_debug?fuction=inspector")).body).contains(kIndexMark));
    EXPECT_NE(InspectorOverlay::of(shell_->window()), nullptr);
    get(QStringLiteral("/dynamic_debug?fuction=inspector"));
    EXPECT_EQ(InspectorOverlay::of(shell_->window()), nullptr);
}

TEST_F(ConsoleServerTest, SubmitServerStoresTheRecordAnswersWholeThenQuits) {
    int quits = 0;
    QWConsole::setQuitHandler([&] { ++quits; });
    struct Case {
        QString query;
        bool localServer;
        QString serverip;
        QString message;
    };
    const QList<Case> cases{
        {QStringLiteral("localServer=on&serverip=10.1.2.3%3A5222"), true, QStringLiteral("10.1.2.3:5222"),
         QStringLiteral("配置连接测试服务器成功,重启程序,ip为:10.1.2.3:5222")},
        // Unchecked: the production server, the typed address kept out and the old one kept.
        {QStringLiteral("serverip=10.9.9.9"), false, QStringLiteral("10.1.2.3:5222"),
         QStringLiteral("配置连接线上服务器成功,重启程序")},
        {QStringLiteral("localServer=on&serverip="), false, QStringLiteral("10.1.2.3:5222"),
         QStringLiteral("配置连接线上服务器成功,重启程序")},
    };
    for (const Case& c : cases) {
        const int before = quits;
        const Reply reply = get(QStringLiteral("/dynamic_debug?fuction=submitServer&") + c.query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body.endsWith("</html>")) << "the answer arrived whole";
        EXPECT_TRUE(QString::fromUtf8(reply.body).contains(c.message)) << c.query.toStdString();
        const std::optional<ServerConfig> stored =
            QWCDDBManager::sharedInstance().getSingleDataWithPredicate();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->localServer, c.localServer) << c.query.toStdString();
        EXPECT_EQ(stored->serverip, c.serverip) << c.query.toStdString();
        EXPECT_TRUE(testsupport::waitUntil([&] { return quits == before + 1; }))
            << "quits once the answer is sent";
    }
    // The configuration form shows what is stored.
    const QString form = QString::fromUtf8(get(QStringLiteral("/dynamic_debug?fuction=serverConfig")).body);
    EXPECT_TRUE(form.contains(QStringLiteral("name=\"serverip\" type=\"text\" value=\"10.1.2.3:5222\"")));
    EXPECT_FALSE(form.contains(QStringLiteral("checked=\"checked\"")));
}

TEST_F(ConsoleServerTest, ABadAddressIsRefusedWithTheFormShownAgain) {
    int quits = 0;
    QWConsole::setQuitHandler([&] { ++quits; });
    ASSERT_TRUE(QWCDDBManager::sharedInstance().saveToDB({false, QStringLiteral("old:1")}));
    for (const QString& bad : {QStringLiteral("http://x/"), QStringLiteral("a b"),
                               QStringLiteral("host:99999"), QStringLiteral("\"><script>")}) {
        const Reply reply =
            get(QStringLiteral("/dynamic_debug?fuction=submitServer&localServer=on&serverip=") +
                QString::fromLatin1(QUrl::toPercentEncoding(bad)));
        const QString page = QString::fromUtf8(reply.body);
        EXPECT_TRUE(page.contains(QStringLiteral("服务器地址无效"))) << bad.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("value=\"submitServer\"")));
        EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    }
    EXPECT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(QWCDDBManager::sharedInstance().getSingleDataWithPredicate()->serverip,
              QStringLiteral("old:1"));
}

TEST_F(ConsoleServerTest, WithTheSettingOffNothingListens) {
    QWConsole::stop();
    UserDefaults::standardUserDefaults().setBool(QLatin1String(QWConsole::kLogSettingKey), false);
    QWConsole::initializeLog();
    EXPECT_EQ(QWConsole::server(), nullptr);
    EXPECT_EQ(QWConsole::port(), 0);
    EXPECT_FALSE(QWConsole::isNeedLog());
}

TEST(ConsoleQueryTest, ParsingAndNumbers) {
    const auto parsed = MyHTTPConnection::parseQuery(QStringLiteral("a=1&b&c=x=y&a=2&s=%E5%AE%A2+%25"));
    EXPECT_EQ(parsed.value(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_FALSE(parsed.contains(QStringLiteral("b")));
    EXPECT_EQ(parsed.value(QStringLiteral("c")), QStringLiteral("x"));
    EXPECT_EQ(parsed.value(QStringLiteral("s")), QStringLiteral("客 %"));
    const QList<QPair<QString, int>> numbers{
        {"200", 200},  {"", 0},    {"abc", 0},
        {"12abc", 12}, {"-3", -3}, {"99999999999999", std::numeric_limits<int>::max()}};
    for (const auto& [text, value] : numbers) {
        EXPECT_EQ(MyHTTPConnection::leadingInteger(text), value) << text.toStdString();
    }
    for (const QString& good :
         {QStringLiteral("10.0.0.1"), QStringLiteral("chat.example.com:443"), QStringLiteral("h:1")}) {
        EXPECT_TRUE(MyHTTPConnection::isServerAddress(good)) << good.toStdString();
    }
    for (const QString& bad :
         {QStringLiteral("h:0"), QStringLiteral("-h"), QStringLiteral("h/x"), QString()}) {
        EXPECT_FALSE(MyHTTPConnection::isServerAddress(bad)) << bad.toStdString();
    }
}

TEST_F(ConsoleServerTest, PagesAreWellFormedAndSavedForAReviewer) {
    addLog(0, QStringLiteral("Morvek 系统启动"), 1);
    addLog(1, QStringLiteral("slow answer <b>"), 2);
    addLog(2, QStringLiteral("upload failed"), 3);
    const QList<QPair<QString, QString>> pages{
        {QStringLiteral("console_index.html"), QStringLiteral("/")},
        {QStringLiteral("console_log.html"), QStringLiteral("/dynamic_debug?fuction=getLog")},
        {QStringLiteral("console_config.html"), QStringLiteral("/dynamic_debug?fuction=serverConfig")}};
    for (const auto& [file, path] : pages) {
        const Reply reply = get(path);
        ASSERT_EQ(reply.status, 200);
        // Every page is well-formed XML, whatever the records hold.
        QXmlStreamReader xml(reply.body);
        while (!xml.atEnd()) {
            xml.readNext();
        }
        EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString();
        QFile out(testsupport::artifactDir() + u'/' + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reply.body);
    }
}
