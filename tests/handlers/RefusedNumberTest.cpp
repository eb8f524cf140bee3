// Messages whose server number lies past the 64-bit range, against a scripted far end: the test
// injects the server's lines and expects the client's acknowledgement byte for byte, through the real
// session, dispatcher, handlers and store.
#include "LinePeer.h"
#include "LoopbackPlatform.h"

#include "DBModel/MessageDB.h"
#include "DBModel/SystemMessageDB.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionFacts.h"
#include "testmain/TestSupport.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kAgent = QStringLiteral("waiter01");

class RefusedNumberTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent_.store);
        // Routed as the session routes once signed in.
        add_after_login_handler(Session::current()->dispatcher(), *Session::current());
        Log::setSink([this](const QString& line) {
            QMutexLocker lock(&logMutex_);
            log_ << line;
        });
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
        ASSERT_TRUE(peer_.signIn(protocol(), kAgent, kAgent));
    }

    void TearDown() override {
        remove_after_login_handler(Session::current()->dispatcher());
        testsupport::endSession();
        EXPECT_TRUE(drainQueues());
        Log::setSink(nullptr);
    }

    static QwShopProtocol& protocol() { return Session::current()->protocol(); }

    // The next receive acknowledgement the client writes, its id made "ID"; the other lines before
    // it (cards, presence) are passed over.
    QByteArray nextAck() {
        static const QRegularExpression id(QStringLiteral(R"("id":"[^"]*")"));
        for (QByteArray line = peer_.nextLine(); !line.isEmpty(); line = peer_.nextLine()) {
            if (line.contains(R"("type":"msg_receive_ack")")) {
                return QString::fromUtf8(line).replace(id, QStringLiteral(R"("id":"ID")")).toUtf8();
            }
        }
        return QByteArray();
    }

    static QByteArray ackOf(const char* mid, const char* sender, const char* app) {
        return QByteArray(R"({"aid":"S-1","body":[{"app":")") + app + R"(","mid":)" + mid + R"(,"sender":")" +
               sender +
               R"("}],"from":{"app":"vu.ruvozi","clientType":"ios","pin":"waiter01"},"id":"ID",)"
               R"("to":{"app":"vu.ruvozi"},"type":"msg_receive_ack","ver":"4.1"})";
    }

    bool logged(const QString& text) {
        QMutexLocker lock(&logMutex_);
        return !log_.filter(text).isEmpty();
    }

    testsupport::AgentStore agent_{kAgent};
    LinePeer peer_;
    QMutex logMutex_;
    QStringList log_;
};

QByteArray chatLine(const char* mid, const char* text) {
    return QByteArray(R"({"type":"chat_message","id":"srv-1","mid":)") + mid +
           R"(,"datetime":"2026-01-07 12:00:00","from":{"pin":"buyer","app":"im.customer"},)"
           R"("to":{"pin":"waiter01","app":"vu.ruvozi"},"body":{"type":"text","content":")" +
           text + "\"}}\n";
}

// -2^63 - 1 and -2^63 are two messages: the first is refused and acknowledged under its own number,
// the second stored; the first coming again changes nothing stored.
TEST_F(RefusedNumberTest, ANumberJustBelowTheRangeIsRefusedAndAcknowledgedAndTheLastOneInsideIsStored) {
    store::Store& store = *agent_.store;
    peer_.inject(chatLine("-9223372036854775809", "refused"));
    EXPECT_EQ(nextAck(), ackOf("-9223372036854775809", "buyer", "im.customer"));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(store.main().count<MessageDB>(), 0);
    EXPECT_TRUE(logged(QStringLiteral("-9223372036854775809 is past the 64-bit range")));
    EXPECT_TRUE(logged(QStringLiteral("acknowledged the refused \"chat_message\" message "
                                      "-9223372036854775809 from buyer")));

    peer_.inject(chatLine("-9223372036854775808", "kept"));
    EXPECT_EQ(nextAck(), ackOf("-9223372036854775808", "buyer", "im.customer"));
    ASSERT_TRUE(drainQueues());

    peer_.inject(chatLine("-9223372036854775809", "refused again"));
    EXPECT_EQ(nextAck(), ackOf("-9223372036854775809", "buyer", "im.customer"));
    ASSERT_TRUE(drainQueues());
    const std::vector<MessageDB> rows = store.main().fetch<MessageDB>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].msgIdLL, std::numeric_limits<qint64>::min());
    EXPECT_EQ(rows[0].msgContent, QStringLiteral("kept"));
}

// Numbers past the top of the range that Qt reads alike are acknowledged each under its own.
TEST_F(RefusedNumberTest, RefusedNoticesAreAcknowledgedEachUnderItsOwnNumber) {
    for (const char* mid : {"1180591620717411303424", "1180591620717411303425"}) {
        SCOPED_TRACE(mid);
        peer_.inject(QByteArray(R"({"type":"single_notice","mid":)") + mid +
                     R"(,"from":{"pin":"qwserver","app":"vu.ruvozi"},"to":{"pin":"waiter01"},)"
                     R"("body":{"title":"t","summary":"s","nType":5}})"
                     "\n");
        EXPECT_EQ(nextAck(), ackOf(mid, "qwserver", "vu.ruvozi"));
        EXPECT_TRUE(logged(QStringLiteral("%1 is past the 64-bit range").arg(QLatin1String(mid))));
    }
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 0);
}

} // namespace
