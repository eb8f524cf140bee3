#pragma once

#include "HttpServices.h"
#include "NetManager/ConnectionManager.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The session as the facade keeps it; the server addresses are queued by the test.
struct TestSession {
    QString pin = QStringLiteral("demo_agent");
    QString username = QStringLiteral("demo_agent");
    QString aid = QStringLiteral("AID-7f3a9c21e5");
    QString networkType = QStringLiteral("wifi");
    ConnectionManager::ServerList next;
};

// The local HTTP services on loopback, an endpoints file that points both
// environments at them, session facts with the test provider's addresses
// handed to the requests, a private settings file and every log line kept.
class DiscoveryFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir settingsDir;
        UserDefaults::setStandardPath(settingsDir.filePath(QStringLiteral("UserDefaults.ini")));
    }

    void SetUp() override {
        ASSERT_TRUE(services.listen());
        const QString base = services.baseUrl();
        const QJsonObject kinds{{QStringLiteral("locate"), base}, {QStringLiteral("report"), base},
                                {QStringLiteral("goods"), base},  {QStringLiteral("account"), base},
                                {QStringLiteral("plugin"), base}, {QStringLiteral("app"), base}};
        QJsonObject online = kinds;
        online.insert(QStringLiteral("log"), base);
        QJsonObject test = kinds;
        test.insert(QStringLiteral("loginToken"), base);
        test.insert(QStringLiteral("jump"), base);
        const QJsonObject file{{QStringLiteral("online"), online},
                               {QStringLiteral("test"), test},
                               {QStringLiteral("httpDns"),
                                QJsonObject{{QStringLiteral("ip"), base.mid(7)},
                                            {QStringLiteral("host"), QStringLiteral("httpdns.qw.test")}}}};
        ASSERT_EQ(
            ConnectionManager::loadEndpointsFile(writeFile("endpoints.json", QJsonDocument(file).toJson())),
            QString());
        provider = ConnectionManager::createConnManager(2);
        handFacts();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(QStringLiteral("kTrackerServerV1"));
        defaults.removeObjectForKey(QStringLiteral("kTracekerSvrListV1"));
        Log::setSink([this](const QString& line) {
            QMutexLocker lock(&logMutex);
            logLines.append(line);
        });
    }

    void TearDown() override {
        // Let exchanges still queued leave while the services run.
        EXPECT_TRUE(testsupport::drainQueues());
        Log::setSink(nullptr);
        Endpoints::reset();
    }

    // The session and the provider's addresses of this moment as the facts the requests read.
    SessionFacts sessionFacts() const {
        SessionFacts value;
        provider->fillEndpoints(value);
        value.pin = source.pin;
        value.username = source.username;
        value.aid = source.aid;
        value.uuid = QStringLiteral("6F1C2B7E-0000-4000-8000-00000000A001");
        value.version = QStringLiteral("3.2.0");
        value.netWorkType = source.networkType;
        value.shopId = QStringLiteral("10086");
        return value;
    }
    void handFacts() {
        facts.set([this](SessionFacts& f) { f = sessionFacts(); });
    }

    QString writeFile(const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QString allLogs() {
        QMutexLocker lock(&logMutex);
        return logLines.join(u'\n');
    }

    QTemporaryDir dir;
    HttpServices services;
    TestSession source;
    testsupport::RequestFacts facts;
    std::unique_ptr<ConnectionManager> provider;
    QMutex logMutex;
    QStringList logLines;
};
