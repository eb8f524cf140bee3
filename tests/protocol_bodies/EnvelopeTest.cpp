/*
 * Checks the envelope around the bodies: how MessageModel reads a JSON line into header fields,
 * addresses and a body object, and how it writes one. The reading tests fix when a value is
 * converted, when it stops the reading and when the server number is refused. The writing tests
 * share a fixture that replaces the id generator, so the ids they see are predictable. serialize()
 * is the reading direction and deserialize() the writing one. The isYqWaiter flag, the log sink
 * and the id generator are process-wide, so tests that depend on them set them first.
 */
#include "TestJson.h"

#include "platform/log/Log.h"

#include "protocol/ChatBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"
#include "protocol/QwShopProtocolUtils.h"
#include "protocol/SessionBodies.h"
#include "protocol/SubMessageModelFoctory.h"
#include "protocol/TransferBodies.h"

#include <QStringList>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<MessageModel> read(const char* line) {
    return MessageModel::fromLine(QByteArray(line));
}

// Predictable message ids for the writing tests.
class EnvelopeWriting : public ::testing::Test {
protected:
    // The counter is raised before use, so the first id is "ID-1". GoogleTest builds a new fixture
    // for each test, which starts the count again.
    void SetUp() override {
        QwShopProtocolUtils::setUUIDGenerator([this] { return u"ID-%1"_s.arg(++next_); });
    }
    // The lambda holds a pointer to this fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { QwShopProtocolUtils::setUUIDGenerator(nullptr); }
    int next_ = 0;
};

} // namespace

TEST(EnvelopeReading, AnAckReadsItsHeaderAndBody) {
    const auto m = read(R"({"type":"ack","id":"A-1","mid":"123456789012","datetime":"2024-01-02 03:04:05",)"
                        R"("gid":7,"body":{"type":"chat_message"}})");
    EXPECT_EQ(m->type, u"ack"_s);
    EXPECT_EQ(m->messageId, u"A-1"_s);
    // The twelve digits came as text and don't fit 32 bits, so this also shows that the number is
    // kept in 64.
    EXPECT_EQ(m->mid, 123456789012);
    // The reverse of "mid": the line has the number 7, and the field holds its text.
    EXPECT_EQ(m->gid, u"7"_s);
    EXPECT_EQ(m->datetime, u"2024-01-02 03:04:05"_s);
    EXPECT_TRUE(m->version.isNull()); // a missing "ver" replaces "4.1" by no text
    const auto ack = m->body<ACKSubModel>();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->type, u"chat_message"_s);
}

