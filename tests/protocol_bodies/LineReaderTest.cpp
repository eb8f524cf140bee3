#include "protocol/ChatBodies.h"
#include "protocol/JsonLineReader.h"
#include "protocol/MessageModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString describe(const QJsonValue& value) {
    if (value.isUndefined())
        return u"undefined"_s;
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

QString describe(const MessageSourceModel* source) {
    return source ? u"{%1|%2|%3}"_s.arg(source->pin, source->app, source->clientType) : u"none"_s;
}

// Every field a reader fills, the null/empty distinction of texts included.
QString describe(const MessageModel& m) {
    const auto text = [](const QString& s) { return s.isNull() ? u"<null>"_s : u"'%1'"_s.arg(s); };
    QString out = u"aid=%1 type=%2 id=%3 ver=%4 mid=%5 gid=%6 datetime=%7 from=%8 to=%9"_s.arg(
        text(m.aid), text(m.type), text(m.messageId), text(m.version), QString::number(m.mid), text(m.gid),
        text(m.datetime), describe(m.from.get()), describe(m.to.get()));
    if (m.midRefused)
        out += u" refused"_s;
    if (!m.subMsgModel)
        return out + u" no body"_s;
    out += u" body="_s + describe(m.subMsgModel->deserialize());
    if (const auto chat = m.body<ChatMessageSubMsgModel>()) {
        out += u" kind="_s + text(chat->type);
        if (const auto t = std::dynamic_pointer_cast<TextChatMessage>(chat->realChatMessage))
            out += u" prompt=%1 map=%2"_s.arg(text(t->keyWordPrompt), describe(t->urlPrompMap));
        if (const auto a = std::dynamic_pointer_cast<AckChatMessage>(chat->realChatMessage))
            out += u" code=%1 msg=%2"_s.arg(a->code).arg(text(a->msg));
        if (chat->chatinfo)
            out += u" card="_s + describe(chat->chatinfo->deserialize());
    }
    return out;
}

} // namespace

