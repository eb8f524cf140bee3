/*
 * Starts the log console afresh for each test and talks to it over HTTP on the local host.
 * Settings and database live in a temporary folder chosen once per suite, and SetUp() empties the
 * log before the console starts. request() goes through Qt's client, while rawRequest() writes a
 * request line of the test's choosing to a bare socket. addLog() bypasses HTTP and stores records
 * directly, for the console to serve.
 */
#include "ConsoleFixture.h"

#include "DBModel/UserStore.h"
#include "Log/QWCDDBManager.h"
#include "Log/QWConsole.h"
#include "platform/defaults/UserDefaults.h"

#include "testmain/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

WindowShell::WindowShell() {
    window_.resize(375, 667);
    window_.setStyleSheet(QStringLiteral("background: white"));
    window_.show();
}

QTemporaryDir& ConsoleFixture::folder() {
    // Static, so the folder outlasts the single tests and is removed when the program ends.
    static QTemporaryDir dir;
    return dir;
}

void ConsoleFixture::SetUpTestSuite() {
    UserDefaults::setStandardPath(folder().filePath(QStringLiteral("UserDefaults.ini")));
    UserStore::setRootDir(folder().path());
}

void ConsoleFixture::SetUp() {
    shell_ = std::make_unique<WindowShell>();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QLatin1String(QWConsole::kLogSettingKey), true);
    defaults.setInteger(QLatin1String(QWConsole::kPortSettingKey), 0);
    ASSERT_TRUE(QWCDDBManager::sharedInstance().deleteAllObjects());
    // Reads the settings written above, so they have to come first. With 0 as port setting the
    // port in use is known only from QWConsole::port().
    QWConsole::initializeLog();
    ASSERT_NE(QWConsole::port(), 0);
}

void ConsoleFixture::TearDown() {
    QWConsole::stop();
    // A handler set by a test may refer to that test's variables and must not outlive it.
    QWConsole::setQuitHandler({});
    shell_.reset();
}

ConsoleFixture::Reply ConsoleFixture::request(const QByteArray& method, const QString& pathAndQuery,
                                              bool withToken) {
    QString target = pathAndQuery;
    if (withToken) {
        // "/a" becomes "/a?token=…" and "/a?b=1" becomes "/a?b=1&token=…".
        target += (target.contains(u'?') ? u'&' : u'?') + QStringLiteral("token=") + QWConsole::token();
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(QWConsole::port()).arg(target)));
    // Qt's client waits for a body after a custom verb: HEAD goes its own way.
    QNetworkReply* reply =
        method == "HEAD" ? manager.head(request) : manager.sendCustomRequest(request, method);
    Reply result;
    if (!testsupport::waitUntil([&] { return reply->isFinished(); }, 15000)) {
        ADD_FAILURE() << "no answer to " << target.toStdString();
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs()) {
        result.headers.append(pair);
    }
    reply->deleteLater();
    return result;
}

QByteArray ConsoleFixture::rawRequest(const QByteArray& line) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, QWConsole::port());
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(line + "\r\nHost: 127.0.0.1\r\n\r\n");
    // Returns once the header block is complete, so a body may be missing or cut short.
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.contains("\r\n\r\n"); }, 15000));
    return answer;
}

void ConsoleFixture::addLog(int level, const QString& content, int seconds) {
    LogRecord record;
    // Offsets from a fixed moment give records a known order: 5 is five seconds after 0.
    record.date = QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds);
    record.level = level;
    record.content = content;
    ASSERT_TRUE(QWCDDBManager::sharedInstance().createEntity(record));
}