// A number past the 64-bit range is refused rather than limited: two limited numbers would be one
// message in the duplicate check. The refused message keeps no number and no id (no reply block takes
// it) but its type, so that it can be acknowledged, under its number as it came, which its warning
// shows too.
TEST(EnvelopeReading, TheServerNumberReadsTheIntegerRuleAndANumberPastTheRangeIsRefused) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Row {
        // Goes into the line as it stands, so text rows bring their own quotes. Near the ends of
        // the range a double can't decide: -9223372036854775809 rounds to -9223372036854775808,
        // which is allowed. A fraction is cut off before the range is judged, so
        // 9223372036854775807.9 gives the maximum and -0.5 gives 0.
        const char* mid;
        qint64 value; // 0 with refused
        // Needed beside the value, because 0 is also a proper result, as the "-0.5" row shows.
        bool refused;
    } rows[] = {
        {"42", 42, false},
        {"42.9", 42, false},
        {"1e3", 1000, false},
        {"-0.5", 0, false},
        {R"("17x")", 17, false},
        {"true", 1, false},
        {"9223372036854775807", kMax, false},
        {"9223372036854775807.9", kMax, false},
        {R"("9223372036854775807")", kMax, false},
        {R"("-9223372036854775808")", kMin, false},
        {"-9223372036854775808", kMin, false},
        {"-9223372036854775808.9", kMin, false},
        {"-9.223372036854775808e18", kMin, false},
        {"9223372036854775808", 0, true},
        {"9223372036854775809", 0, true},
        {"-9223372036854775809", 0, true},
        {"-9223372036854775809.0", 0, true},
        {"-9223372036854775810", 0, true},
        {"-9.223372036854775809e18", 0, true},
        {"1180591620717411303424", 0, true},
        {"1180591620717411303425", 0, true},
        {R"("9223372036854775808")", 0, true},
        {R"("-9223372036854775809")", 0, true},
        {"1e300", 0, true},
        {"-1e300", 0, true},
        {R"("123456789012345678901234567890")", 0, true},
    };
    QStringList warnings;
    Log::setSink([&](const QString& line) { warnings << line; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mid);
        // Each row counts only its own warnings.
        warnings.clear();
        const QByteArray line = QByteArray(R"({"type":"chat_message","id":"M-1","mid":)") + row.mid + "}";
        const auto m = MessageModel::fromLine(line);
        EXPECT_EQ(m->mid, row.value);
        EXPECT_EQ(m->type, u"chat_message"_s);
        EXPECT_EQ(m->midRefused, row.refused);
        // An accepted number leaves the id "M-1" in place; a refused one empties it.
        EXPECT_EQ(m->messageId.isEmpty(), row.refused);
        // The bytes are kept exactly as they came, quotes included for a text, so "1e300" is not
        // expanded into digits.
        EXPECT_EQ(m->refusedMid, row.refused ? QByteArray(row.mid) : QByteArray());
        // Picks out the refusals by their wording, so another warning from the same line would not
        // disturb the count.
        const QStringList refusals = warnings.filter(u"past the 64-bit range"_s);
        // Must hold before first() is called below, which needs a list that isn't empty.
        ASSERT_EQ(refusals.size(), row.refused ? 1 : 0);
        if (row.refused) {
            EXPECT_TRUE(refusals.first().contains(QString::fromLatin1(row.mid)))
                << refusals.first().toStdString();
        }
    }
    Log::setSink(nullptr);
}

// A body read from Qt's values still has its number judged on the line's text, and refused once.
TEST(EnvelopeReading, ANumberIsJudgedOnTheLinesTextWhenOnlyTheBodyIsReadByQt) {
    QStringList warnings;
    Log::setSink([&](const QString& line) { warnings << line; });
    // Read as a double, this number would become the smallest allowed value and pass, so the
    // refusal shows that the line's own text was used.
    const auto m =
        MessageModel::fromLine(R"({"type":"single_notice","mid":-9223372036854775809,"body":{"title":"t"}})");
    // The sink refers to the local list, so it is removed before the list goes out of scope.
    Log::setSink(nullptr);
    EXPECT_EQ(m->type, u"single_notice"_s);
    EXPECT_TRUE(m->midRefused);
    EXPECT_EQ(m->refusedMid, QByteArray("-9223372036854775809"));
    EXPECT_EQ(warnings.filter(u"-9223372036854775809 is past the 64-bit range"_s).size(), 1)
        << warnings.join(u'\n').toStdString();
    // No second warning of another wording either: reading the body through Qt's values doesn't
    // report the number again.
    EXPECT_EQ(warnings.size(), 1);
}

