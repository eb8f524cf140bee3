#include "ConsoleFixture.h"

#include "Log/ConsoleGuard.h"
#include "Log/InspectorOverlay.h"
#include "Log/MyHTTPConnection.h"
#include "Log/QWCDDBManager.h"
#include "Log/QWConsole.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"

#include "testmain/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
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

// A client socket connected to the console from the given loopback address,
// keeping what it is answered.
class Client {
public:
    explicit Client(const QHostAddress& from) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
        EXPECT_TRUE(socket.bind(from, 0));
        socket.connectToHost(QHostAddress::LocalHost, QWConsole::port());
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

// Connections from one address that hold their slots fill only their own share:
// that address is turned away, another machine still gets the console's pages.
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

    EXPECT_EQ(guard()->openConnections(), ConsoleGuard::kMaxPerAddress);

    Client same(QHostAddress::LocalHost);
    same.socket.write(indexRequest());
    EXPECT_TRUE(testsupport::waitUntil([&] { return same.closed(); }, 15000));
    EXPECT_TRUE(same.answer.startsWith("HTTP/1.1 429")) << same.answer.left(80).toStdString();

    Client other(QHostAddress(QStringLiteral("127.0.0.2")));
    other.socket.write(indexRequest());
    EXPECT_TRUE(testsupport::waitUntil([&] { return other.answer.contains("</html>"); }, 15000));
    EXPECT_TRUE(other.answer.startsWith("HTTP/1.1 200")) << other.answer.left(80).toStdString();
    EXPECT_TRUE(other.answer.contains(kIndexMark.toUtf8()));
}

namespace {

// Clients that connect from loopback addresses of their own (127.0.0.10 and
// on, an even share from each), send their opening bytes once connected and
// connect again as soon as they are cut off.
class Flood {
public:
    Flood(int senders, int addresses, QByteArray opening) : opening_(std::move(opening)) {
        for (int i = 0; i < senders; ++i) {
            auto sender = std::make_unique<Sender>();
            sender->from = QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i % addresses));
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
        sender.socket.connectToHost(QHostAddress::LocalHost, QWConsole::port());
    }

    QByteArray opening_;
    bool stopped_ = false;
    std::vector<std::unique_ptr<Sender>> senders_;
};

// Requests with the token, one after the other from an address of their own,
// while the flood goes on: each is answered, none cut off. The clients connect
// again only as fast as the console takes connections in.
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
    EXPECT_LE(flood.reconnects, windows * ConsoleGuard::kAcceptsPerWindow)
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
            Flood flood(c.senders, c.addresses, c.opening);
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
        Flood flood(4 * ConsoleGuard::kMaxConnections, 16,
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

// One machine is counted as one however many addresses of its /64 it takes.
TEST(ConsoleGuardTest, AddressesAreCountedByMachine) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:1234:5678:9abc", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"::ffff:127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConsoleGuard::addressGroup(QHostAddress(QString::fromLatin1(c.a))) ==
                      ConsoleGuard::addressGroup(QHostAddress(QString::fromLatin1(c.b))),
                  c.same)
            << c.a << " " << c.b;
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
