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
        {"{\"aid\":\"tab\tinside\",\"type\":\"chat_message\"}", false},
        {R"({"aid":"x","type":"chat_message"} trailing)", false},
        {R"({"aid":"x","type":"chat_message",})", false},
        {R"({"aid":"x" "type":"chat_message"})", false},
        // Nested deeper than any message goes: no message, and Qt is not asked.
        {R"({"aid":"x","type":"chat_message","deep":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}",
         false, false},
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
        EXPECT_EQ(describe(*MessageModel::fromLine(row.line)), describe(expected));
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

// The bounds of a line are counted on its structure only: brackets, quotes and colons inside texts
// (escaped quotes included) count for nothing, and each object's keys are its own.
TEST(LineReading, TheBoundsCountObjectsListsAndKeysNotWhatTextsHold) {
    const auto keys = [](int count) {
        QByteArray object = "{";
        for (int i = 0; i < count; ++i)
            object += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
        return object + "}";
    };
    const auto nested = [](int depth) {
        return QByteArray(depth - 1, '[') + R"({"a":1})" + QByteArray(depth - 1, ']');
    };
    using M = JsonLineReader::Measure;
    const struct {
        const char* what;
        QByteArray line;
        M measure;
    } rows[] = {
        {"texts full of brackets and colons",
         R"({"content":")" + QByteArray(5000, '[') + QByteArray(5000, ':') + R"(\"{[:","x":"\\"})", M::Fits},
        {"keys at the bound", keys(JsonLineReader::kMaxKeys), M::Fits},
        {"one key past it", keys(JsonLineReader::kMaxKeys + 1), M::TooManyKeys},
        {"many objects of few keys", "[" + (keys(3) + ",").repeated(5000) + "{}]", M::Fits},
        {"as deep as the bound", nested(JsonLineReader::kMaxDepth), M::Fits},
        {"one level deeper", nested(JsonLineReader::kMaxDepth + 1), M::TooDeep},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(JsonLineReader::measure(row.line), row.measure) << row.what;
    }
}
