// The line a send writes must be the very text Qt writes for toJson(), and its trace the text Qt writes
// for toJson() with every secret masked: each case here compares the two.
#include "TestJson.h"

#include "platform/log/Log.h"
#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/JsonLineWriter.h"
#include "protocol/MessageModel.h"
#include "protocol/ReceiptBodies.h"
#include "protocol/SessionBodies.h"
#include "protocol/SubMessageModelFoctory.h"

#include <QJsonObject>

#include <bit>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The ends of the 64-bit range. Neither 9223372036854775807 nor most of its neighbours have an
// exact double, so a writer that went through double would print other digits for kMax.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Matches whole keys, case included: "token" is a secret, "Token" is not. The list has to agree
// with the keys the writer masks in its trace, or the trace comparisons fail as soon as a
// differing key turns up with a text under it.
bool secretKey(const QString& key) {
    static const QStringList keys = {u"aid"_s,        u"token"_s,        u"loginToken"_s,  u"apnsToken"_s,
                                     u"apns_token"_s, u"obxAccessKey"_s, u"obxSecretKey"_s};
    return keys.contains(key);
}

// Rebuilds the value from the inside out instead of editing the JSON text, so masking happens
// before Qt escapes anything. A writer that masked the already escaped form of a secret would give
// a different trace.
QJsonValue masked(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Only a text is masked. A number, list or object under a secret key is walked like
            // one under any other key, so in {"token":{"aid":"x"}} it is the inner "aid" that gets
            // masked.
            out.insert(it.key(), secretKey(it.key()) && it->isString() ? QJsonValue(Log::mask(it->toString()))
                                                                       : masked(*it));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(masked(item));
        return out;
    }
    // Reached by scalars, including a text that stands in a list: without a key of its own it is
    // not taken for a secret.
    return value;
}

