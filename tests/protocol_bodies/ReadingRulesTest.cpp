/*
 * Checks how JSON values become texts, integers, flags and numbers, how a reader fills existing
 * variables through such conversions, and what gets written into an object. The table tests turn
 * each row's text into a value with json() and compare the conversion with an optional, where
 * nullopt means the value is refused. An undefined value, written as an empty row text, converts
 * to an empty result, while null is refused. The last test replaces a shared UUID generator, so it
 * has to put the default back before it ends.
 */
#include "TestJson.h"

#include "protocol/BodyFields.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
} // namespace

TEST(ReadingRules, TextTakesStringsAndNumbersAndRefusesTheRest) {
    struct Row {
        const char* value;
        // A null QString here is still a successful conversion; only nullopt stands for refusal.
        std::optional<QString> text;
    } rows[] = {
        {"", QString()},
        {R"("abc")", u"abc"_s},
        {R"("")", u""_s},
        {"7", u"7"_s},
        {"-12", u"-12"_s},
        {"7.5", u"7.5"_s},
        {"9007199254740993", u"9007199254740993"_s}, // beyond double precision: kept exactly
        {"1e300", u"1e+300"_s},
        {"true", u"1"_s},
        {"false", u"0"_s},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {R"({"a":1})", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto got = JsonRules::text(json(row.value));
        EXPECT_EQ(got.has_value(), row.text.has_value()) << row.value;
        if (got && row.text) {
            EXPECT_EQ(*got, *row.text) << row.value;
            // QString's == treats null and empty as equal, so nullness is compared separately: an
            // undefined value gives a null text, the JSON string "" an empty one.
            EXPECT_EQ(got->isNull(), row.text->isNull()) << row.value;
        }
    }
}

// Fractions are cut toward zero, so -7.9 gives -7. A string may have leading blanks and a sign and
// is read up to the first non-digit: "  -12abc" gives -12. A string without digits gives 0 rather
// than a refusal.
TEST(ReadingRules, IntegerTruncatesParsesLeadingDigitsAndSaturates) {
    struct Row {
        const char* value;
        std::optional<qint64> integer;
    } rows[] = {
        {"", 0},
        {"42", 42},
        {"7.9", 7},
        {"-7.9", -7},
        {"true", 1},
        {R"("105")", 105},
        {R"("  -12abc")", -12},
        {R"("+8")", 8},
        {R"("abc")", 0},
        {R"("")", 0},
        {R"("-")", 0},
        {"9223372036854775807", kMax},
        {"1e30", kMax},
        {"-1e30", kMin},
        {R"("99999999999999999999999")", kMax},
        {R"("-99999999999999999999999")", kMin},
        {R"("-9223372036854775808")", kMin},
        {"null", std::nullopt},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JsonRules::integer(json(row.value)), row.integer) << row.value;
}

// In a string, blanks, a sign and zeros before the deciding character are passed over: " 007" is
// decided by the 7, while "000" has nothing left and is false. A number is true when it isn't
// zero, so 0.5 is true although it would truncate to 0.
TEST(ReadingRules, FlagFollowsTheLeadingCharacter) {
    struct Row {
        const char* value;
        std::optional<bool> flag;
    } rows[] = {
        {"", false},         {"true", true},     {"false", false},       {"0", false},
        {"2", true},         {"0.5", true},      {R"("true")", true},    {R"("false")", false},
        {R"("YES")", true},  {R"("no")", false}, {R"(" 007")", true},    {R"("-0001")", true},
        {R"("000")", false}, {R"("")", false},   {"null", std::nullopt}, {"[true]", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JsonRules::flag(json(row.value)), row.flag) << row.value;
}

TEST(ReadingRules, ReflectiveNumberKeepsNumbersAndLimitsStringsTo32Bits) {
    struct Row {
        const char* value;
        const char* number; // as written back
    } rows[] = {
        {"", "0"},
        {R"("7")", "7"},
        {"7.5", "7.5"},
        {"true", "true"},
        {"9007199254740993", "9007199254740993"},
        {R"("99999999999")", "2147483647"},
        {R"("-99999999999")", "-2147483648"},
        {R"("x")", "0"},
    };
    for (const Row& row : rows) {
        const auto got = JsonRules::number(json(row.value));
        // Stops the test here because the next line dereferences the result.
        ASSERT_TRUE(got) << row.value;
        EXPECT_EQ(got->toJson(), json(row.number)) << row.value;
    }
    EXPECT_FALSE(JsonRules::number(json("null")));
    EXPECT_FALSE(JsonRules::number(json("[]")));
}

TEST(ReadingRules, JsonNumberReadsBooleansAndFractionsAsIntegers) {
    EXPECT_EQ(JsonNumber::fromJson(json("true")).toInteger(), 1);
    EXPECT_EQ(JsonNumber::fromJson(json("7.9")).toInteger(), 7);
    EXPECT_EQ(JsonNumber::fromJson(json("1e40")).toInteger(), kMax);
    // Unlike JsonRules::number, fromJson doesn't convert strings: "7" leaves the number absent.
    EXPECT_FALSE(JsonNumber::fromJson(json(R"("7")")).isPresent());
    EXPECT_EQ(JsonNumber().toInteger(), 0);
}

TEST(ReadingRules, TheFirstUnconvertibleValueStopsEveryLaterRead) {
    QString a = u"old-a"_s, b = u"old-b"_s;
    qint64 n = 5;
    bool f = true;
    FieldReader reader(json(R"({"a":"x","n":null,"b":"y","f":false})").toObject());
    // The order of the reads matters: "a" comes before the null "n" and keeps its new value, while
    // "b" and "f" hold valid values but are no longer read. A failed reader thus leaves its
    // targets partly updated, and ok() has to be checked afterwards.
    reader.text("a"_L1, a);
    reader.integer("n"_L1, n);
    reader.text("b"_L1, b);
    reader.flag("f"_L1, f);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(a, u"x"_s);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(b, u"old-b"_s);
    EXPECT_TRUE(f);
}

TEST(ReadingRules, UnsignedFieldsReadNegativeNumbersAsZero) {
    quint64 width = 9, height = 9;
    FieldReader reader(json(R"({"w":-5,"h":"18446744073709551615"})").toObject());
    reader.integer("w"_L1, width);
    reader.integer("h"_L1, height);
    EXPECT_EQ(width, 0u);
    // The text is the largest quint64, yet the result is the largest qint64: the value saturates
    // at the signed limit.
    EXPECT_EQ(height, quint64(kMax));
}

TEST(ReadingRules, NilSafeSetSkipsAbsentValuesAndEmptyTexts) {
    QJsonObject dic{{"keep", 1}};
    QwShopProtocolUtils::qwSetObject(QString(), "a"_L1, dic);
    QwShopProtocolUtils::qwSetObject(u""_s, "b"_L1, dic);
    QwShopProtocolUtils::qwSetObject(QJsonValue(QJsonValue::Undefined), "c"_L1, dic);
    QwShopProtocolUtils::qwSetObject(QJsonValue(u""_s), "d"_L1, dic);
    // Zero and an empty object count as values and are stored; only absent values and empty texts
    // are skipped.
    QwShopProtocolUtils::qwSetObject(QJsonValue(0), "zero"_L1, dic);
    QwShopProtocolUtils::qwSetObject(QJsonObject(), "empty"_L1, dic);
    QwShopProtocolUtils::qwSetObject(u"x"_s, "keep"_L1, dic);
    EXPECT_EQ(QJsonValue(dic), json(R"({"keep":"x","zero":0,"empty":{}})"));
}

TEST(ReadingRules, CreateUuidIsCanonicalUpperCaseAndReplaceable) {
    const QString id = QwShopProtocolUtils::createUUID();
    // 32 hex digits and 4 hyphens, without braces.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id.count(u'-'), 4);
    EXPECT_NE(id, QwShopProtocolUtils::createUUID());

    QwShopProtocolUtils::setUUIDGenerator([] { return u"FIXED"_s; });
    EXPECT_EQ(QwShopProtocolUtils::createUUID(), u"FIXED"_s);
    // A null generator restores the default; otherwise every later caller in this process would
    // get "FIXED".
    QwShopProtocolUtils::setUUIDGenerator(nullptr);
    EXPECT_NE(QwShopProtocolUtils::createUUID(), u"FIXED"_s);
}
