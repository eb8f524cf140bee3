/*
 * Checks the text helpers: emptiness and equality, URL and HTML escaping, JSON reading, digests,
 * DES and Base64, and a debug trap that ends the process. Several operations exist in more than
 * one class, and the tests hold those versions to the same result or pin down where they differ.
 * Functions that can fail return an optional, so a failure stays distinct from an empty text. Some
 * tests replace a shared setting or the shared error reporter and must put it back, because later
 * tests expect the defaults.
 */
#include "TestDefaults.h"

#include "Utility/NSString_Extensions.h"
#include "Utility/Password.h"
#include "Utility/QWIMString.h"
#include "Utility/URICode.h"
#include "Utility/manager_debug.h"
#include "platform/log/ErrorReporter.h"
#include "testmain/TestSupport.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using S = NSString_Extensions;

namespace {
const QString e = QStringLiteral(""); // an empty text, not nothing
}

// Wide and no-break spaces are trimmed along with ordinary ones, but a line break counts as
// content, so a text holding only "\n" is not empty.
TEST(Emptiness, IsEmptyStringTrimsSpacesAndTabsOnly) {
    const struct {
        QString text;
        bool empty;
    } rows[] = {
        {QString(), true},
        {e, true},
        {QStringLiteral(" \t  "), true},
        {QStringLiteral("\u3000\u00A0"), true}, // ideographic and no-break spaces
        {QStringLiteral("\n"), false},
        {QStringLiteral(" a "), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(S::isEmptyString(row.text), row.empty) << row.text.toStdString();
    }
}

TEST(Emptiness, NullAndSame) {
    EXPECT_TRUE(S::isNullString(QString()));
    EXPECT_FALSE(S::isNullString(e));
    EXPECT_TRUE(S::isNullString(QJsonValue()));
    EXPECT_TRUE(S::isNullString(QJsonValue(QJsonValue::Undefined)));
    EXPECT_FALSE(S::isNullString(QJsonValue(e)));

    // A null text equals nothing, not even another null. QString's own comparison differs, as it
    // treats null and empty as equal, so the two cannot be swapped freely.
    EXPECT_FALSE(S::isSame(e, QString()));
    EXPECT_FALSE(S::isSame(QString(), QString()));
    EXPECT_TRUE(S::isSame(e, e));
    EXPECT_TRUE(S::isSame(QStringLiteral("\u00E9"), QStringLiteral("e\u0301"))); // é, composed or not
    EXPECT_FALSE(S::isSame(QStringLiteral("a"), QStringLiteral("A")));

    EXPECT_EQ(S::fromHtmlString(QJsonValue("x")), "x");
    // Values that are not text give an empty text and are not converted, so the number 5 does not
    // become "5". The result is never null in these cases, even for a JSON null.
    EXPECT_EQ(S::fromHtmlString(QJsonValue(5)), "");
    EXPECT_FALSE(S::fromHtmlString(QJsonValue()).isNull());

    // Chinese characters count as two: 2 + 2 * 2 = 6. This is neither the number of characters, 4,
    // nor the number of UTF-8 bytes, 8.
    EXPECT_EQ(S::stringLength(QStringLiteral("ab中文")), 6);
}

// The tilde is escaped here although URICode::escapeURIComponent leaves it alone, so the two
// encoders give different texts for the same input.
TEST(Escaping, UrlEncodedStringEscapesAllButUnreservedCharacters) {
    const struct {
        QString text;
        QString expected;
    } rows[] = {
        {QStringLiteral("a b&c/d"), QStringLiteral("a%20b%26c%2Fd")},
        {QStringLiteral("中"), QStringLiteral("%E4%B8%AD")},
        {QStringLiteral("AZaz09-._"), QStringLiteral("AZaz09-._")},
        {QStringLiteral("~%+="), QStringLiteral("%7E%25%2B%3D")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(S::URLEncodedString(row.text), row.expected);
        EXPECT_EQ(Password::URLEncodedString(row.text), row.expected);
        EXPECT_EQ(Password::URLDecodedString(row.expected), row.text);
    }
}

// Hex digits may be in either case, and characters that are already plain pass through. "%C3%28"
// has proper escapes, but C3 opens a two-byte character and 28 cannot continue it, so the whole
// text is refused and no partial result is returned.
TEST(Escaping, DecodingFailsOnMalformedEscapesOrBytesThatAreNotUtf8) {
    const struct {
        QString text;
        std::optional<QString> expected;
    } rows[] = {
        {QStringLiteral("a%20b"), QStringLiteral("a b")},
        {QStringLiteral("%e4%b8%ad"), QStringLiteral("中")},
        {QStringLiteral("中%20"), QStringLiteral("中 ")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("%2"), std::nullopt},
        {QStringLiteral("%G0"), std::nullopt},
        {QStringLiteral("%C3%28"), std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(S::URLDecodeString(row.text), row.expected) << row.text.toStdString();
    }
    EXPECT_EQ(S::stringWithUTF8FormatData("a%20b"), QStringLiteral("a b"));
    // Raw bytes are checked as UTF-8 as well, so the input can fail before any escape is looked
    // at.
    EXPECT_EQ(S::stringWithUTF8FormatData("\xff"), std::nullopt);
    EXPECT_EQ(S::stringWithUTF8FormatData("%ZZ"), std::nullopt);
}

// Meant for a complete address: the separators : / ? = & # stay, and spaces, quotes, brackets,
// control characters and text outside ASCII are escaped. An argument value that itself contains &
// or # would therefore change the address and needs URLEncodedString.
TEST(Escaping, UrlUtf8KeepsTheAddressStructure) {
    EXPECT_EQ(S::UrlUtf8(QStringLiteral("https://h.test:8080/a b?x=1&y=中#f")),
              QStringLiteral("https://h.test:8080/a%20b?x=1&y=%E4%B8%AD#f"));
    EXPECT_EQ(S::UrlUtf8(QStringLiteral("a\"<>{}|\\^`\n")),
              QStringLiteral("a%22%3C%3E%7B%7D%7C%5C%5E%60%0A"));
}

// The name may be given with or without its equals sign. It has to stand at the start of the text
// or after ?, & or #, so "a" is not found inside "ba=1". An argument without a value gives an
// empty text, while a missing one or a value that cannot be decoded gives nothing.
TEST(Escaping, ParamValueFromUrl) {
    const struct {
        const char* url;
        const char* name;
        std::optional<QString> expected;
    } rows[] = {
        {"x?a=1&b=2", "b", QStringLiteral("2")},
        {"x?a=1&b=2", "a=", QStringLiteral("1")},
        {"x?ba=1", "a", std::nullopt}, // the name must start an argument
        {"a=5", "a", QStringLiteral("5")},
        {"x#a=1", "a", QStringLiteral("1")},
        {"x?a=%E4%B8%AD", "a", QStringLiteral("中")},
        {"x?a=", "a", QStringLiteral("")},
        {"x?b=1", "a", std::nullopt},
        {"x?a=%zz", "a", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(S::getParamValueFromUrl(row.url, row.name), row.expected) << row.url << " " << row.name;
    }
}

TEST(Escaping, FileNamesAndPhoneDigits) {
    EXPECT_EQ(S::mobilePhoneFilter(QStringLiteral("电话：138-0013 8000")), QStringLiteral("13800138000"));
    // Text without digits gives an empty text, but an empty input gives no value at all, so
    // callers have to handle both.
    EXPECT_EQ(S::mobilePhoneFilter(QStringLiteral("无")), QStringLiteral(""));
    EXPECT_EQ(S::mobilePhoneFilter(e), std::nullopt);
    // When no permitted character is left, a fixed name takes over, so the result can still be
    // used as a file name.
    EXPECT_EQ(S::convertFileName(QStringLiteral(":/?# &")), QStringLiteral("temp"));
    EXPECT_EQ(S::convertFileName(QStringLiteral("a b:c-1_2.txt")), QStringLiteral("abc-1_2.txt"));
    EXPECT_EQ(QWIMString::fileRealName(QStringLiteral("a/b/c.jpg?x=1")), QStringLiteral("c.jpg"));
    EXPECT_EQ(QWIMString::fileRealName(QStringLiteral("http://h.test/p/img.png")), QStringLiteral("img.png"));
    EXPECT_EQ(QWIMString::fileRealName(QStringLiteral("c.jpg")), QStringLiteral("c.jpg"));
    // A slash at the end is ignored, so the last named part is returned and not an empty text.
    EXPECT_EQ(QWIMString::fileRealName(QStringLiteral("a/b/")), QStringLiteral("b"));
}

TEST(Escaping, TextSizeWrapsWithinTheWidth) {
    const QFont font;
    const QString text = QStringLiteral("one two three four five six seven eight nine ten");
    const QSizeF size = S::sizeForNSStringText(text, font, QSizeF(80, 1000));
    EXPECT_LE(size.width(), 80);
    // More than one and a half line heights means that the text was broken into at least two
    // lines. Measuring against the font keeps the check independent of the font installed on the
    // machine.
    EXPECT_GT(size.height(), QFontMetricsF(font).height() * 1.5);
}

namespace {
// Joins the four fields of a report with a bar, so a test can check the order and content of the
// fields in a single text.
struct RecordingReporter : ErrorReporter {
    QStringList reports;
    void reportRequestError(const QString& name, const QString& type, const QString& errorType,
                            const QString& remark) override {
        reports.append(QStringList{name, type, errorType, remark}.join(u'|'));
    }
};
} // namespace

TEST(Json, JsonStrToObjReadsObjectsAndArrays) {
    EXPECT_EQ(S::JSONStrToObj(QStringLiteral("{\"a\":1}")), QJsonValue(QJsonObject({{"a", 1}})));
    EXPECT_EQ(S::JSONStrToObj(QStringLiteral(" [1,\"中\"] ")), QJsonValue(QJsonArray({1, "中"})));
}

TEST(Json, UnreadableTextIsReportedWithoutItsContent) {
    RecordingReporter reporter;
    ErrorReporter::setShared(&reporter);
    // The closing brace is left out, which makes the text unreadable. "42" is refused as well,
    // because only an object or an array is accepted at the top level.
    const QString text = QStringLiteral("{\"token\":\"SECRET-token-value\"");
    for (const QString& bad : {text, QStringLiteral("42"), e}) {
        EXPECT_EQ(S::JSONStrToObj(bad), std::nullopt);
    }
    // The reporter lives on this function's stack, so the shared pointer is cleared before the
    // assertions, one of which may return early.
    ErrorReporter::setShared(nullptr);
    ASSERT_EQ(reporter.reports.size(), 3);
    EXPECT_TRUE(reporter.reports[0].startsWith("json|jsonErr|2|")) << reporter.reports[0].toStdString();
    EXPECT_FALSE(reporter.reports[0].contains("SECRET")) << reporter.reports[0].toStdString();
    // The report gives the length of the text in place of the text itself, which allows a fault to
    // be traced without writing passwords or tokens to a log.
    EXPECT_TRUE(reporter.reports[0].contains(QString::number(text.size())));
}

// The two MD5 functions differ in letter case, so their results cannot be compared directly. An
// empty text has a digest here, whereas QWUtils::md5Encode returns nothing for it.
TEST(Digests, Md5AndSha1OverUtf8Bytes) {
    EXPECT_EQ(Password::md5(QStringLiteral("hello")), "5d8925676647adfcc9ab893add63e5de");
    EXPECT_EQ(S::md5(QStringLiteral("hello")), "5D41402ABC4B2A76B9719D911017C592");
    EXPECT_EQ(Password::md5(e), "d47674ac2c7e54972b55dccb0338e717");
    // Three bytes per character, not one unit per UTF-16 code.
    EXPECT_EQ(Password::sha1(QStringLiteral("中文")), "7b43eb0384262552b049b95b1f77eeccbbe646bd");
    EXPECT_EQ(S::SHA1digest(QStringLiteral("中文")), "7b43eb0384262552b049b95b1f77eeccbbe646bd");
}

TEST(Ciphers, DesMatchesKnownVectorsAndRoundTrips) {
    const QString key = Password::savedPasswordDESKey();
    EXPECT_EQ(key, "RvomTu");
    const struct {
        QString plain;
        QString cipher;
    } rows[] = {
        {QStringLiteral("password123"), QStringLiteral("VG54ObBiDo4TQnchwUIJQf==")},
        // A whole block of input gains a whole block of padding: 16 bytes, 24 Base64 characters.
        {QStringLiteral("12345678"), QStringLiteral("tHvfc1bKXODzlBzPXGRVcw==")},
        {QStringLiteral("中文密码"), QStringLiteral("yvI3tyjpLcxz9inO7XMK6A==")},
    };
    // Both classes must agree in both directions, although they take the key and the operation in
    // a different order. The text is encrypted as UTF-8: the four Chinese characters are 12 bytes,
    // padded to 16, which makes 24 Base64 characters.
    for (const auto& row : rows) {
        EXPECT_EQ(S::DES(row.plain, S::Encrypt, key), row.cipher);
        EXPECT_EQ(Password::DESWithKey(row.plain, key, S::Encrypt), row.cipher);
        EXPECT_EQ(S::DES(row.cipher, S::Decrypt, key), row.plain);
        EXPECT_EQ(Password::DESWithKey(row.cipher, key, S::Decrypt), row.plain);
    }
    const auto empty = S::DES(e, S::Encrypt, key);
    ASSERT_TRUE(empty.has_value());
    // Even an empty text gains a full block of padding: 8 bytes, written as 12 Base64 characters.
    EXPECT_EQ(empty->size(), 12);
    EXPECT_EQ(S::DES(*empty, S::Decrypt, key), e);
    // Only the first 8 key bytes count.
    EXPECT_EQ(S::DES("x", S::Encrypt, "12345678abc"), S::DES("x", S::Encrypt, "12345678"));
}

// The samples fail at different stages. The first has characters outside the Base64 alphabet,
// "QUJD" decodes to 3 bytes and the last to 15, neither a multiple of the 8-byte block. An empty
// cipher text is refused too, since encrypting nothing still produces a block.
TEST(Ciphers, DamagedCipherTextGivesNothing) {
    for (const char* damaged : {"not base64!", "QUJD", "", "VG48VoSjXs8SIyaxsBRJ"}) {
        EXPECT_EQ(S::DES(damaged, S::Decrypt, "RvomTu"), std::nullopt) << damaged;
        EXPECT_EQ(S::TripleDES(damaged, S::Decrypt, "RvomTu"), std::nullopt) << damaged;
    }
}

TEST(Ciphers, TripleDesUsesTheConfiguredIv) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // 24 characters fill the three 8-byte parts of a triple DES key exactly, so no filling is
    // involved in this case.
    const QString key = QStringLiteral("0123456789abcdefghijklmn");
    EXPECT_EQ(S::TripleDES("hello world", S::Encrypt, key), QStringLiteral("SC5rqh10hQNgEXoESfwLBD=="));
    EXPECT_EQ(Password::TripleDESWithKey("SC5rqh10hQNgEXoESfwLBD==", key, S::Decrypt), "hello world");
    // A short key is filled out with zero bytes.
    EXPECT_EQ(S::TripleDES("hello world", S::Encrypt, "shortkey"),
              QStringLiteral("n9/vvJZkVA8oO6SYSzSPgg=="));

    // With the text and key unchanged, another start value alone changes the cipher text. Whatever
    // was encrypted under one setting has to be decrypted under the same one.
    defaults.setString(QStringLiteral("TripleDESIV"), QStringLiteral("abcdefgh"));
    EXPECT_EQ(S::TripleDES("hello world", S::Encrypt, key), QStringLiteral("YDmulZVyzcfY9Am014aZsQ=="));
    defaults.removeObjectForKey(QStringLiteral("TripleDESIV"));
}

TEST(Ciphers, SavedPasswordKeyIsASetting) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("SavedPasswordDESKey"), QStringLiteral("OtherKey"));
    EXPECT_EQ(Password::savedPasswordDESKey(), "OtherKey");
    // Removing the entry brings the default back at once, so the key is looked up on each call.
    // The DES test above depends on that default.
    defaults.removeObjectForKey(QStringLiteral("SavedPasswordDESKey"));
    EXPECT_EQ(Password::savedPasswordDESKey(), "RvomTu");
}

TEST(Base64, RoundTripAndRejects) {
    EXPECT_EQ(Password::encodeBase64(QStringLiteral("中")), "5Lit");
    EXPECT_EQ(S::encodeBase64(QStringLiteral("ab")), "YWI=");
    EXPECT_EQ(Password::decodeBase64("5Lit"), QStringLiteral("中"));
    EXPECT_EQ(S::decodeBase64("!!!"), std::nullopt);
    // The Base64 itself is well formed here; the failure comes from the decoded byte, so the
    // function suits text and not arbitrary binary data.
    EXPECT_EQ(S::decodeBase64("/w=="), std::nullopt); // 0xFF is not UTF-8
}

TEST(UriCode, HtmlEntities) {
    EXPECT_EQ(URICode::escapeHTML(QStringLiteral("a <b> & \"c\"")),
              QStringLiteral("a&nbsp;&lt;b&gt;&nbsp;&amp;&nbsp;&quot;c&quot;"));
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"a&nbsp;&lt;b&gt;&amp;&quot;", "a <b>&\""},     {"&#123;x&#125;", "{x}"},
        {"&#133;&#146;&#147;&#148;&#151;", "...'\"\"-"}, {"&#999;", " "},
        {"&foo; &#12 &#; &", "&foo; &#12 &#; &"},        {"&amp;lt;", "&lt;"},
    };
    // Decoding is a single pass, so "&amp;lt;" becomes "&lt;" and not "<". Codes such as 133 and
    // 147 turn into plain ASCII look-alikes, the unsupported code 999 becomes a space, and unknown
    // names or entities without a proper number and semicolon stay as written.
    for (const auto& row : rows) {
        EXPECT_EQ(URICode::unescapeHTML(row.text), QString::fromUtf8(row.expected)) << row.text;
    }
}

