/*
 * Checks how loosely typed JSON values are read as text, numbers, booleans and containers, and
 * what comes back when a value is missing or of another kind. Each getter test wraps a JSON
 * snippet in a one-entry object through withValue and reads it back with the free getters, which
 * take the object first. The QWUtils tests cover the same getters with the key first, then
 * validators, MD5 signing, JSON writing and the screen size. Most cases are table rows whose JSON
 * text is streamed into the failure message, so a failing row can be told from its neighbours. The
 * signing test changes a stored setting and has to remove it again.
 */
#include "TestDefaults.h"

#include "Utility/NSDictionary_Extend.h"
#include "Utility/QWUtils.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>

#include <gtest/gtest.h>
#include <limits>

namespace {

// The value under "v" of a one-entry JSON object; "{}" leaves it missing.
QJsonObject withValue(const char* jsonValue) {
    // An empty snippet returns an object without the key, which is how a row asks for a missing
    // value. The snippet "{}" takes the other path and stores an empty object under the key, so
    // the two cases test different things.
    if (QByteArray(jsonValue).isEmpty()) {
        return {};
    }
    // The snippet is pasted in as raw JSON, so a text value needs its own escaped quotes. A
    // snippet that does not parse gives a null document and then an empty object, so a typing
    // mistake in a row behaves like a missing key.
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + jsonValue + "}").object();
}

// Has to match the key name written out inside withValue; otherwise the lookups would find nothing
// and the rows expecting empty or zero results would still pass.
const QString v = QStringLiteral("v");

} // namespace

// Scalars become text, with booleans as 1 and 0, while null, containers and missing values become
// an empty text. The last row is 2^53 + 1, which a double cannot hold, so it passes only if a
// whole number is read as an integer and not by way of a double.
TEST(JsonGetters, StringGetter) {
    const struct {
        const char* json;
        const char* expected;
    } rows[] = {
        {"\"abc\"", "abc"}, {"\"\"", ""},
        {"42", "42"},       {"-7", "-7"},
        {"true", "1"},      {"false", "0"},
        {"3.5", "3.5"},     {"0.1", "0.1"},
        {"1e20", "1e+20"},  {"null", ""},
        {"[1]", ""},        {"{}", ""},
        {"", ""},           {"9007199254740993", "9007199254740993"},
    };
    for (const auto& row : rows) {
        const QString got = getStringElementForKey(withValue(row.json), v);
        EXPECT_EQ(got, QString::fromUtf8(row.expected)) << row.json;
        // QString compares a null text equal to an empty one, so the check above cannot tell them
        // apart. Callers are promised a text that is not null even when the value is missing.
        EXPECT_FALSE(got.isNull()) << row.json;
    }
}

// Text is read as far as it forms a number, after leading spaces, and fractions are cut towards
// zero, so -3.9 gives -3. Values beyond 64 bits stop at the nearest limit.
TEST(JsonGetters, IntegerGetters) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const struct {
        const char* json;
        qint64 integer;
        qint32 int32;
    } rows[] = {
        {"\"12abc\"", 12, 12},
        {"\"abc\"", 0, 0},
        {"3.9", 3, 3},
        {"-3.9", -3, -3},
        {"\"3.9\"", 3, 3},
        {"\"  -42x\"", -42, -42},
        {"\"+7\"", 7, 7},
        {"true", 1, 1},
        {"null", 0, 0},
        {"[]", 0, 0},
        {"", 0, 0},
        {"4294967297", 4294967297LL, 1},
        {"\"4294967297\"", 4294967297LL, 1},
        {"2147483648", 2147483648LL, std::numeric_limits<qint32>::min()},
        {"\"99999999999999999999\"", max, -1},
        {"\"-99999999999999999999\"", min, 0},
        {"1e30", max, -1},
    };
    // The 32-bit column is the low half of the 64-bit result, not a clamped value. 4294967297 is
    // 2^32 + 1 and leaves 1, and 2147483648 is 2^31 and turns into the smallest qint32. The 64-bit
    // maximum has 32 one bits at the bottom and gives -1, while the minimum has zeros there and
    // gives 0.
    for (const auto& row : rows) {
        const QJsonObject dic = withValue(row.json);
        EXPECT_EQ(getIntegerElementForKey(dic, v), row.integer) << row.json;
        EXPECT_EQ(getLongElementForKey(dic, v), row.integer) << row.json;
        EXPECT_EQ(getIntElementForKey(dic, v), row.int32) << row.json;
    }
}