// Where only Qt reads the line (an escaped key, a key written twice), the number is still judged on its
// text in the line, as a line read in place has it: the text of the "mid" Qt keeps, the last of two, its
// key written with escapes or not.
TEST(EnvelopeReading, ALineOnlyQtReadsJudgesTheNumberOnItsText) {
    const struct {
        QByteArray line;
        qint64 mid; // 0 with refused
        // Empty for an accepted number. Blanks around the value are not part of it, as the second
        // row shows, but a text's quotes are.
        QByteArray refusedMid;
    } rows[] = {
        {R"({"typ\u0065":"chat_message","id":"M-1","mid":1e300})", 0, "1e300"},
        {R"({"type":"chat_message","id":"M-1","m\u0069d" : -9223372036854775809 })", 0,
         "-9223372036854775809"},
        {R"({"type":"chat_message","id":"M-1","mid":"7","mid":9223372036854775808})", 0,
         "9223372036854775808"},
        {R"({"type":"chat_message","id":"M-1","mid":9223372036854775808,"mid":7})", 7, {}},
        {R"({"type":"chat_message","id":"M-1","mid":7,"m\u0069d":"9223372036854775808"})", 0,
         R"("9223372036854775808")"},
        {R"({"type":"chat_message","id":"M-1","x":{"mid":1e300,"y":["mid",1]},"mid":7,"\u0078":1})", 7, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        const auto m = MessageModel::fromLine(row.line);
        EXPECT_EQ(m->type, u"chat_message"_s);
        EXPECT_EQ(m->mid, row.mid);
        // The row's text stands for the flag too: there is a refused text exactly when the number
        // is refused.
        EXPECT_EQ(m->midRefused, !row.refusedMid.isEmpty());
        EXPECT_EQ(m->messageId.isEmpty(), m->midRefused);
        EXPECT_EQ(m->refusedMid, row.refusedMid);
    }
}

TEST(EnvelopeReading, NumbersInTextFieldsBecomeTheirDecimalText) {
    EXPECT_EQ(read(R"({"type":"chat_message","aid":123})")->aid, u"123"_s);
}

// The fields have a fixed order of reading, and those before the bad one keep what they got. In
// the last row "ver" is missing and is passed before "datetime" stops the reading, so the version
// is empty; in the first row the stop at "aid" comes earlier and "4.1" remains.
TEST(EnvelopeReading, AWrongKindStopsTheReadingWhereItStands) {
    struct Row {
        const char* line;
        const char* aid;
        const char* type;
        const char* version;
        // An "ack" gets a body object even when the line has no "body" key, so false means that
        // the reading stopped before the body's turn.
        bool body;
    } rows[] = {
        {R"({"aid":null,"type":"ack"})", "", "", "4.1", false},
        {R"({"aid":"a","type":["ack"]})", "a", "", "4.1", false},
        {R"({"aid":"a","type":"ack","ver":{"v":1}})", "a", "ack", "4.1", false},
        {R"({"aid":"a","type":"ack","ver":"5","mid":[1],"body":{}})", "a", "ack", "5", false},
        {R"({"aid":"a","type":"ack","datetime":null,"body":{}})", "a", "ack", "", false},
    };
    for (const Row& row : rows) {
        const auto m = read(row.line);
        // QString compares a null text equal to an empty one, so these checks don't tell the two
        // apart.
        EXPECT_EQ(m->aid, QString::fromUtf8(row.aid)) << row.line;
        EXPECT_EQ(m->type, QString::fromUtf8(row.type)) << row.line;
        EXPECT_EQ(m->version, QString::fromUtf8(row.version)) << row.line;
        EXPECT_EQ(bool(m->subMsgModel), row.body) << row.line;
    }
}

TEST(EnvelopeReading, UnreadableLinesGiveTheInitialEnvelope) {
    // Covers empty input, JSON that is not an object, an object cut short, bytes that are not
    // UTF-8, and brackets nested so deep that a recursive reader without a depth limit could run
    // out of stack.
    const QByteArray lines[] = {
        "",
        "not json",
        "[1,2,3]",
        "42",
        "\"text\"",
        "null",
        "{\"type\":\"ack\"",
        "\xff\xfe{}",
        "{\"type\":\"a\xc3\"}",
        QByteArray(100000, '['),
    };
    for (const QByteArray& line : lines) {
        const auto m = MessageModel::fromLine(line);
        EXPECT_TRUE(m->type.isEmpty()) << line.left(40).toStdString();
        // The starting version stays, unlike after a readable line without "ver", which empties
        // it.
        EXPECT_EQ(m->version, u"4.1"_s);
        EXPECT_FALSE(m->subMsgModel);
        ASSERT_TRUE(m->from);
        EXPECT_EQ(m->from->clientType, u"ios"_s);
    }
}

TEST(EnvelopeReading, TheSameTextReadsLikeTheLine) {
    MessageModel m;
    // Takes a QString instead of bytes; the message outside ASCII shows that the text survives
    // this way in.
    m.serialize(u"{\"type\":\"failure\",\"body\":{\"code\":105,\"msg\":\"被拒绝\"}}"_s);
    const auto failure = m.body<FailureSubMsgModel>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->msg, u"被拒绝"_s);
}

