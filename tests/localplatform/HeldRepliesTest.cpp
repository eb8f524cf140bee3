// Replies that the local platform holds back on demand and lets go in the
// order a test chooses, seen from real clients over loopback.
#include "AgentLink.h"
#include "CustomerSimulator.h"
#include "HttpServices.h"
#include "MessageServer.h"

#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// Checks that the local servers can hold replies back and let them go on demand. For HttpServices,
// holdReplies() chooses what to hold, ask() sends a request, heldReplies() shows and releases what
// waits, and arrived notes each answer as it comes. LineClient plays the same part for
// MessageServer over a plain socket. The last test turns to messages the server keeps until the
// agent's app acknowledges them. The clients live in the test's own thread, so their sockets move
// only while waitUntil lets events run.
const QString kShopPath = QStringLiteral("/mobile/api.action");

// Each test gets its own service and client. The order of entries in arrived is the order in which
// the replies came, and that is what the tests compare.
class HeldHttpRepliesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.listen()); }

    // Asks the shop service; the reply's name and "code" go to `arrived` when it comes.
    QNetworkReply* ask(const QString& name, const QString& query) {
        QNetworkReply* reply = net.get(QNetworkRequest(QUrl(services.baseUrl() + kShopPath + u'?' + query)));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, name] {
            // A failed request is read as an empty object, so it is noted with its name and no
            // code, such as "gone:" after an abort. It still counts in arrived.size().
            const QJsonObject body = reply->error() == QNetworkReply::NoError
                                         ? QJsonDocument::fromJson(reply->readAll()).object()
                                         : QJsonObject();
            arrived.append(name + u':' + body.value(QStringLiteral("code")).toString());
            // deleteLater() is needed because this runs inside the reply's own signal. The pointer
            // ask() returns may therefore be used only until the reply has finished.
            reply->deleteLater();
        });
        return reply;
    }

    // The place among the held replies of the one whose query has this item.
    qsizetype heldWith(const QString& item) {
        const QStringList labels = services.heldReplies().labels();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            // The part of the label after the question mark is split into whole items, so page=1
            // does not match page=10.
            if (labels[i].split(u'?').value(1).split(u'&').contains(item)) {
                return i;
            }
        }
        // Not found. A place is good only until the next release, because the list then gets
        // shorter, so tests look it up anew each time.
        return -1;
    }

    HttpServices services;
    QNetworkAccessManager net;
    QStringList arrived;
};

TEST_F(HeldHttpRepliesTest, HeldRepliesOfOnePtypeComeInTheOrderReleasedAndOthersAtOnce) {
    services.holdReplies(kShopPath, QStringLiteral("shop_cm_get"));
    ask(QStringLiteral("page1"), QStringLiteral("ptype=shop_cm_get&page=1"));
    ask(QStringLiteral("page2"), QStringLiteral("ptype=shop_cm_get&page=2"));
    ask(QStringLiteral("overview"), QStringLiteral("ptype=shop_vcn_get"));
    // Waits for both sides: two replies held and one through. Only then does the content of
    // arrived show that the pages stayed back while the overview passed.
    ASSERT_TRUE(waitUntil([&] { return services.heldReplies().count() == 2 && arrived.size() == 1; }));
    EXPECT_EQ(arrived, QStringList({QStringLiteral("overview:1")}));

    // Newest page first, then the oldest: each comes when released, not before.
    ASSERT_TRUE(services.heldReplies().release(heldWith(QStringLiteral("page=2"))));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 2; }));
    EXPECT_EQ(arrived.last(), QStringLiteral("page2:1"));
    EXPECT_EQ(services.heldReplies().count(), 1);
    EXPECT_GE(heldWith(QStringLiteral("page=1")), 0);
    services.heldReplies().releaseAll();
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 3; }));
    EXPECT_EQ(arrived.last(), QStringLiteral("page1:1"));
    // Nothing is held any more, so even place 0 is refused.
    EXPECT_FALSE(services.heldReplies().release(0));
}