// An exponent without digits is dropped, so "1e" reads as 1, and a lone point reads as 0. The
// float column is rounded to single precision and widened again, because the comparison is exact
// and 0.1f widened is not the double 0.1.
TEST(JsonGetters, FloatingGetters) {
    const struct {
        const char* json;
        double asFloat;
        double asDouble;
    } rows[] = {
        {"\"3.14159265358979\"", double(3.14159265358979f), 3.14159265358979},
        {"0.1", double(0.1f), 0.1},
        {"\"1e3x\"", 1000, 1000},
        {"\".5\"", 0.5, 0.5},
        {"\" -2.5e-3\"", double(-2.5e-3f), -2.5e-3},
        {"\"1e\"", 1, 1},
        {"\"abc\"", 0, 0},
        {"\".\"", 0, 0},
        {"true", 1, 1},
        {"{}", 0, 0},
        {"", 0, 0},
    };
    for (const auto& row : rows) {
        const QJsonObject dic = withValue(row.json);
        EXPECT_EQ(getFloatElementForKey(dic, v), row.asFloat) << row.json;
        EXPECT_EQ(getDoubleElementForKey(dic, v), row.asDouble) << row.json;
    }
}

// Text passes through a float, which has 24 significant bits. Near 123456789 neighbouring floats
// are 8 apart, so the text comes back as 123456792, while the same value stored as a JSON number
// keeps its last digits.
TEST(JsonGetters, NumberGetterKeepsNumbersAndReadsTextAsSinglePrecision) {
    const QVariant fromText = getNumberElementForKey(withValue("\"123456789\""), v);
    EXPECT_EQ(fromText.typeId(), QMetaType::Float);
    EXPECT_EQ(fromText.toLongLong(), 123456792);

    const QVariant stored = getNumberElementForKey(withValue("123456789"), v);
    EXPECT_EQ(stored.toLongLong(), 123456789);

    // Values that are neither number nor text answer a valid zero and not an invalid QVariant, so
    // a caller can calculate with the result without testing it first.
    for (const char* json : {"null", "", "[1]", "{\"a\":1}"}) {
        const QVariant zero = getNumberElementForKey(withValue(json), v);
        EXPECT_TRUE(zero.isValid()) << json;
        EXPECT_EQ(zero.toInt(), 0) << json;
    }
}