// A line read in place must give exactly the envelope and body that Qt's parse gives; the lines the
// in-place reader does not take go to Qt, so they too must come out the same.
TEST(LineReading, ReadingInPlaceGivesWhatQtsParseGives) {
    const QByteArray head = R"("type":"chat_message","aid":"S1","id":"M-1","ver":"4.1","mid":880000001,)"
                            R"("datetime":"2026-01-07 12:00:00","from":{"pin":"buyer","app":"im.customer",)"
                            R"("clientType":"android"},"to":{"pin":"waiter_01","app":"vu.ruvozi"},)";
    const auto chat = [&](const QByteArray& body) { return "{" + head + R"("body":)" + body + "}"; };
    const struct Row {
        QByteArray line;
        bool inPlace;
        bool message = true; // false: no message at all, whatever Qt would read
    } rows[] = {
        {chat(R"({"type":"text","content":"你好 ok","style":"","mt":1})"), true},
        {chat(R"({"type":"text","content":"x","chatinfo":{"pid":"1001","price":"9.90","groupId":3}})"), true},
        {chat(R"({"type":"text","content":"a\"b\\c\/d\n\t\u4f60\ud83d\ude00\u0000end"})"), true},
        {chat(R"({"type":"text","content":"emoji 😀 and é"})"), true},
        {chat(R"({"type":"text","content":5,"style":true})"), true},
        {chat(R"({"type":"text","content":{"a":1},"style":"s"})"), true},
        {chat(R"({"type":"text","content":null})"), true},
        {chat(R"({"type":"image","url":"http://p/1.jpg","width":"640px","height":-480})"), true},
        {chat(R"({"type":"text","content":"x","keyWordPrompt":"kw","urlPrompMap":{"u":[1,"a",null,true]}})"),
         true},
        {chat(R"({"content":"no type","code":"7x","msg":"m"})"), true},
        {chat(R"({"type":"shake"})"), true},
        {chat(R"("just text")"), true},
        {chat(R"({"type":"text","content":"x","chatinfo":"not a card"})"), true},
        {chat(R"({"type":"text","content":"x","chatinfo":{"pid":["x"],"price":"1"}})"), true},
        {R"({"aid":123,"type":"chat_message","mid":"17x","body":{}})", true},
        {R"({"aid":null,"type":"chat_message","body":{"type":"text"}})", true},
        {R"({"type":"chat_message","from":"nobody","to":{"app":""}})", true},
        {R"({"type":"whatever","body":{"a":1}})", true},
        {R"(  {  "type" : "chat_message" , "mid" : -5 }  )", true},
        {"{}", true},
        // A number past the 64-bit range refuses the message whichever way the line is read.
        {R"({"type":"chat_message","id":"M-2","mid":"9223372036854775807"})", true},
        {R"({"type":"chat_message","id":"M-2","mid":"9223372036854775808"})", true},
        {R"({"type":"chat_message","id":"M-2","mid":" -9223372036854775809x"})", true},
        {R"({"type":"chat_message","id":"M-2","mid":9223372036854775808})", true},
        // Numbers other than short whole ones, each read by Qt from its own text.
        {R"({"type":"chat_message","mid":42.9})", true},
        {R"({"type":"chat_message","mid":1e3})", true},
        {R"({"type":"chat_message","mid":12345678901234567890})", true},
        {R"({"type":"chat_message","mid":-0})", true},
        {chat(R"({"type":"image","url":"u","width":640.5,"height":1E2,"big":1e308,"tiny":-2.5e-3})"), true},
        // Left to Qt: bodies read only from Qt's values, and lines the in-place reader does not take.
        {R"({"type":"failure","body":{"code":105,"msg":"x"}})", true},
        {R"({"type":"chat_message","mid":007})", false},
        {R"({"type":"chat_message","mid":1.})", false},
        {R"({"type":"chat_message","mid":.5})", false},
        {R"({"type":"chat_message","mid":1e})", false},
        {R"({"type":"chat_message","mid":1e400})", false},
        {R"({"type":"chat_message","mid":1e-400})", false},
        {R"({"\u0061id":"escaped key","type":"chat_message"})", false},
        {R"({"aid":"\ud800 lone","type":"chat_message"})", false},
        {"{\"aid\":\"bad \xc3\x28 utf8\",\"type\":\"chat_message\"}", false},
        {"{\"aid\":\"overlong \xc0\xaf\",\"type\":\"chat_message\"}", false},
        {"{\"aid\":\"nonchar \xef\xbf\xbf\",\"type\":\"chat_message\"}", false},
        {"{\"aid\":\"surrogate \xed\xa0\x80\",\"type\":\"chat_message\"}", false},
        {"{\"aid\":\"cut \xe4\xbd\",\"type\":\"chat_message\"}", false},
        {"{\"aid\":\"cut at the end \xe4\xbd", false},
        // A control character inside a text of the envelope is not JSON, though Qt takes it: the envelope
        // is read as Qt reads it, and refused. One beside a key written with escapes (which might name a
        // member of the envelope in disguise) gives no message.
        {"{\"aid\":\"tab\tinside\",\"type\":\"chat_message\"}", false},
        {QByteArray(R"({"type":"chat_message","aid":"nul)") + '\0' + R"(inside"})", false},
        {"{\"aid\":\"bell \\\a\",\"type\":\"chat_message\"}", false},
        {"{\"\\u0061id\":\"x\",\"type\":\"chat_message\",\"c\":\"bell\a\"}", false, false},
        {R"({"aid":"x","type":"chat_message"} trailing)", false},
        {R"({"aid":"x","type":"chat_message",})", false},
        {R"({"aid":"x" "type":"chat_message"})", false},
        {R"([{"aid":"x"}])", false},
        {"\xef\xbb\xbf{\"aid\":\"bom\"}", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        JsonLineReader reader;
        EXPECT_EQ(reader.parse(row.line), row.inPlace);
        const QJsonDocument document = QJsonDocument::fromJson(row.line);
        MessageModel expected;
        if (document.isObject() && row.message)
            expected.serialize(document.object());
        const auto model = MessageModel::fromLine(row.line);
        EXPECT_EQ(describe(*model), describe(expected));
        // A line with a fault is a message only to be refused.
        EXPECT_EQ(model->oversized, row.message && reader.fault() != JsonLineReader::Fault::None);
    }
}

// A key that appears twice is Qt's to settle: the read that meets it is thrown away and the line read
// with Qt, whichever of the two keys the fields need.
TEST(LineReading, AKeyThatAppearsTwiceIsLeftToQt) {
    const QByteArray lines[] = {
        R"({"aid":"first","aid":"second","type":"chat_message"})",
        R"({"type":"chat_message","body":{"type":"text","content":"a","content":"b"}})",
        R"({"type":"chat_message","body":{"type":"text","content":"a"},"body":{"type":"image"}})",
    };
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toStdString());
        JsonLineReader reader;
        ASSERT_TRUE(reader.parse(line));
        const QJsonDocument document = QJsonDocument::fromJson(line);
        MessageModel expected;
        expected.serialize(document.object());
        EXPECT_EQ(describe(*MessageModel::fromLine(line)), describe(expected));
    }
    // Keys the readers never ask for may repeat without sending the line to Qt.
    JsonLineReader reader;
    ASSERT_TRUE(reader.parse(R"({"x":1,"x":2,"aid":"a"})"));
    EXPECT_EQ(reader.root().value("aid"_L1).toString(), u"a"_s);
    EXPECT_FALSE(reader.declined());
    reader.root().value("x"_L1);
    EXPECT_TRUE(reader.declined());
}

// The bounds of a line are counted on its structure only: brackets, quotes, colons and commas inside texts
// (escaped quotes included) count for nothing, and each object's keys are its own. The pass that reads a
// line and the scan that measures one Qt is to read find the same fault.
TEST(LineReading, TheBoundsCountObjectsListsKeysAndValuesNotWhatTextsHold) {
    const auto keys = [](int count) {
        QByteArray object = "{";
        for (int i = 0; i < count; ++i)
            object += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
        return object + "}";
    };
    // An object of depth levels (its own included).
    const auto nested = [](int depth) {
        return R"({"a":)" + QByteArray(depth - 2, '[') + R"({"a":1})" + QByteArray(depth - 2, ']') + "}";
    };
    // An object holding a list of elements: values of the line = elements + 2.
    const auto list = [](int elements, const QByteArray& element) {
        return R"({"x":[)" + (element + ',').repeated(elements - 1) + element + "]}";
    };
    constexpr int kValues = JsonLineReader::kMaxValues;
    using F = JsonLineReader::Fault;
    const struct {
        const char* what;
        QByteArray line;
        F fault;
    } rows[] = {
        {"texts full of brackets, colons and commas",
         R"({"content":")" + QByteArray(5000, '[') + QByteArray(5000, ':') + QByteArray(5000, ',') +
             R"(\"{[:,","x":"\\"})",
         F::None},
        {"keys at the bound", keys(JsonLineReader::kMaxKeys), F::None},
        {"one key past it", keys(JsonLineReader::kMaxKeys + 1), F::TooManyKeys},
        {"as deep as the bound", nested(JsonLineReader::kMaxDepth), F::None},
        {"one level deeper", nested(JsonLineReader::kMaxDepth + 1), F::TooDeep},
        {"values at the bound", list(kValues - 2, "7"), F::None},
        {"one value past it", list(kValues - 1, "7"), F::TooManyValues},
        {"one past it in lists of lists", list(kValues / 2, "[7]"), F::TooManyValues},
        {"empty lists and objects count as one each", list(kValues - 2, "[ ]"), F::None},
        {"objects of few keys, past the bound together", list(kValues / 4, keys(3)), F::TooManyValues},
        {"a control character in a text", QByteArray(R"({"a":"x)") + '\x01' + R"("})", F::ControlCharacter},
        {"a control character after a backslash", QByteArray(R"({"a":"x\)") + '\x01' + R"("})",
         F::ControlCharacter},
        {"a backslash before the quote, then a tab", QByteArray(R"({"a":"x\")") + '\t' + R"("})",
         F::ControlCharacter},
        {"a control character after a long list",
         list(kValues - 3, R"("\t")").replace("]}", QByteArray(R"(],"c":"x)") + '\0' + R"("})"),
         F::ControlCharacter},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(JsonLineReader::measure(row.line), row.fault);
        JsonLineReader reader;
        EXPECT_EQ(reader.parse(row.line), row.fault == F::None);
        EXPECT_EQ(reader.fault(), row.fault);
    }
}