TEST_F(HeldHttpRepliesTest, ACountHoldsOnlyTheNextRepliesAndStoppingKeepsWhatIsHeld) {
    struct Case {
        const char* name;
        QString ptype; // "" holds the whole path
        // How many replies to hold before the rest pass; -1 sets no limit.
        int count;
        int heldOfThree;
    };
    const Case cases[] = {
        {"the next one of a ptype", QStringLiteral("shop_om_get"), 1, 1},
        {"the next two of the path", QString(), 2, 2},
        {"all of the path", QString(), -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rounds share one fixture, and the sizes below count from zero.
        arrived.clear();
        services.holdReplies(kShopPath, c.ptype, c.count);
        for (int i = 1; i <= 3; ++i) {
            ask(QString::number(i), QStringLiteral("ptype=shop_om_get&page=%1").arg(i));
        }
        ASSERT_TRUE(waitUntil([&] {
            // With a count of 2, two replies are held and 3 - 2 = 1 arrives; with -1 all three are
            // held and none arrives.
            return services.heldReplies().count() == c.heldOfThree && arrived.size() == 3 - c.heldOfThree;
        }));
        // Stopping holds no more; the held ones still wait for their release.
        services.heldReplies().stopHolding();
        // This matters most in the round without a limit, where a fourth reply would otherwise be
        // held too. In the other rounds the count is already used up.
        ask(QStringLiteral("after"), QStringLiteral("ptype=shop_om_get&page=9"));
        ASSERT_TRUE(waitUntil([&] { return arrived.contains(QStringLiteral("after:1")); }));
        EXPECT_EQ(services.heldReplies().count(), c.heldOfThree);
        services.heldReplies().releaseAll();
        // Three requests and the one after them make 4, however they were split. Waiting for all
        // of them keeps late replies out of the next round.
        ASSERT_TRUE(waitUntil([&] { return arrived.size() == 4; }));
    }
}

// The reply is made when the request comes: a fault set later does not change it.
TEST_F(HeldHttpRepliesTest, AHeldReplyIsTheOneMadeWhenTheRequestCame) {
    // The count of 1 is used up by the first request, so the later one gets through while the
    // first is still held.
    services.holdReplies(kShopPath, QString(), 1);
    ask(QStringLiteral("held"), QStringLiteral("ptype=shop_vcn_get"));
    ASSERT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
    // Code 5 can appear only in replies made from now on; the held one was made before and must
    // still say 1.
    services.setReply(kShopPath, R"({"code":"5","msg":"refused"})");
    ask(QStringLiteral("later"), QStringLiteral("ptype=shop_vcn_get"));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 1; }));
    services.heldReplies().releaseAll();
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 2; }));
    EXPECT_EQ(arrived, QStringList({QStringLiteral("later:5"), QStringLiteral("held:1")}));
}

// A client that gave up before the release: the release must not write to its closed link.
TEST_F(HeldHttpRepliesTest, ReleasingAReplyWhoseClientLeftDoesNoHarm) {
    services.holdReplies(kShopPath);
    QNetworkReply* reply = ask(QStringLiteral("gone"), QStringLiteral("ptype=shop_vcn_get"));
    ASSERT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
    reply->abort();
    // abort() ends the request; clearing the cache also closes any link the manager keeps open for
    // reuse, so that the server sees its client leave.
    net.clearConnectionCache();
    // Until the server's side of the link is gone, not only closed.
    const auto serverSockets = [&] {
        // Runs the pending deleteLater() calls at once. Until then a closed socket still exists as
        // a child of its server and would be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qsizetype open = 0;
        // QTcpServer makes the sockets it accepts its own children, so counting them gives the
        // links that still exist.
        for (QTcpServer* server : services.server().servers()) {
            open += server->findChildren<QTcpSocket*>().size();
        }
        return open;
    };
    ASSERT_TRUE(waitUntil([&] { return serverSockets() == 0; }));
    services.heldReplies().releaseAll();
    services.heldReplies().stopHolding();
    // An ordinary request shows that the service still answers. Holding was stopped first so that
    // this reply is not held as well.
    ask(QStringLiteral("next"), QStringLiteral("ptype=shop_vcn_get"));
    ASSERT_TRUE(waitUntil([&] { return arrived.contains(QStringLiteral("next:1")); }));
}

// A line client of the message server: sends JSON lines, collects the ids of the replies.
class LineClient {
public:
    // The link is not up yet when the constructor returns. QTcpSocket buffers what is written
    // meanwhile, so send() may be called straight away.
    explicit LineClient(quint16 port) { socket_.connectToHost(QHostAddress::LocalHost, port); }