TEST(UriCode, UriComponents) {
    EXPECT_EQ(URICode::escapeURIComponent(QStringLiteral("a b!*'();:@&=+$,/?%#[]~中")),
              QStringLiteral("a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~%E4%B8%AD"));
    // Malformed escapes are kept as they are, unlike in URLDecodeString, which refuses the whole
    // text. Only bytes that do not form UTF-8 make this function give nothing.
    EXPECT_EQ(URICode::unescapeURIComponent("%E4%b8%ad%zz%"), QStringLiteral("中%zz%"));
    EXPECT_EQ(URICode::unescapeURIComponent("%FF"), std::nullopt);
}

TEST(DebugTrapDeathTest, StoresTheCallStackAndEndsWithAFailureStatus) {
    // In this style the child process starts the program again and runs this test from the top,
    // instead of continuing from a fork of the parent, which matters once other threads are
    // running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a fresh copy of this program, so the file has a fixed place.
    const QString logPath = testsupport::artifactDir() + QStringLiteral("/utility_a_crash.log");
    // A file left by an earlier run would satisfy the final check even if the hook never ran.
    QFile::remove(logPath);
    // The child must end with status 1 and print "call stack" to its error output. The hook runs
    // in the child, so a variable set there would not reach this process; the file carries the
    // stack across.
    EXPECT_EXIT(
        {
            manager_debug::setCrashLogHook([&](const QString& stack) {
                QFile file(logPath);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(stack.toUtf8());
                }
            });
            manager_debug::manager();
        },
        ::testing::ExitedWithCode(1), "call stack");
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().isEmpty());
}
