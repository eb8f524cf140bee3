// Lines the app refuses or drops, against a scripted far end: the test injects the server's lines and
// expects the client's acknowledgement byte for byte, through the real session, dispatcher, handlers and
// store.
#include "LinePeer.h"
#include "LoopbackPlatform.h"

#include "DBModel/MessageDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/store/Store.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionFacts.h"
#include "testmain/TestSupport.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <ctime>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kAgent = QStringLiteral("waiter01");

class RefusedLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent_.store);
        // What the log keeps by default.
        LogLevel::setThreshold(LogLevel::Info);
        // Routed as the session routes once signed in.
        add_after_login_handler(CurrentSession::current()->dispatcher(), *CurrentSession::current());
        Log::setSink([this](const QString& line) {
            QMutexLocker lock(&logMutex_);
            log_ << line;
        });
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
        ASSERT_TRUE(peer_.signIn(protocol(), kAgent, kAgent));
    }

    void TearDown() override {
        remove_after_login_handler(CurrentSession::current()->dispatcher());
        EXPECT_TRUE(testsupport::endSession());
        EXPECT_TRUE(drainQueues());
        Log::setSink(nullptr);
    }

    static QwShopProtocol& protocol() { return CurrentSession::current()->protocol(); }

    // The next receive acknowledgement the client writes, its id made "ID"; the other lines before
    // it (cards, presence) are passed over.
    QByteArray nextAck(int timeoutMs = 5000) {
        static const QRegularExpression id(QStringLiteral(R"("id":"[^"]*")"));
        for (QByteArray line = peer_.nextLine(timeoutMs); !line.isEmpty(); line = peer_.nextLine(timeoutMs)) {
            if (line.contains(R"("type":"msg_receive_ack")")) {
                return QString::fromUtf8(line).replace(id, QStringLiteral(R"("id":"ID")")).toUtf8();
            }
        }
        return QByteArray();
    }

    // The acknowledgement of one message, its item as the client writes it.
    static QByteArray ackWith(const QByteArray& item) {
        return R"({"aid":"S-1","body":[)" + item +
               R"(],"from":{"app":"vu.ruvozi","clientType":"ios","pin":"waiter01"},"id":"ID",)"
               R"("to":{"app":"vu.ruvozi"},"type":"msg_receive_ack","ver":"4.1"})";
    }

    static QByteArray ackOf(const QByteArray& mid, const QByteArray& sender, const QByteArray& app) {
        return ackWith(R"({"app":")" + app + R"(","mid":)" + mid + R"(,"sender":")" + sender + R"("})");
    }

    bool logged(const QString& text) {
        QMutexLocker lock(&logMutex_);
        return !log_.filter(text).isEmpty();
    }

    QStringList takeLog() {
        QMutexLocker lock(&logMutex_);
        return std::exchange(log_, {});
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

// -2^63 - 1 and -2^63 are two messages, each acknowledged under its own number: the first is refused
// for its number past the range, the second dropped for a number below 1; neither is stored.
TEST_F(RefusedLineTest, ANumberJustBelowTheRangeAndTheLastOneInsideAreEachAcknowledgedUnderItsOwn) {
    store::Store& store = *agent_.store;
    peer_.inject(chatLine("-9223372036854775809", "refused"));
    EXPECT_EQ(nextAck(), ackOf("-9223372036854775809", "buyer", "im.customer"));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(store.main().count<MessageDB>(), 0);
    EXPECT_TRUE(logged(QStringLiteral("-9223372036854775809 is past the 64-bit range")));
    EXPECT_TRUE(logged(QStringLiteral("acknowledged the refused \"chat_message\" message "
                                      "-9223372036854775809 from buyer")));

    peer_.inject(chatLine("-9223372036854775808", "dropped"));
    EXPECT_EQ(nextAck(), ackOf("-9223372036854775808", "buyer", "im.customer"));
    ASSERT_TRUE(drainQueues());
    EXPECT_TRUE(
        logged(QStringLiteral("dropped the chat message -9223372036854775808: its number is below 1")));

    peer_.inject(chatLine("-9223372036854775809", "refused again"));
    EXPECT_EQ(nextAck(), ackOf("-9223372036854775809", "buyer", "im.customer"));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(store.main().count<MessageDB>(), 0);
}

// Numbers past the top of the range that Qt reads alike are acknowledged each under its own.
TEST_F(RefusedLineTest, RefusedNoticesAreAcknowledgedEachUnderItsOwnNumber) {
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

// A chat message from "buyer" with the body's content and the envelope's parts given.
QByteArray lineWith(const QByteArray& mid, const QByteArray& from, const QByteArray& body,
                    const QByteArray& datetime = R"("2026-01-07 12:00:00")") {
    return R"({"type":"chat_message","id":"srv-2","mid":)" + mid + R"(,"datetime":)" + datetime +
           (from.isEmpty() ? QByteArray() : R"(,"from":)" + from) +
           R"(,"to":{"pin":"waiter01","app":"vu.ruvozi"},"body":)" + body + "}\n";
}

const QByteArray kBuyer = R"({"pin":"buyer","app":"im.customer"})";
const QByteArray kText = R"({"type":"text","content":"LINE-TEXT"})";

// What a line may cost the process at most, in seconds of CPU. ThreadSanitizer runs every access through
// its checks, the process's CPU time some 5 to 15 times what it is without it.
#if defined(__SANITIZE_THREAD__)
constexpr double kLineCpuSeconds = 10.0;
#else
constexpr double kLineCpuSeconds = 1.0;
#endif

// The CPU time the whole process has spent, in seconds: what a line costs, whatever else runs on the
// machine.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Each line the app cannot take: it costs the process less than a second of CPU (kLineCpuSeconds); it leaves
// one line at the default level that says why and how big the line is, never what it says; it stores nothing
// (no message, no customer); the line is acknowledged where it names itself (as a number past the range is),
// and the next message is stored and acknowledged as ever.
TEST_F(RefusedLineTest, ALineTheAppCannotTakeIsLoggedStoredNowhereAndTheLinkGoesOn) {
    const QByteArray longPin(1 << 20, 'p');
    const QByteArray longApp(200 * 1024, 'a');
    const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    const QByteArray digits(100000, '7');
    QByteArray manyKeys = R"({"type":"text","content":"LINE-TEXT")";
    for (int i = 0; i < 200000; ++i) {
        manyKeys += ",\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    manyKeys += '}';
    // 1 MB of times one after the other.
    const QByteArray longTime = '"' + QByteArray("2026-01-07 12:00:00 ").repeated(52429) + '"';
    // A field the app does not read: a list of 2 000 000 numbers (4 MB), and 50 objects of 4 000 keys.
    const QByteArray manyNumbers =
        R"({"type":"text","content":"LINE-TEXT","x":[)" + QByteArray("1,").repeated(1999999) + "1]}";
    QByteArray object = "{";
    for (int i = 0; i < 4000; ++i) {
        object += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    object += '}';
    const QByteArray manyObjects =
        R"({"type":"text","content":"LINE-TEXT","x":[)" + (object + ',').repeated(49) + object + "]}";
    const QByteArray nul = QByteArray(R"({"type":"text","content":"LINE)") + '\0' + R"(TEXT"})";
    // A control character after a backslash is no escape; Qt would read it as the character itself.
    const QByteArray escapedBell = QByteArray(R"({"type":"text","content":"LINE\)") + '\a' + R"(TEXT"})";
    // A key the in-place reader leaves to Qt: the line is then measured before Qt may read it.
    const QByteArray tabForQt =
        QByteArray(R"({"type":"text","\u0078":1,"content":"LINE)") + '\t' + R"(TEXT"})";
    const QByteArray escapedBellForQt =
        QByteArray(R"({"type":"text","\u0078":1,"content":"LINE\)") + '\x01' + R"(TEXT"})";
    const QByteArray longGid = '"' + QByteArray(1 << 20, 'g') + '"';
    // Faults of the envelope itself, its number and sender as they came.
    const QByteArray bellInTime = QByteArray(R"("2026-01-07)") + '\x07' + R"( 12:00:00")";
    const QByteArray bellInKey = QByteArray(R"("LINE)") + '\x01' + R"(TEXT":1,"datetime":)";
    const QByteArray bellInPin = QByteArray(R"({"pin":"bu)") + '\x01' + R"(yer","app":"im.customer"})";
    QByteArray keysBeside;
    for (int i = 0; i < 5000; ++i) {
        keysBeside += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    }
    const struct Row {
        const char* what;
        QByteArray line;
        QString logged; // the warning's reason
        QByteArray ack; // the line's own acknowledgement, or none
    } rows[] = {
        {"nested 5 000 deep",
         lineWith("11", kBuyer, R"({"type":"text","content":"LINE-TEXT","x":)" + deep + "}"),
         QStringLiteral("is refused: it is nested deeper than 64 levels"),
         ackOf("11", "buyer", "im.customer")},
        {"a datetime object",
         lineWith("12", kBuyer, kText, R"({"LINE-TEXT":1})"),
         QStringLiteral("is read only up to \"datetime\", whose value is of the wrong kind"),
         {}},
        {"mid 1e400", lineWith("1e400", kBuyer, kText), QStringLiteral("holds a number out of range"), {}},
        {"mid null",
         lineWith("null", kBuyer, kText),
         QStringLiteral("is read only up to \"mid\", whose value is of the wrong kind"),
         {}},
        {"mid of 100 000 digits",
         lineWith(digits, kBuyer, kText),
         QStringLiteral("holds a number out of range"),
         {}},
        {"invalid UTF-8 in the pin",
         lineWith("13", "{\"pin\":\"bu\xc3\x28yer\",\"app\":\"im.customer\"}", kText),
         QStringLiteral("is not valid UTF-8"),
         {}},
        {"a pin of 1 MB", lineWith("14", R"({"pin":")" + longPin + R"(","app":"im.customer"})", kText),
         QStringLiteral("is refused: its sender's pin is longer than 256 characters"),
         ackOf("14", longPin, "im.customer")},
        {"an app name of 200 KB", lineWith("15", R"({"pin":"buyer","app":")" + longApp + R"("})", kText),
         QStringLiteral("is refused: its sender's application id is longer than 256 characters"),
         ackOf("15", "buyer", longApp)},
        {"a number text of 300 characters", lineWith('"' + QByteArray(300, '1') + '"', kBuyer, kText),
         QStringLiteral("is refused: its number is longer than 256 characters"),
         ackOf('"' + QByteArray(300, '1') + '"', "buyer", "im.customer")},
        {"a body of 200 000 keys", lineWith("16", kBuyer, manyKeys),
         QStringLiteral("is refused: an object in it has more than"), ackOf("16", "buyer", "im.customer")},
        {"no sender", lineWith("17", {}, kText),
         QStringLiteral("dropped the chat message 17: it names no sender"), ackWith(R"({"mid":17})")},
        {"a sender whose pin is no text",
         lineWith("18", R"({"pin":{"LINE-TEXT":1},"app":"im.customer"})", kText),
         QStringLiteral("dropped the chat message 18: it names no sender"),
         ackWith(R"({"app":"im.customer","mid":18})")},
        {"a sender whose pin is a number", lineWith("19", R"({"pin":5,"app":"im.customer"})", kText),
         QStringLiteral("dropped the chat message 19: it names no sender"),
         ackWith(R"({"app":"im.customer","mid":19})")},
        {"a sender whose pin is blanks", lineWith("20", R"({"pin":" \t　","app":"im.customer"})", kText),
         QStringLiteral("dropped the chat message 20: it names no sender"),
         ackOf("20", " \\t　", "im.customer")},
        {"a time of 1 MB", lineWith("21", kBuyer, kText, longTime),
         QStringLiteral("is refused: its time is longer than 64 characters"),
         ackOf("21", "buyer", "im.customer")},
        {"a list of 2 000 000 numbers", lineWith("22", kBuyer, manyNumbers),
         QStringLiteral("is refused: it holds more than 100000 values"), ackOf("22", "buyer", "im.customer")},
        {"50 objects of 4 000 keys", lineWith("23", kBuyer, manyObjects),
         QStringLiteral("is refused: it holds more than 100000 values"), ackOf("23", "buyer", "im.customer")},
        {"a body that is a text", lineWith("24", kBuyer, R"("LINE-TEXT")"),
         QStringLiteral("dropped the chat message 24: its body is of no kind this client knows"),
         ackOf("24", "buyer", "im.customer")},
        {"a body that is a list", lineWith("25", kBuyer, R"(["LINE-TEXT",1])"),
         QStringLiteral("dropped the chat message 25: its body is of no kind this client knows"),
         ackOf("25", "buyer", "im.customer")},
        {"a body of an unknown kind", lineWith("26", kBuyer, R"({"type":"hologram","content":"LINE-TEXT"})"),
         QStringLiteral("dropped the chat message 26: its body is of no kind this client knows"),
         ackOf("26", "buyer", "im.customer")},
        {"a NUL inside a text", lineWith("27", kBuyer, nul),
         QStringLiteral("is refused: it holds a control character inside a text"),
         ackOf("27", "buyer", "im.customer")},
        {"a backslash before a control character", lineWith("28", kBuyer, escapedBell),
         QStringLiteral("is refused: it holds a control character inside a text"),
         ackOf("28", "buyer", "im.customer")},
        {"a tab inside a text of a line Qt would read", lineWith("29", kBuyer, tabForQt),
         QStringLiteral("is refused: it holds a control character inside a text"),
         ackOf("29", "buyer", "im.customer")},
        {"a backslash before a control character in a line Qt would read",
         lineWith("30", kBuyer, escapedBellForQt),
         QStringLiteral("is refused: it holds a control character inside a text"),
         ackOf("30", "buyer", "im.customer")},
        // A body without "type" reads as an "ack", and is told as what it is.
        {"a body without a type", lineWith("31", kBuyer, R"({"content":"LINE-TEXT"})"),
         QStringLiteral("dropped the chat message 31: its body has no \"type\", so it holds nothing to show"),
         ackOf("31", "buyer", "im.customer")},
        {"an ack body", lineWith("32", kBuyer, R"({"type":"ack","code":0,"msg":"LINE-TEXT"})"),
         QStringLiteral("dropped the chat message 32: its body is an \"ack\", which holds nothing to show"),
         ackOf("32", "buyer", "im.customer")},
        {"a group id of 1 MB",
         lineWith("33", kBuyer, kText).replace(R"("datetime":)", R"("gid":)" + longGid + R"(,"datetime":)"),
         QStringLiteral("is refused: its group id is longer than 256 characters"),
         ackOf("33", "buyer", "im.customer")},
        {"a control character in the time", lineWith("34", kBuyer, kText, bellInTime),
         QStringLiteral("is refused: it holds a control character inside a text"),
         ackOf("34", "buyer", "im.customer")},
        {"a control character in a key of the envelope",
         lineWith("35", kBuyer, kText).replace(R"("datetime":)", bellInKey),
         QStringLiteral("is refused: it holds a control character inside a text"),
         ackOf("35", "buyer", "im.customer")},
        // Acknowledged under the pin as it came, the character written as JSON writes it.
        {"a control character in the sender's pin", lineWith("36", bellInPin, kText),
         QStringLiteral("is refused: it holds a control character inside a text"),
         ackOf("36", "bu\\u0001yer", "im.customer")},
        {"5 000 keys beside the envelope", "{" + keysBeside + lineWith("37", kBuyer, kText).mid(1),
         QStringLiteral("is refused: an object in it has more than 4096 keys"),
         ackOf("37", "buyer", "im.customer")},
        // A number with a control character in it is no number to acknowledge.
        {"a control character in the number",
         lineWith(QByteArray(R"("38)") + '\x01' + '"', kBuyer, kText),
         QStringLiteral("bytes: it holds a control character inside a text"),
         {}},
        {"mid 0", lineWith("0", kBuyer, kText), QStringLiteral("Receive MsgId = 0 ,drop packet"), {}},
        {"mid -5", lineWith("-5", kBuyer, kText),
         QStringLiteral("dropped the chat message -5: its number is below 1"),
         ackOf("-5", "buyer", "im.customer")},
    };
    store::Store& store = *agent_.store;
    int next = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        takeLog();
        const double cpuBefore = processCpuSeconds();
        peer_.inject(row.line);
        if (!row.ack.isEmpty()) {
            const QByteArray ack = nextAck(30000);
            EXPECT_EQ(ack.size(), row.ack.size());
            EXPECT_TRUE(ack == row.ack) << ack.left(300).toStdString();
        }
        // The next message is stored and acknowledged, alone.
        const QByteArray mid = QByteArray::number(++next);
        peer_.inject(chatLine(mid.constData(), "kept"));
        EXPECT_EQ(nextAck(30000), ackOf(mid, "buyer", "im.customer"));
        ASSERT_TRUE(drainQueues());
        EXPECT_LT(processCpuSeconds() - cpuBefore, kLineCpuSeconds);
        const QStringList log = takeLog();
        EXPECT_EQ(log.filter(row.logged).size(), 1) << log.join(u'\n').left(2000).toStdString();
        for (const QString& line : log) {
            EXPECT_FALSE(line.contains(QStringLiteral("LINE-TEXT")) || line.size() > 400)
                << line.left(400).toStdString();
        }
    }
    EXPECT_EQ(store.main().count<MessageDB>(), next - 100);
    for (const UserDB& user : store.main().fetch<UserDB>()) {
        EXPECT_FALSE(user.rawPin.value_or(QString()).isEmpty());
        EXPECT_LE(user.pin.value_or(QString()).size(), 2 * 256);
    }
}

// The bounds leave room: identifiers as long, a body with as many keys and as deep as they allow are
// stored as any other message.
TEST_F(RefusedLineTest, WhatTheBoundsAllowIsStored) {
    const QByteArray pin(256, 'p');
    const QByteArray app(256, 'a');
    QByteArray body =
        R"({"type":"text","content":"at the bounds","x":)" + QByteArray(62, '[') + QByteArray(62, ']');
    for (int i = 4; i <= 4096; ++i) { // with "type", "content" and "x": 4 096 keys
        body += ",\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    body += '}';
    peer_.inject(lineWith("31", R"({"pin":")" + pin + R"(","app":")" + app + R"("})", body));
    EXPECT_EQ(nextAck(), ackOf("31", pin, app));
    ASSERT_TRUE(drainQueues());
    const std::vector<MessageDB> rows = agent_.store->main().fetch<MessageDB>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].msgContent, QStringLiteral("at the bounds"));
}

// A number, written as a text or as a number, is bounded by its characters, counted one way whether the
// line is read in place or by Qt (here for an escaped key the in-place reader leaves to it, or for "mid"
// written twice, of which Qt keeps the last): a text of 256 characters (a number and blanks after it) or a
// number of 256 (a fraction of zeros) is a message, one of 257 is refused. A number past the range is
// acknowledged under its text as it came, however the line is read.
TEST_F(RefusedLineTest, ANumberIsBoundedByItsCharactersWhicheverWayTheLineIsRead) {
    enum ReadBy { InPlace, QtForAnEscapedKey, QtForATwiceWrittenNumber };
    const auto line = [](const QByteArray& mid, ReadBy readBy) {
        return R"({"type":"chat_message","id":"srv-3",)" +
               (readBy == QtForATwiceWrittenNumber ? QByteArray(R"("mid":1,)") : QByteArray()) + R"("mid":)" +
               mid + (readBy == QtForAnEscapedKey ? QByteArray(R"(,"\u0078":1)") : QByteArray()) +
               R"(,"datetime":"2026-01-07 12:00:00","from":{"pin":"buyer","app":"im.customer"},)"
               R"("to":{"pin":"waiter01","app":"vu.ruvozi"},"body":{"type":"text","content":"counted"}})"
               "\n";
    };
    // A text of the number and blanks, or the number and a fraction of zeros, of so many characters.
    const auto text = [](const char* number, int characters) {
        return '"' + QByteArray(number) + QByteArray(characters - int(qstrlen(number)), ' ') + '"';
    };
    const auto fraction = [](const char* number, int characters) {
        return QByteArray(number) + '.' + QByteArray(characters - int(qstrlen(number)) - 1, '0');
    };
    const QByteArray pastTheRange(300, '9');
    const struct {
        QByteArray mid;
        ReadBy readBy;
        QByteArray ackedAs; // the number the acknowledgement names
        bool stored;
        QString refused; // the reason logged, when it is refused
    } rows[] = {
        {text("41", 256), InPlace, "41", true, {}},
        {text("42", 256), QtForAnEscapedKey, "42", true, {}},
        {text("43", 257), InPlace, "43", false, QStringLiteral("its number is longer than 256 characters")},
        {text("44", 257), QtForAnEscapedKey, "44", false,
         QStringLiteral("its number is longer than 256 characters")},
        {fraction("51", 256), InPlace, "51", true, {}},
        {fraction("52", 256), QtForAnEscapedKey, "52", true, {}},
        {fraction("53", 256), QtForATwiceWrittenNumber, "53", true, {}},
        {fraction("54", 257), InPlace, "54", false,
         QStringLiteral("its number is longer than 256 characters")},
        {fraction("55", 257), QtForAnEscapedKey, "55", false,
         QStringLiteral("its number is longer than 256 characters")},
        {fraction("56", 257), QtForATwiceWrittenNumber, "56", false,
         QStringLiteral("its number is longer than 256 characters")},
        {pastTheRange, InPlace, pastTheRange, false,
         QStringLiteral("its number is longer than 256 characters")},
        {pastTheRange, QtForAnEscapedKey, pastTheRange, false,
         QStringLiteral("its number is longer than 256 characters")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ackedAs.left(8).toStdString() +
                     (row.readBy == InPlace ? " read in place" : " read by Qt"));
        takeLog();
        peer_.inject(line(row.mid, row.readBy));
        EXPECT_EQ(nextAck(), ackOf(row.ackedAs, "buyer", "im.customer"));
        ASSERT_TRUE(drainQueues());
        if (row.ackedAs != pastTheRange) {
            EXPECT_EQ(agent_.store->main().count<MessageDB>(store::key(&MessageDB::msgIdLL) ==
                                                            row.ackedAs.toLongLong()),
                      row.stored ? 1 : 0);
        }
        const QStringList log = takeLog();
        EXPECT_EQ(log.filter(QStringLiteral("is refused: ")).size(), row.refused.isEmpty() ? 0 : 1)
            << log.join(u'\n').left(2000).toStdString();
        if (!row.refused.isEmpty()) {
            EXPECT_EQ(log.filter(row.refused).size(), 1) << log.join(u'\n').left(2000).toStdString();
        }
    }
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), 5);
}

} // namespace