TEST(EnvelopeReading, TypesWithoutAnEntryHaveNoBody) {
    // The body is present in all three lines, but no object is made for it. In the last one the
    // "type" inside the body must not be taken for the envelope's own.
    EXPECT_FALSE(read(R"({"type":"chat_transfer_group","body":{"groupId":1}})")->subMsgModel);
    EXPECT_FALSE(read(R"({"type":"auth","body":{"token":"x"}})")->subMsgModel);
    EXPECT_FALSE(read(R"({"body":{"type":"text"}})")->subMsgModel);
}

TEST(EnvelopeReading, AMissingBodyLeavesTheInitialValues) {
    const auto m = read(R"({"type":"get_notice_type"})");
    const auto notices = m->body<GetNoticeType>();
    ASSERT_TRUE(notices);
    // The body object exists but was never filled, so the value is undefined rather than null or
    // an empty array.
    EXPECT_TRUE(notices->notices.isUndefined());

    // The envelope is a temporary that is gone after this statement, so the test relies on body()
    // returning a pointer that keeps the body alive.
    const auto notice = read(R"({"type":"single_notice"})")->body<SingleNoticeSubMsgModel>();
    ASSERT_TRUE(notice);
    // Stays at -1 only because no body was read: a body that merely lacks the key gives 0, as the
    // single_notice row in BodyTypesTest.cpp shows.
    EXPECT_EQ(notice->outNoticeId, -1);
}

TEST(EnvelopeReading, AddressesAreReadOnlyFromObjects) {
    // The default app of an address depends on this flag, so it is set before a line is read.
    MessageModel::isYqWaiter(false);
    const auto notObject = read(R"({"type":"ack","from":"abc","to":[1]})");
    EXPECT_FALSE(notObject->from);
    EXPECT_FALSE(notObject->to);

    // The sender has no "app" and gets the default, while the receiver's empty "app" is kept as
    // given. The receiver's "clientType" is not taken over.
    const auto m = read(R"({"type":"ack","from":{"pin":"p1"},"to":{"pin":"p2","app":"","clientType":"pc"}})");
    ASSERT_TRUE(m->from && m->to);
    EXPECT_EQ(m->from->pin, u"p1"_s);
    EXPECT_EQ(m->from->app, u"im.waiter"_s);
    EXPECT_EQ(m->to->app, u""_s);
    EXPECT_TRUE(m->to->clientType.isEmpty());

    const auto odd = read(R"({"type":"ack","from":{"pin":{"x":1},"app":null}})");
    ASSERT_TRUE(odd->from);
    // A null "app" counts as given and becomes empty text; the default is for a missing key.
    EXPECT_EQ(odd->from->app, u""_s);
    EXPECT_EQ(odd->from->pin, u""_s);

    MessageModel::isYqWaiter(true);
    EXPECT_EQ(read(R"({"type":"ack","from":{"pin":"p1"}})")->from->app, u"vu.ruvozi"_s);
    // Puts the flag back, since it would otherwise carry over into later tests.
    MessageModel::isYqWaiter(false);
}

TEST(EnvelopeReading, GetAppPinLowersThePinInPlace) {
    MessageSourceModel source;
    source.app = u"im.waiter"_s;
    source.pin = u"JdUser_A"_s;
    // App and pin are joined without a separator. The call changes the object, so a caller that
    // needs the pin in its first spelling has to copy it beforehand.
    EXPECT_EQ(source.getAppPin(), u"im.waiterjduser_a"_s);
    EXPECT_EQ(source.pin, u"jduser_a"_s);
}

