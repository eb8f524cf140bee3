#include "platform/net/LineSocket.h"
#include "protocol/QwShopProtocol.h"

#include <gtest/gtest.h>

TEST(LineBuffer, CutsLinesWhateverTheReadsLookLike) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"one line split over reads", {"{\"a\"", ":1", "}\n"}, {"{\"a\":1}"}},
        {"several lines in one read", {"{}\n[]\n{\"b\":2}\n"}, {"{}", "[]", "{\"b\":2}"}},
        {"line end starts the next read", {"x", "\ny\n"}, {"x", "y"}},
        {"an unfinished line stays", {"x\nunfinished"}, {"x"}},
        {"empty lines", {"\n\n"}, {"", ""}},
        // UTF-8 cut in the middle of a character is joined again.
        {"split inside a character", {"\xE5\xBC", "\xA0\n"}, {"\xE5\xBC\xA0"}},
    };
    for (const Case& c : cases) {
        LineBuffer buffer;
        QList<QByteArray> lines;
        for (const QByteArray& read : c.reads) {
            lines += buffer.append(read);
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(LineBuffer, SkipsAnOversizedLineAndKeepsTheNext) {
    LineBuffer buffer(8);
    QList<QByteArray> lines = buffer.append("short\n0123456");
    lines += buffer.append("789abcdef");
    lines += buffer.append("more of it\nnext\n");
    EXPECT_EQ(lines, (QList<QByteArray>{"short", "next"}));
    // A line of exactly the cap is kept.
    EXPECT_EQ(buffer.append("12345678\n"), QList<QByteArray>{"12345678"});
}

TEST(DecodeLine, LineBreakCodesAndLeadingHash) {
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {"{\"a\":1}", "{\"a\":1}"},
        // Between tokens the code is whitespace.
        {"{\"a\":1,#xD\"b\":2}", "{\"a\":1,\n\"b\":2}"},
        // Inside a string it becomes the escape, so the text keeps its line break.
        {"{\"t\":\"x#xDy\"}", "{\"t\":\"x\\ny\"}"},
        // An escaped quote does not end the string.
        {"{\"t\":\"q\\\"#xD\"}", "{\"t\":\"q\\\"\\n\"}"},
        {"{\"t\":\"\\\\\",#xD\"u\":1}", "{\"t\":\"\\\\\",\n\"u\":1}"},
        // One leading "#" goes; a second one stays.
        {"#{\"a\":1}", "{\"a\":1}"},
        {"##{\"a\":1}", "#{\"a\":1}"},
        {"#xD{\"a\":1}", "\n{\"a\":1}"},
        {"##xD{}", "\n{}"},
        {"#x", "x"},
        {"", ""},
        {"#", ""},
        // A "#" that starts no code stays, before a code and after one.
        {"{\"t\":\"#x#\"}", "{\"t\":\"#x#\"}"},
        {"{\"t\":\"#1\"}#xD", "{\"t\":\"#1\"}\n"},
        {"#{\"t\":\"a#xD#\"}", "{\"t\":\"a\\n#\"}"},
        {"{\"t\":\"#xd#XD#x\"}", "{\"t\":\"#xd#XD#x\"}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QwShopProtocol::decodeLine(c.in), c.out) << c.in.toStdString();
    }
}

TEST(TraceText, MasksSecretsWhereverTheyStand) {
    const QByteArray line =
        R"({"aid":"A1B2C3D4E5F6","type":"auth_result","body":{"obxSecretKey":"sk-0123456789",)"
        R"("obxAccessKey":"ak-0123456789","code":"0","token":"5DEADBEEF5DEADBEEF",)"
        R"("loginToken":"lt-0123456789","apnsToken":"push-0123456789",)"
        R"("list":[{"apns_token":"push-abcdefghijk"}]}})";
    const QString trace = QwShopProtocol::traceText(line);
    for (const char* secret : {"A1B2C3D4E5F6", "sk-0123456789", "ak-0123456789", "5DEADBEEF5DEADBEEF",
                               "lt-0123456789", "push-0123456789", "push-abcdefghijk"}) {
        EXPECT_FALSE(trace.contains(QLatin1String(secret))) << secret;
    }
    EXPECT_TRUE(trace.contains(QLatin1String("auth_result")));
    EXPECT_TRUE(trace.contains(QLatin1String("\"code\":\"0\"")));
    // However the line is written, no secret survives and the rest of the line does.
    const QByteArray escaped = R"(a\"b\\c 12345)";
    const QByteArray lines[] = {
        // Written compactly, with escapes inside the secret.
        R"({"aid":")" + escaped + R"(","type":"msg","body":{"text":"hello"}})",
        // With spaces: the pairs do not match the compact text.
        R"({ "aid" : ")" + escaped + R"(", "type" : "msg", "body" : { "text" : "hello" } })",
        // A repeated key: the parsed object shows one of the two values.
        R"({"aid":"first-1234567890","aid":")" + escaped + R"(","type":"msg","body":{"text":"hello"}})",
        // The pair quoted inside a string value, before the real one.
        R"({"body":{"text":"hello \"aid\":\")" + escaped + R"(\""},"aid":")" + escaped + R"(","type":"msg"})",
        // A secret key whose value is not a string.
        R"({"aid":")" + escaped + R"(","token":12345678901,"type":"msg","body":{"text":"hello"}})",
    };
    for (const QByteArray& written : lines) {
        const QString text = QwShopProtocol::traceText(written);
        EXPECT_TRUE(text.contains(QLatin1String("hello"))) << written.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("first-1234567890"))) << written.toStdString();
        EXPECT_EQ(text.count(QString::fromUtf8(escaped)), written.contains("hello \\") ? 1 : 0)
            << text.toStdString();
    }
    // A line that is not JSON is not written out at all.
    EXPECT_EQ(QwShopProtocol::traceText("token=secret"), QStringLiteral("(unreadable line of 12 bytes)"));
}

TEST(TraceText, LongLinesAreCutAfterTheLimit) {
    const qsizetype limit = QwShopProtocol::kTraceLimit;
    struct Case {
        const char* name;
        QString text;
        bool cut;
    };
    const Case cases[] = {
        {"short", QStringLiteral("hello"), false},
        {"15 MB", QString(15 * 1024 * 1024, QLatin1Char('x')), true},
        // Faces outside the basic plane (two UTF-16 units each) across the cut: with one more letter before
        // them, one of the two cases cuts inside a pair.
        {"pairs at the cut",
         QString(limit - 60, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100), true},
        {"pairs at the cut, shifted",
         QString(limit - 59, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100), true},
    };
    for (const Case& c : cases) {
        const QByteArray line =
            R"({"type":"chat_message","aid":"A1B2C3D4E5F6","body":{"content":")" + c.text.toUtf8() + R"("}})";
        const QString trace = QwShopProtocol::traceText(line);
        EXPECT_FALSE(trace.contains(QLatin1String("A1B2C3D4E5F6"))) << c.name;
        EXPECT_EQ(trace.contains(QStringLiteral("more characters)")), c.cut) << c.name;
        EXPECT_LE(trace.size(), limit + 40) << c.name;
        for (qsizetype i = 0; i < trace.size(); ++i) {
            ASSERT_FALSE(trace.at(i).isHighSurrogate() &&
                         (i + 1 == trace.size() || !trace.at(i + 1).isLowSurrogate()))
                << c.name << " at " << i;
        }
    }
}