// A line with a fault (past a bound on its keys, its values or its depth, a control character in a text)
// is refused under its envelope, read wherever it stands in the line: everything else it holds (its body,
// any other member, object or list, one inside "from") is passed over unread, and a text of the envelope
// with a control character keeps it. An envelope whose number is not as it came, or one the in-place
// reader does not take (an escaped key, which may name one of its members), gives no message.
TEST(LineReading, ALinePastABoundKeepsItsEnvelopeWhereverItStands) {
    const QByteArray many = "[" + QByteArray("1,").repeated(JsonLineReader::kMaxValues) + "1]";
    const QByteArray envelope = R"("type":"chat_message","mid":7,"from":{"pin":"buyer","x":)" + many +
                                R"(,"app":"im.customer"},"to":{"pin":"waiter_01"})";
    const QByteArray body = R"("body":{"type":"text","content":"x","n":)" + many + "}";
    // The same envelope without a fault of its own, and a text with a control character.
    const QByteArray plain =
        R"("type":"chat_message","mid":7,"from":{"pin":"buyer","app":"im.customer"},"to":{"pin":"waiter_01"})";
    const QByteArray bell = QByteArray(R"("a)") + '\x01' + R"(b")";
    QByteArray keysBeside;
    for (int i = 0; i <= JsonLineReader::kMaxKeys; ++i)
        keysBeside += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    const struct {
        const char* what;
        QByteArray line;
        bool refused;
    } rows[] = {
        {"body first", "{" + body + "," + envelope + "}", true},
        {"body last", "{" + envelope + "," + body + "}", true},
        {"a list beside the envelope", "{" + envelope + R"(,"x":{"y":)" + many + "}}", true},
        {"an escaped key in the envelope", R"({"\u0061id":"a",)" + envelope + "," + body + "}", false},
        {"a body nested too deep",
         "{" + plain + R"(,"body":{"type":"text","x":)" + QByteArray(5000, '[') + QByteArray(5000, ']') +
             "}}",
         true},
        {"a list nested too deep in \"from\"",
         "{" +
             QByteArray(plain).replace(R"("app":)", R"("x":)" + QByteArray(100, '[') + QByteArray(100, ']') +
                                                        R"(,"app":)") +
             "}",
         true},
        {"a control character in the body",
         "{" + plain + R"(,"body":{"type":"text","content":)" + bell + "}}", true},
        {"a control character after a backslash in the body",
         "{" + plain + R"(,"body":{"type":"text","content":"a\)" + '\t' + R"(b","c":"\\"}})", true},
        {"a control character in a list beside the envelope",
         "{" + plain + R"(,"x":[{"y":)" + bell + R"(}],"body":{"type":"text","content":"x"}})", true},
        {"a control character in the envelope", "{" + plain + R"(,"aid":)" + bell + "}", true},
        {"a control character in \"from\"",
         "{" + QByteArray(plain).replace(R"("app":)", R"("x":)" + bell + R"(,"app":)") + "}", true},
        {"a control character in a key of \"from\"",
         "{" + QByteArray(plain).replace(R"("app":)", bell + R"(:1,"app":)") + "}", true},
        {"a control character in a key beside the envelope", "{" + bell + ":1," + plain + "}", true},
        {"a control character in a text beside the envelope", "{" + plain + R"(,"x":)" + bell + "}", true},
        {"more keys beside the envelope than an object may have",
         "{" + keysBeside + plain + R"(,"body":{"type":"text","content":"x"}})", true},
        {"a control character in the number",
         "{" + QByteArray(plain).replace(R"("mid":7)", R"("mid":"7)" + QByteArray("\x01") + R"(")") + "}",
         false},
        {"a key of the envelope twice",
         "{" + plain + R"(,"mid":8,"body":{"type":"text","content":)" + bell + "}}", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto model = MessageModel::fromLine(row.line);
        if (!row.refused) {
            EXPECT_TRUE(model->type.isEmpty());
            continue;
        }
        EXPECT_TRUE(model->refused());
        EXPECT_EQ(model->mid, 7);
        ASSERT_TRUE(model->from && model->to);
        EXPECT_EQ(model->from->pin, u"buyer"_s);
        EXPECT_EQ(model->from->app, u"im.customer"_s);
        EXPECT_EQ(model->to->pin, u"waiter_01"_s);
        // The body is there, unread.
        const auto chat = model->body<ChatMessageSubMsgModel>();
        EXPECT_TRUE(chat && chat->type.isEmpty());
    }
}