TEST(EnvelopeReading, TheFactoryKnowsOnlyItsTable) {
    const auto& factory = SubMessageModelFoctory::sharedInstance();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<ChatGetTransferGroup_Down>(factory.create(u"chat_get_transfer_group"_s)));
    EXPECT_FALSE(factory.create(u"chat_transfer_group"_s));
    EXPECT_FALSE(factory.create(QString()));
    // The lookup is case-sensitive: "chat_message" has an entry, this spelling has none.
    EXPECT_FALSE(factory.create(u"Chat_Message"_s));
    // Each call gives a new object.
    EXPECT_NE(factory.create(u"ack"_s), factory.create(u"ack"_s));
}

TEST_F(EnvelopeWriting, ANewEnvelopeWritesOnlyWhatItHas) {
    // Set before the envelope is built, because its addresses take their app from the flag.
    MessageModel::isYqWaiter(false);
    MessageModel m;
    m.type = u"out"_s;
    // The written text is parsed again and compared as a value, so key order plays no part. Only
    // the sender carries a clientType.
    EXPECT_EQ(QJsonValue(json(m.deserialize().toUtf8().constData())),
              json(R"({"type":"out","ver":"4.1","id":"ID-1",)"
                   R"("from":{"app":"im.waiter","clientType":"ios"},"to":{"app":"im.waiter"}})"));
}

TEST_F(EnvelopeWriting, EveryWriteGivesANewIdAndLeavesServerFieldsOut) {
    MessageModel m;
    m.type = u"chat_message"_s;
    m.aid = u"S1"_s;
    // The server's fields get values here, so their absence from the line below can't come from
    // being empty.
    m.mid = 99;
    m.gid = u"g"_s;
    m.datetime = u"now"_s;
    m.messageId = u"OLD"_s;
    const QByteArray first = m.toLine();
    const QByteArray second = m.toLine();
    // Each write stores its new id in the object, replacing "OLD" and then "ID-1". Code that needs
    // the id of a sent line must read it after the write.
    EXPECT_EQ(m.messageId, u"ID-2"_s);
    EXPECT_TRUE(first.contains("\"id\":\"ID-1\""));
    EXPECT_TRUE(second.contains("\"id\":\"ID-2\""));
    for (const char* key : {"\"mid\"", "\"gid\"", "\"datetime\""})
        EXPECT_FALSE(second.contains(key)) << key;
    // The one line feed ends the line, so a reader can split a stream of messages at it.
    EXPECT_TRUE(second.endsWith('\n'));
    EXPECT_EQ(second.count('\n'), 1);
}

TEST_F(EnvelopeWriting, LineFeedsInTextsStayEscapedOnTheOneLine) {
    MessageModel m;
    m.type = u"chat_message"_s;
    auto body = std::make_shared<ChatMessageSubMsgModel>();
    auto text = std::make_shared<TextChatMessage>();
    text->content = u"line one\nline two"_s;
    // The type is set along with the content object: on reading back, it tells which kind of
    // content to build.
    body->type = u"text"_s;
    body->realChatMessage = text;
    m.subMsgModel = body;
    const QByteArray line = m.toLine();
    // The line feed in the content is written as a backslash and an n, so only the closing one is
    // counted.
    EXPECT_EQ(line.count('\n'), 1);
    // The line goes back in with its line feed at the end, which the reader accepts.
    const auto back = MessageModel::fromLine(line);
    const auto chat = back->body<ChatMessageSubMsgModel>();
    ASSERT_TRUE(chat);
    EXPECT_EQ(std::dynamic_pointer_cast<TextChatMessage>(chat->realChatMessage)->content, text->content);
    EXPECT_EQ(back->messageId, m.messageId);
}

TEST_F(EnvelopeWriting, AHeaderOnlyBodyWritesNoBodyKey) {
    MessageModel m;
    m.type = u"status_sub"_s;
    m.subMsgModel = std::make_shared<SubMessageModel>();
    EXPECT_TRUE(m.toJson().contains("body"_L1)); // the base writes an empty object
    // The pointer decides whether the key is written, not the content: an empty body object still
    // gives "body", a null pointer leaves it out.
    m.subMsgModel.reset();
    EXPECT_FALSE(m.toJson().contains("body"_L1));
}