    void send(const QJsonObject& message) {
        // Compact JSON contains no line breaks, so the one added here marks the end of the
        // message.
        socket_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    // Takes in the complete lines that have come since the last call and returns every id so far,
    // in order of arrival. A line that is only partly there stays in the socket for the next call.
    QStringList replyIds() {
        while (socket_.canReadLine()) {
            ids_.append(QJsonDocument::fromJson(socket_.readLine()).object().value(u"id"_qs).toString());
        }
        return ids_;
    }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QStringList ids_;
};

TEST(HeldMessageRepliesTest, RepliesOfAHeldTypeComeInTheOrderReleased) {
    MessageServer server;
    ASSERT_TRUE(server.listen());
    server.answer(QStringLiteral("probe"), QStringLiteral("probe_result"), QJsonObject());
    server.answer(QStringLiteral("other"), QStringLiteral("other_result"), QJsonObject());
    server.heldReplies().hold(QStringLiteral("probe"));
    LineClient client(server.port());
    for (const char* id : {"p1", "p2"}) {
        client.send(
            {{QStringLiteral("type"), QStringLiteral("probe")}, {QStringLiteral("id"), QLatin1String(id)}});
    }
    client.send(
        {{QStringLiteral("type"), QStringLiteral("other")}, {QStringLiteral("id"), QStringLiteral("o1")}});
    // The request sent last is answered first, as it overtakes the two that are held.
    ASSERT_TRUE(waitUntil([&] { return client.replyIds().size() == 1; }));
    EXPECT_EQ(client.replyIds(), QStringList({QStringLiteral("o1")}));
    // Labels here are message types, so both read the same and only the place tells them apart: 0
    // is p1 and 1 is p2.
    ASSERT_EQ(server.heldReplies().labels(), QStringList({QStringLiteral("probe"), QStringLiteral("probe")}));

    // Place 1 is released first, which leaves p1 at place 0. The other way round, p2 would move
    // down to 0.
    ASSERT_TRUE(server.heldReplies().release(1));
    ASSERT_TRUE(server.heldReplies().release(0));
    ASSERT_TRUE(waitUntil([&] { return client.replyIds().size() == 3; }));
    EXPECT_EQ(client.replyIds(),
              QStringList({QStringLiteral("o1"), QStringLiteral("p2"), QStringLiteral("p1")}));

    // A reply released after its client left goes nowhere.
    server.heldReplies().hold(QStringLiteral("probe"), 1);
    client.send(
        {{QStringLiteral("type"), QStringLiteral("probe")}, {QStringLiteral("id"), QStringLiteral("p3")}});
    ASSERT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }));
    client.socket().disconnectFromHost();
    // Waits until the server has dropped the link, so that the release really finds no client to
    // write to.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return server.connections().isEmpty();
    }));
    // True means that a held reply was there to release, not that anyone received it.
    EXPECT_TRUE(server.heldReplies().release(0));
}

// A customer writes while the agent's link is down: the server keeps what the
// agent's app has not acknowledged and sends it after his next sign-in's answer;
// what was acknowledged does not come again.
TEST(KeptMessagesTest, WhatTheAgentMissedComesAtHisNextSignInUntilAcknowledged) {
    MessageServer server;
    ASSERT_TRUE(server.listen());
    server.addAccount(QStringLiteral("agent01"), QStringLiteral("pw"));
    CustomerSimulator buyer(server, QStringLiteral("buyer"), QStringLiteral("shop.app"),
                            QStringLiteral("agent01"));
    const QJsonObject words{{QStringLiteral("content"), QStringLiteral("hi")}};
    {
        // The first link gets message 1 and is cut without acknowledging it, so the server has to
        // keep that message.
        AgentLink first(server.port(), QStringLiteral("agent01"), QStringLiteral("pw"));
        ASSERT_TRUE(waitUntil([&] { return first.signedIn(); }));
        buyer.write(1, QStringLiteral("text"), words);
        ASSERT_TRUE(waitUntil([&] { return first.mids() == QList<qint64>{1}; }));
        first.socket.abort();
    }
    // Message 2 must be written when no link is left, so the test waits until the server has let
    // go of the first one.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return server.connections().isEmpty();
    }));
    buyer.write(2, QStringLiteral("text"), words); // nobody signed in

    AgentLink second(server.port(), QStringLiteral("agent01"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return second.mids().size() == 2; })) << second.mids().size();
    // Message 1 comes again because it was delivered but never acknowledged, and message 2 because
    // nobody was there; they keep the order in which they were written.
    EXPECT_EQ(second.mids(), (QList<qint64>{1, 2}));
    // The answer to the sign-in has to come before the kept messages.
    EXPECT_EQ(second.lines.first().value(u"type"_qs), u"auth_result"_qs);
    // One acknowledgement can carry several receipts, each naming the sender and the message
    // number.
    const QJsonArray receipts{
        QJsonObject{{QStringLiteral("sender"), QStringLiteral("buyer")}, {QStringLiteral("mid"), 1}},
        QJsonObject{{QStringLiteral("sender"), QStringLiteral("buyer")}, {QStringLiteral("mid"), 2}}};
    second.socket.write(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("msg_receive_ack")},
                                                  {QStringLiteral("body"), receipts}})
                            .toJson(QJsonDocument::Compact) +
                        '\n');
    // The server must have the acknowledgement before the next sign-in, or it could still send
    // both messages again.
    ASSERT_TRUE(waitUntil([&] { return server.received(QStringLiteral("msg_receive_ack")).size() == 1; }));

    AgentLink third(server.port(), QStringLiteral("agent01"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return third.signedIn(); }));
    buyer.write(3, QStringLiteral("text"), words);
    ASSERT_TRUE(waitUntil([&] { return !third.mids().isEmpty(); }));
    // Had 1 or 2 still been kept, they would have followed the sign-in's answer and stood before
    // 3, so finding 3 alone shows that both were dropped.
    EXPECT_EQ(third.mids(), QList<qint64>{3});
}

} // namespace
