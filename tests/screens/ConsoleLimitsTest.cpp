// The diagnostics console listens on every interface while the agent works:
// what arrives there, however much and however many, leaves the session with
// the message server and the store alone.
#include "ScreenFixture.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "Log/ConsoleGuard.h"
#include "Log/MyHTTPConnection.h"
#include "Log/QWConsole.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"

#include <QFile>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Resident memory of this process, in bytes.
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return 0;
}

class ConsoleLimitsTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(QLatin1String(QWConsole::kLogSettingKey), true);
        defaults.setInteger(QLatin1String(QWConsole::kPortSettingKey), 0);
        QWConsole::initializeLog();
        ASSERT_NE(QWConsole::port(), 0);
    }

    void TearDown() override {
        QWConsole::stop();
        UserDefaults::standardUserDefaults().setBool(QLatin1String(QWConsole::kLogSettingKey), false);
        ScreenFixture::TearDown();
    }

    static ConsoleGuard* guard() {
        const QList<QTcpServer*> listeners = QWConsole::server()->servers();
        return listeners.isEmpty() ? nullptr : qobject_cast<ConsoleGuard*>(listeners.first());
    }

    // Writes as the customer does and waits until the agent's store holds it.
    bool customerMessageIsStored(qint64 id, const QString& text) {
        customer.write(id, QStringLiteral("text"), {{"content", text}, {"style", ""}});
        const QString key = LogicManager::getAppPin(customer.pin(), customer.app());
        return waitUntil(
            [&] {
                for (const MessageDB& row : agentStore()->main().fetch<MessageDB>(
                         store::key(&MessageDB::showOwner, &UserDB::pin) == key)) {
                    if (row.msgIdLL == id && row.msgContent == text) {
                        return true;
                    }
                }
                return false;
            },
            15000);
    }

    // The status of the answer to a GET of the index page with the token.
    static QByteArray indexStatus() {
        QTcpSocket socket;
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, QWConsole::port());
        socket.write("GET /?token=" + QWConsole::token().toUtf8() + " HTTP/1.1\r\nHost: h\r\n\r\n");
        waitUntil(
            [&] { return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState; },
            15000);
        return answer.left(12).mid(9);
    }
};

TEST_F(ConsoleLimitsTest, TwoHundredMegabytesWithoutTheTokenAreRefusedBeforeTheirBody) {
    constexpr qint64 kBody = 200LL * 1024 * 1024;
    const qint64 before = residentBytes();
    std::atomic<bool> done = false;
    std::atomic<qint64> sent = 0;
    const quint16 port = QWConsole::port();
    // A plain blocking client on its own thread: it sends until the console shuts it out.
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const QByteArray head =
                "POST /dynamic_debug?fuction=clearLog HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                QByteArray::number(kBody) + "\r\n\r\n";
            ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
            const QByteArray chunk(64 * 1024, 'x');
            while (sent < kBody) {
                const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += n;
            }
        }
        ::close(fd);
        done = true;
    });
    qint64 peak = before;
    const bool finished = waitUntil(
        [&] {
            peak = std::max(peak, residentBytes());
            return done.load();
        },
        120000);
    client.join();
    ASSERT_TRUE(finished);
    EXPECT_LT(sent.load(), kBody) << "the console read the whole body";
    EXPECT_LT(peak - before, 20LL * 1024 * 1024) << "peak " << peak << " before " << before;
    EXPECT_LT(residentBytes() - before, 20LL * 1024 * 1024);

    // The session and the store carry on, and the console still answers.
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_TRUE(customerMessageIsStored(7001, QStringLiteral("大文件之后还在吗")));
    EXPECT_EQ(indexStatus(), "200");
}

TEST_F(ConsoleLimitsTest, IdleConnectionsBeyondTheCapMakeRoomForAStaffRequestAndCloseAfterTenSeconds) {
    constexpr int kClients = 500;
    // From many machines (loopback addresses other than 127.0.0.1, which asks for the index below), so
    // that together they reach the cap that one machine alone may not.
    constexpr int kMachines = kClients / ConsoleGuard::kMaxPerAddress;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    int closed = 0;
    for (int i = 0; i < kClients; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::disconnected, [&closed] { ++closed; });
        const int machine = 2 + i % kMachines;
        ASSERT_TRUE(socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(machine)), 0));
        socket->connectToHost(QHostAddress::LocalHost, QWConsole::port());
        clients.push_back(std::move(socket));
    }
    // A customer writes while the console is swamped.
    EXPECT_TRUE(customerMessageIsStored(7101, QStringLiteral("控制台忙的时候我发的")));
    ASSERT_TRUE(
        waitUntil([&] { return guard() && guard()->acceptedConnections() >= quint64(kClients); }, 60000));
    // Nobody is closed within the grace of being taken in; past it, the oldest make room down to the cap.
    EXPECT_EQ(closed, 0);
    advance(ConsoleGuard::kGraceMs);
    ASSERT_TRUE(waitUntil([&] { return closed == kClients - ConsoleGuard::kMaxConnections; }, 60000))
        << closed << " closed";
    ASSERT_TRUE(guard());
    EXPECT_EQ(guard()->openConnections(), ConsoleGuard::kMaxConnections);
    // The staff's request, with the token, takes the place of the oldest connection that has sent no
    // request: idle senders cannot keep it out.
    EXPECT_EQ(indexStatus(), "200");
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());

    // Ten seconds without a request close the rest; then the console answers again.
    advance(ConsoleGuard::kHeadDeadlineMs);
    ASSERT_TRUE(waitUntil([&] { return closed == kClients; }, 20000)) << closed << " closed";
    EXPECT_TRUE(waitUntil([] { return guard()->openConnections() == 0; }));
    EXPECT_EQ(indexStatus(), "200");
}

} // namespace