// The truth value is that of the number read, so the text "true" is false because it holds no
// digits, whereas the JSON literal true is true. "0.5" is true, which shows that the fraction is
// not cut off before the test against zero.
TEST(JsonGetters, BoolGetterFollowsTheNumberGetter) {
    const struct {
        const char* json;
        bool expected;
    } rows[] = {
        {"\"true\"", false}, {"\"2\"", true}, {"\"0.0\"", false}, {"\"0.5\"", true}, {"true", true},
        {"false", false},    {"0", false},    {"7", true},        {"null", false},   {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(getBoolElementForKey(withValue(row.json), v), row.expected) << row.json;
    }
}

// A value of the wrong kind is answered like a missing one, with an empty container, so callers
// cannot tell the two apart from the result.
TEST(JsonGetters, ContainerGettersAnswerTheStoredContainerOrAnEmptyOne) {
    EXPECT_EQ(getDicElementForKey(withValue("{\"a\":1}"), v), QJsonObject({{"a", 1}}));
    EXPECT_TRUE(getDicElementForKey(withValue("{}"), v).isEmpty());
    EXPECT_TRUE(getDicElementForKey(withValue("[1]"), v).isEmpty());
    EXPECT_TRUE(getDicElementForKey(withValue("\"x\""), v).isEmpty());
    EXPECT_EQ(getArrayElementForKey(withValue("[1,2]"), v), QJsonArray({1, 2}));
    EXPECT_TRUE(getArrayElementForKey(withValue("{\"a\":1}"), v).isEmpty());
    EXPECT_TRUE(getArrayElementForKey(withValue(""), v).isEmpty());
}

// The caller names the JSON type it expects, and a value of another type comes back as Undefined.
TEST(JsonGetters, ObjectGetterTreatsAnEmptyTextAsMissing) {
    EXPECT_TRUE(getObjectForKey(withValue("\"\""), v, QJsonValue::String).isUndefined());
    EXPECT_EQ(getObjectForKey(withValue("\"x\""), v, QJsonValue::String), QJsonValue("x"));
    EXPECT_TRUE(getObjectForKey(withValue("\"x\""), v, QJsonValue::Object).isUndefined());
    EXPECT_TRUE(getObjectForKey(withValue(""), v, QJsonValue::String).isUndefined());
    // Emptiness counts as missing for text only; an empty array of the requested type is returned
    // as it is.
    EXPECT_EQ(getObjectForKey(withValue("[]"), v, QJsonValue::Array), QJsonValue(QJsonArray()));
}

// Three outcomes need telling apart: decoded text, an empty text for a missing value, and no value
// when decoding fails. "%zz" has no hex digits, and "%FF" is a proper escape whose byte is not
// valid UTF-8. The number 5 is turned into text first.
TEST(JsonGetters, HtmlStringGetterDecodesPercentEscapes) {
    const struct {
        const char* json;
        std::optional<QString> expected;
    } rows[] = {
        {"\"a%20b\"", QStringLiteral("a b")},
        {"\"%E4%B8%AD\"", QStringLiteral("中")},
        {"\"\"", QStringLiteral("")},
        {"5", QStringLiteral("5")},
        {"", QStringLiteral("")},
        {"\"%zz\"", std::nullopt},
        {"\"%FF\"", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(getHtmlStringElementForKey(withValue(row.json), v), row.expected) << row.json;
    }
}

// The container is passed as a QJsonValue, so a caller can hand over whatever it found without
// checking its kind. 1.5 is exact in single precision, which lets the float and double getters
// share one expected value.
TEST(QWUtilsTable, GettersTakeTheKeyFirstAndAnyContainer) {
    const QJsonValue dic = QJsonObject({{"n", "12"}, {"f", 1.5}, {"big", 4294967297LL}});
    EXPECT_EQ(QWUtils::getStringElementForKey("n", dic), "12");
    EXPECT_EQ(QWUtils::getIntegerElementForKey("n", dic), 12);
    EXPECT_EQ(QWUtils::getLongElementForKey("big", dic), 4294967297LL);
    EXPECT_EQ(QWUtils::getIntElementForKey("big", dic), 1);
    EXPECT_EQ(QWUtils::getFloatElementForKey("f", dic), 1.5);
    EXPECT_EQ(QWUtils::getDoubleElementForKey("f", dic), 1.5);
    EXPECT_EQ(QWUtils::getQWObjectForKey("n", dic, QJsonValue::String), QJsonValue("12"));

    // An array, a null, a text and an undefined value each count as a dictionary without the key,
    // so the getters fall back to their empty results.
    for (const QJsonValue& notDictionary :
         {QJsonValue(QJsonArray({1})), QJsonValue(), QJsonValue("x"), QJsonValue(QJsonValue::Undefined)}) {
        EXPECT_EQ(QWUtils::getStringElementForKey("n", notDictionary), "");
        EXPECT_EQ(QWUtils::getIntegerElementForKey("n", notDictionary), 0);
        EXPECT_EQ(QWUtils::getLongElementForKey("n", notDictionary), 0);
        EXPECT_EQ(QWUtils::getIntElementForKey("n", notDictionary), 0);
        EXPECT_EQ(QWUtils::getFloatElementForKey("f", notDictionary), 0);
        EXPECT_EQ(QWUtils::getDoubleElementForKey("f", notDictionary), 0);
        EXPECT_TRUE(QWUtils::getQWObjectForKey("n", notDictionary, QJsonValue::String).isUndefined());
    }
}

// The text and array validators demand content, but an empty dictionary passes. A single space
// counts as content, since nothing is trimmed, and a number is not accepted as text.
TEST(QWUtilsTable, Validators) {
    EXPECT_TRUE(QWUtils::validateString(QStringLiteral("a")));
    EXPECT_FALSE(QWUtils::validateString(QStringLiteral("")));
    EXPECT_FALSE(QWUtils::validateString(QString()));
    EXPECT_TRUE(QWUtils::validateString(QJsonValue("a")));
    EXPECT_FALSE(QWUtils::validateString(QJsonValue(1)));
    EXPECT_TRUE(QWUtils::validateString(QVariant(QStringLiteral(" "))));
    EXPECT_FALSE(QWUtils::validateString(QVariant(5)));
    EXPECT_FALSE(QWUtils::validateString(QVariant()));

    EXPECT_TRUE(QWUtils::validateArray(QJsonValue(QJsonArray({1}))));
    EXPECT_FALSE(QWUtils::validateArray(QJsonValue(QJsonArray())));
    EXPECT_FALSE(QWUtils::validateArray(QJsonValue(QJsonObject({{"a", 1}}))));
    EXPECT_TRUE(QWUtils::validateArray(QVariant(QVariantList{1})));
    EXPECT_FALSE(QWUtils::validateArray(QVariant(QVariantList{})));

    EXPECT_TRUE(QWUtils::validateDictionary(QJsonValue(QJsonObject())));
    EXPECT_FALSE(QWUtils::validateDictionary(QJsonValue(QJsonArray())));
    EXPECT_FALSE(QWUtils::validateDictionary(QJsonValue()));
    EXPECT_TRUE(QWUtils::validateDictionary(QVariant(QVariantMap())));
    EXPECT_FALSE(QWUtils::validateDictionary(QVariant(QStringLiteral("x"))));
}

// Null and empty text have no digest here, so the result is optional. A signature is made even for
// an empty list.
TEST(QWUtilsTable, Md5EncodeAndRequestSignature) {
    EXPECT_EQ(QWUtils::md5Encode(QStringLiteral("hello")),
              QStringLiteral("5d41402abc4b2a76b9719d911017c592"));
    EXPECT_EQ(QWUtils::md5Encode(QString()), std::nullopt);
    EXPECT_EQ(QWUtils::md5Encode(QStringLiteral("")), std::nullopt);

    const QList<std::pair<QString, QString>> list = {{"appid", "vu.ruvozi"}, {"pin", "abc"}};
    EXPECT_EQ(QWUtils::md5sign(list), QStringLiteral("a9270a13260be0f26cf5f206865901ef"));
    EXPECT_EQ(QWUtils::md5sign({}), QStringLiteral("243f86b9a17fb6a2323c9a572833baa2"));

    // The signing text is a setting; the built-in value is only its default.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("RequestSignText"),
                                                   QStringLiteral("other"));
    EXPECT_EQ(QWUtils::md5sign(list), QStringLiteral("748d54ac0aa69b802c5e7aa304db49f8"));
    // Settings are shared by the process, so the entry has to go before another test signs
    // something. The first signature then returns, which shows that the setting is read on each
    // call and not kept from an earlier one.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("RequestSignText"));
    EXPECT_EQ(QWUtils::md5sign(list), QStringLiteral("a9270a13260be0f26cf5f206865901ef"));
}

TEST(QWUtilsTable, ConvertObjectToJsonWritesOnlyContainers) {
    const QJsonObject object{{"name", "a b"}, {"list", QJsonArray({1, "x"})}};
    const auto text = QWUtils::convertObjectToJSON(object);
    ASSERT_TRUE(text.has_value());
    // The text is parsed back and compared as an object, so the check does not depend on key order
    // or spacing. The line break checked next is what tells the indented form from the compact
    // one.
    EXPECT_EQ(QJsonDocument::fromJson(text->toUtf8()).object(), object);
    EXPECT_TRUE(text->contains(u'\n'));
    EXPECT_TRUE(QWUtils::convertObjectToJSON(QJsonArray()).has_value());
    EXPECT_EQ(QWUtils::convertObjectToJSON(QJsonValue("x")), std::nullopt);
    EXPECT_EQ(QWUtils::convertObjectToJSON(QJsonValue()), std::nullopt);
    EXPECT_EQ(QWUtils::convertObjectToJSON(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

TEST(QWUtilsTable, ResolutionIsTheScreenInDevicePixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // QScreen reports its size in device-independent pixels, so it is multiplied by the pixel
    // ratio: 1280 by 720 at a ratio of 1.5 gives "1920*1080". Fractions are cut off and not
    // rounded, as the int casts below show.
    const QSizeF pixels = QSizeF(screen->size()) * screen->devicePixelRatio();
    EXPECT_EQ(QWUtils::getResolution(),
              QStringLiteral("%1*%2").arg(int(pixels.width())).arg(int(pixels.height())));
}