// The root of a QJsonDocument is an object or a list, so callers must wrap a bare scalar in a
// QJsonArray first. Passed as it is, the number 5 would turn into an empty list here and come out
// as "[]".
QByteArray qtText(const QJsonValue& value) {
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

// Writes the model's line and checks it and its trace against Qt's texts.
void expectQtLine(MessageModel& model, const std::string& name) {
    QString trace;
    // One call fills both the line and the trace, so the two are checked as products of the same
    // pass over the model.
    const QByteArray line = model.toLine(&trace);
    const QJsonObject json = model.toJson();
    // The line ends in a newline and the trace does not: an empty object is "{}\n" on the wire and
    // "{}" in the trace. std::string compares by length, so zero bytes do not cut the comparison
    // short.
    EXPECT_EQ(line.toStdString(), (qtText(json) + '\n').toStdString()) << name;
    EXPECT_EQ(trace, QString::fromUtf8(qtText(masked(json)))) << name;
}

QString lone(char16_t unit) {
    return QString(QChar(unit));
}

// Texts that take every branch of the escaping.
const QStringList& trickyTexts() {
    // In the text of lone halves the order matters: 0xd83d is followed by "x", 0xde00 has no high
    // half before it, and 0xdbff ends the text. Putting 0xde00 straight after 0xd83d would make a
    // valid emoji and lose the case. The tests also step through this list by index, so its length
    // decides which texts meet.
    static const QStringList texts = {
        u"say \"hi\""_s,
        u"back\\slash/and/slash"_s,
        u"\b\f\n\r\t"_s,
        QString(QChar(0)) + u"\u0001\u001f\u007f\u0080"_s,
        u"你好，éü"_s,
        u"😀 emoji 👍🏽"_s,
        u""_s,
        lone(0xd83d) + u"x"_s + lone(0xde00) + lone(0xdbff),
        u"\u2028\ufeff\uffff"_s,
        u"A1B2C3D4E5F6G7"_s,
    };
    return texts;
}

// A JSON value of every kind, nested, with the texts above and numbers at Qt's edges.
class RandomJson {
public:
    // A fixed seed repeats the same values from run to run of one build, so a failing index can be
    // reproduced. Another standard library may draw differently, as the distributions are not
    // specified to the bit.
    explicit RandomJson(unsigned seed) : random_(seed) {}

    QString text() {
        // Holds both sides of the UTF-8 length steps (0x7f and 0x80, 0x7ff and 0x800) and
        // characters that are JSON syntax outside a text. Units are drawn one by one, so surrogate
        // halves mostly stand alone, but 0xd83d followed by 0xde00 forms a real pair.
        static const char16_t units[] = {u'a',   u'Z',   u'0',   u' ',   u'"',   u'\\',  u'/',   u'\b',
                                         u'\f',  u'\n',  u'\r',  u'\t',  0x00,   0x01,   0x1f,   0x7f,
                                         0x80,   0xe9,   0x7ff,  0x800,  0x4f60, 0xfeff, 0xffff, 0xd83d,
                                         0xde00, 0xdbff, 0xdc00, 0x2028, u'}',   u':',   u',',   u'u'};
        QString out;
        // Gives 0 to 11 units, so empty texts occur too.
        const int length = pick(12);
        for (int i = 0; i < length; ++i)
            out += QChar(units[pick(std::size(units))]);
        return out;
    }

    QJsonValue number() {
        // Some literals are not what they look like: 9007199254740993.0 is rounded to
        // 9007199254740992 and 4503599627370496.5 to 4503599627370496, as doubles of that size
        // have no room for the last digit or the half.
        static const double doubles[] = {0.1,
                                         -2.25,
                                         1e16,
                                         1e21,
                                         1e-7,
                                         5e-324,
                                         1e300,
                                         -1e300,
                                         1.0 / 3,
                                         123456.789,
                                         9007199254740993.0,
                                         -0.0,
                                         1e15,
                                         2e-5,
                                         4503599627370496.5};
        // Here 9007199254740993 stays exact, being a qint64. Together with the same digits among
        // the doubles, it shows whether integers and doubles are kept apart.
        static const qint64 integers[] = {
            0, -1, kMax, kMin, 9007199254740992, 9007199254740993, -9007199254740993};
        switch (pick(5)) {
        case 0:
            return doubles[pick(std::size(doubles))];
        case 1:
            return integers[pick(std::size(integers))];
        case 2:
            // Any bit pattern may come up, NaN and the infinities included. JSON has no form for
            // those, and Qt writes null.
            return std::bit_cast<double>(std::uniform_int_distribution<quint64>()(random_));
        case 3:
            // The random shift spreads the numbers over all lengths: a shift of 63 leaves 0 or 1,
            // while a shift of 0 keeps 64 bits and may set the sign, giving a negative number.
            return static_cast<qint64>(std::uniform_int_distribution<quint64>()(random_) >> pick(64));
        default:
            return std::uniform_int_distribution<int>(-100000, 100000)(random_) / 100.0;
        }
    }

    QJsonValue value(int depth) {
        // Cases 6 and 7 make lists and objects and are drawn only while depth is above 0. Each
        // level passes depth - 1, so the recursion ends in scalars: value(4) nests at most four
        // containers.
        switch (pick(depth > 0 ? 8 : 6)) {
        case 0:
            return QJsonValue::Null;
        case 1:
            return pick(2) == 0;
        case 2:
        case 3:
            return number();
        case 4:
        case 5:
            return text();
        case 6: {
            QJsonArray array;
            for (int i = pick(4); i > 0; --i)
                array.append(value(depth - 1));
            return array;
        }
        default: {
            QJsonObject object;
            for (int i = pick(5); i > 0; --i) {
                // Half of the keys come from this list, so secrets turn up often. The last two
                // sort differently by encoding: in UTF-16 units the emoji (0xd83d) comes before
                // U+FF41, in UTF-8 bytes (0xf0 against 0xef) after it, so a wrong member order
                // shows.
                static const QString keys[] = {u"aid"_s, u"token"_s, u"apns_token"_s, u"obxSecretKey"_s,
                                               u"pin"_s, u"é"_s,     u"😀"_s,          u"ａ"_s};
                // A repeated key replaces the earlier value, so the object may end up with fewer
                // members than draws. Key and value are arguments of one call, so the compiler
                // chooses which draws first, and the sequence for a seed may differ between
                // compilers.
                object.insert(pick(2) ? keys[pick(std::size(keys))] : text(), value(depth - 1));
            }
            return object;
        }
        }
    }

private:
    // Gives 0 to n - 1. n must be at least 1, since a distribution from 0 to -1 is undefined.
    int pick(std::size_t n) { return std::uniform_int_distribution<int>(0, int(n) - 1)(random_); }
    std::mt19937 random_;
};

} // namespace

