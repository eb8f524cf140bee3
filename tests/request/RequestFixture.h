/*
 * Gives a request test running local services, session facts that point at them and a place to
 * catch what a request calls back with. A test hands success() and failure() of an Outcome to a
 * request, calls wait(), then checks the returned value or error and, through the services, what
 * was sent. SetUp listens before it hands out the base address; TearDown removes the global hooks
 * that point into the fixture before its members go away.
 */
#pragma once

#include "HttpServices.h"
#include "platform/log/ErrorReporter.h"
#include "platform/log/Log.h"
#include "platform/net/PeerAddress.h"
#include "request/JVBaseRequest.h"
#include "request/RequestErrorReporter.h"
#include "testmain/RequestFacts.h"

#include "testmain/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>
#include <optional>

// What one request handed back.
struct Outcome {
    bool done = false;
    bool succeeded = false;
    QJsonValue value;
    std::optional<RequestError> error;

    // The callbacks hold this, so the Outcome must stay alive and at the same address until the
    // request has answered.
    JVBaseRequest::Success success() {
        return [this](const QJsonValue& v) {
            EXPECT_FALSE(done) << "called back twice";
            done = succeeded = true;
            value = v;
        };
    }
    // A failure may come without an error object: then done is true while succeeded is false and
    // error is empty, so error alone does not tell the result.
    JVBaseRequest::Failure failure() {
        return [this](const std::optional<RequestError>& e) {
            EXPECT_FALSE(done) << "called back twice";
            done = true;
            error = e;
        };
    }
    std::function<void()> plainSuccess() {
        return [this] { done = succeeded = true; };
    }
    bool wait() {
        return testsupport::waitUntil([this] { return done; });
    }
    QJsonObject object() const { return value.toObject(); }
};

inline QJsonValue parseJson(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The local services on loopback, session facts pointing at them, the
// interface-error reporter installed and every log line kept.
class RequestFixture : public ::testing::Test {
protected:
    static constexpr const char* kAid = "AID-7f3a9c21e5";

    void SetUp() override {
        ASSERT_TRUE(services.listen());
        facts.setAllServers(services.baseUrl());
        // The endpoints name the services' host, as the app's name the platform's.
        PeerAddress::setNamedHosts({services.baseUrl()});
        facts.set([&](SessionFacts& f) {
            f.pin = QStringLiteral("demo_agent");
            f.aid = QString::fromLatin1(kAid);
            f.uuid = QStringLiteral("6F1C2B7E-0000-4000-8000-00000000A001");
            f.version = QStringLiteral("3.2.0");
            f.shopId = QStringLiteral("10086");
        });
        installRequestErrorReporter([this] { return facts.snapshot(); });
        Log::setSink([this](const QString& line) {
            // Lines may be logged from other threads, hence the lock here and in allLogs().
            QMutexLocker lock(&logMutex);
            logLines.append(line);
        });
    }

    void TearDown() override {
        Log::setSink(nullptr);
        installRequestErrorReporter(nullptr);
        PeerAddress::setNamedHosts({});
        ErrorReporter::setShared(nullptr);
        // Let reports still queued leave while the services run.
        EXPECT_TRUE(testsupport::drainQueues());
    }

    QString allLogs() {
        QMutexLocker lock(&logMutex);
        return logLines.join(u'\n');
    }

    // The only request the services saw on that path.
    QUrlQuery onlyQuery(const QString& path) {
        const auto list = services.received(path);
        EXPECT_EQ(list.size(), 1) << path.toStdString();
        // An empty list returns an empty query, so a missing request shows as failed expectations
        // and not as a read past the list's end.
        return list.isEmpty() ? QUrlQuery() : list.first().query;
    }

    QList<HttpServices::Received> reports() {
        return services.received(QStringLiteral("/client/clientlog/netApiUTF8"));
    }

    HttpServices services;
    testsupport::RequestFacts facts;
    QMutex logMutex;
    QStringList logLines;
};