TEST(LineWriter, ScalarsAreWrittenAsQtWritesThem) {
    // Undefined becomes null once it is put in a QJsonArray, and the doubles that are not finite
    // are written as null as well. Whole doubles such as 9007199254740992.0 stand beside true
    // integers because the two may be formatted by different rules.
    QList<QJsonValue> values = {true,
                                false,
                                QJsonValue::Null,
                                QJsonValue::Undefined,
                                0,
                                -1,
                                kMax,
                                kMin,
                                0.5,
                                -0.0,
                                1e16,
                                1e21,
                                1e-7,
                                5e-324,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                9007199254740992.0,
                                123456789012345678.0,
                                1.0 / 3};
    for (const QString& text : trickyTexts())
        values.append(text);
    for (const QJsonValue& value : values) {
        JsonLineWriter writer;
        writer.value(QJsonArray{value});
        EXPECT_EQ(writer.text().toStdString(), qtText(QJsonArray{value}).toStdString());
    }
}

TEST(LineWriter, AnyValueIsWrittenAndTracedAsQtWritesIt) {
    RandomJson random(20261212);
    for (int i = 0; i < 3000; ++i) {
        const QJsonValue value = random.value(4);
        // This writer is asked for a trace besides the text; the scalar test above builds its
        // writer without one.
        JsonLineWriter writer(true);
        writer.value(QJsonArray{value});
        const QByteArray expected = qtText(QJsonArray{value});
        // ASSERT stops at the first difference, so one fault does not print thousands of failures.
        // The index names the draw, and the trace check below prints the JSON that caused it.
        ASSERT_EQ(writer.text().toStdString(), expected.toStdString()) << i;
        ASSERT_EQ(writer.trace(), QString::fromUtf8(qtText(masked(QJsonArray{value}))))
            << expected.toStdString();
    }
}

TEST(LineWriter, EnvelopesWithAnyTexts) {
    MessageModel::isYqWaiter(true);
    const QStringList& texts = trickyTexts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& a = texts[i];
        // With ten texts, the offsets 3 and 5 give three different ones per round: round 0 uses
        // texts 0, 3 and 5, round 9 uses 9, 2 and 4. Over the loop each field filled below takes
        // each text once.
        const QString& b = texts[(i + 3) % texts.size()];
        const QString& c = texts[(i + 5) % texts.size()];
        MessageModel model;
        model.aid = a;
        model.type = b;
        model.version = c;
        model.from->pin = b;
        model.from->app = c;
        model.from->clientType = a;
        model.to->pin = c;
        model.to->app = a;
        model.to->clientType = b;
        expectQtLine(model, "texts from " + std::to_string(i));
    }
    // Without addresses, body or any text, and with a body of the base class (an empty object).
    MessageModel bare;
    bare.from = nullptr;
    bare.to = nullptr;
    bare.version.clear();
    expectQtLine(bare, "bare");
    bare.subMsgModel = std::make_shared<SubMessageModel>();
    expectQtLine(bare, "empty body");
    // The sender is now present with its fields untouched, while the receiver is still null, so an
    // empty address and an absent one are compared in one line.
    bare.from = std::make_shared<MessageSourceModel>();
    expectQtLine(bare, "empty address");
}

// Every received type, its body read from values of every kind and written back.
TEST(LineWriter, EveryBodyTypeIsWrittenAsQtWritesIt) {
    const QStringList types = SubMessageModelFoctory::sharedInstance().types();
    // Pins the number of registered types. Adding or removing one stops the test here, a reminder
    // to check that the key list below covers what the new body reads.
    ASSERT_EQ(types.size(), 44);
    // The keys the bodies read, each given a value of a kind that changes from round to round.
    const char* keys[] = {"aid",
                          "app",
                          "appId",
                          "chatinfo",
                          "code",
                          "content",
                          "createdTime",
                          "ct",
                          "customer",
                          "D",
                          "d",
                          "data",
                          "dataVersion",
                          "datetime",
                          "desc",
                          "duration",
                          "ec",
                          "format",
                          "group",
                          "groupId",
                          "groupid",
                          "groupName",
                          "groupname",
                          "groupType",
                          "h",
                          "height",
                          "id",
                          "inf",
                          "isLastVersion",
                          "kind",
                          "level",
                          "logintime",
                          "mallId",
                          "mallName",
                          "mallType",
                          "message",
                          "message_id",
                          "mid",
                          "msg",
                          "msgtext",
                          "name",
                          "nickname",
                          "noticeId",
                          "nType",
                          "obxAccessKey",
                          "obxHost",
                          "obxSecretKey",
                          "orgId",
                          "pid",
                          "pin",
                          "profile",
                          "reason",
                          "resultCode",
                          "s",
                          "send",
                          "sender",
                          "servicesend",
                          "sex",
                          "source",
                          "status",
                          "summary",
                          "t",
                          "thumbnail",
                          "time",
                          "title",
                          "token",
                          "type",
                          "uid",
                          "url",
                          "username",
                          "users",
                          "v",
                          "val",
                          "venderid",
                          "verified",
                          "version",
                          "waiter",
                          "width",
                          "workTime"};
    RandomJson random(7);
    // Six fixed values, ten texts and six random ones make 22, which is also the number of rounds.
    QList<QJsonValue> values = {kMax, kMin, 1.5, -1e300, true, QJsonValue::Null};
    for (const QString& text : trickyTexts())
        values.append(text);
    for (int i = 0; i < 6; ++i)
        values.append(random.value(3));
    int bodies = 0;
    for (qsizetype round = 0; round < values.size(); ++round) {
        QJsonObject sink;
        for (qsizetype k = 0; k < qsizetype(std::size(keys)); ++k)
            sink.insert(QLatin1StringView(keys[k]), values[(k + round) % values.size()]);
        for (const QString& type : types) {
            // The body is tried as an object and as a list of two, so that a type which reads only
            // one of these shapes still gets it.
            for (const QJsonValue& body : {QJsonValue(sink), QJsonValue(QJsonArray{sink, sink})}) {
                const auto model = MessageModel::fromJson(
                    QJsonObject{{"type", type}, {"aid", values[round]}, {"body", body}});
                expectQtLine(*model, type.toStdString() + " round " + std::to_string(round));
                bodies += model->toJson().contains("body"_L1);
            }
        }
    }
    // Guards against passing on nothing: a body that was not read would be missing from both texts
    // and still compare equal. Of the 22 * 44 * 2 = 1936 models, more than 1000 must really write
    // one.
    EXPECT_GT(bodies, 1000);
}

// Bodies the client sends, with secrets and texts that need escapes.
TEST(LineWriter, OutgoingBodiesAreWrittenAsQtWritesThem) {
    MessageModel model;
    model.aid = u"3F2A9C1E-77D0-4C4B-9E55-000000000001"_s;
    model.type = u"auth"_s;
    auto auth = std::make_shared<AuthSubMsgModel>();
    // Quote, backslash and newline inside a secret check that masking and escaping happen in the
    // same order as in masked().
    auth->token = u"tok\"en\\with\nescapes-0123456789"_s;
    auth->apnsToken = u"推送令牌😀"_s;
    model.subMsgModel = auth;
    expectQtLine(model, "auth");

    auto card = std::make_shared<GetCard_Up>();
    card->pin = u"客户\t1"_s;
    // The model is reused and its type stays "auth" from here on; what is written for the body
    // follows the object set here. The names passed to expectQtLine only label failures.
    model.subMsgModel = card;
    expectQtLine(model, "get_card");

    // Acknowledgements write their list straight: empty, and with texts left out, escapes and a large number.
    auto acks = std::make_shared<MsgReadRecvAckSubMsgModel>();
    model.subMsgModel = acks;
    expectQtLine(model, "msg_read_ack empty");
    // The model shares this object, so filling the list now changes what it writes next.
    // 9007199254740993 would end in 2 if it passed through a double, and the null texts, the 0 and
    // the -7 test the values most easily dropped or misprinted.
    acks->ackList = {MsgReadRecvAckItem{u"买家\"1"_s, u"vu.ruvozi"_s, 9007199254740993},
                     MsgReadRecvAckItem{u"q"_s, QString(), 0}, MsgReadRecvAckItem{QString(), u"a"_s, -7}};
    expectQtLine(model, "msg_read_ack");

    auto text = std::make_shared<TextChatMessage>();
    text->content = u"line one\nline \"two\" \\ 😀"_s;
    auto chat = std::make_shared<ChatMessageSubMsgModel>();
    chat->type = u"text"_s;
    chat->realChatMessage = text;
    ChatInfo info;
    info.wname = u"夏季新款"_s;
    info.price = u"129.00"_s;
    chat->chatinfo = info;
    model.subMsgModel = chat;
    expectQtLine(model, "chat_message");

    auto profile = std::make_shared<SetUserInfo>();
    // Free-form JSON inside a typed body: the token sits in an object within a list, so the trace
    // must mask at depth, and "big" and "small" are kMax and kMin, which must keep their last
    // digits.
    profile->profile =
        json(R"({"nickname":"小王","tags":[1,2.5,-1e300,[[]],{"token":"in-\"depth\"-secret"}],)"
             R"("big":9223372036854775807,"small":-9223372036854775808,"none":null})")
            .toObject();
    model.subMsgModel = profile;
    expectQtLine(model, "set_user_info");
}
