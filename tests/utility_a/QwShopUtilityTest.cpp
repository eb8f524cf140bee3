/*
 * Checks input validators, time and number helpers, and the rules for how often alert sounds may
 * play. The validator and number tests are plain calls with expected results, apart from one that
 * listens to the log. The sound tests run on a manual clock and read the log lines to learn what
 * was played, since nothing audible can be checked. Both the log sink and the clock are
 * process-wide and point at objects of the running test, so they have to be reset before those
 * objects go.
 */
#include "TestDefaults.h"

#include "Utility/NSNumber_Extensions.h"
#include "Utility/QwShopUtility.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/log/Log.h"

#include <QTimeZone>

#include <gtest/gtest.h>
#include <limits>

// A valid number has exactly 11 digits and an accepted prefix. The prefix is judged on three
// digits: 145 and 147 pass but 146 does not, and 150 passes but 154 does not. A country code in
// front is refused, so callers must strip it first.
TEST(Validators, PhoneNumber) {
    const struct {
        const char* text;
        bool valid;
    } rows[] = {
        {"13000000000", true},     {"14700000000", true},  {"14500000000", true},
        {"15000000000", true},     {"17600000000", true},  {"18912345678", true},
        {"15400000000", false},    {"14600000000", false}, {"17500000000", false},
        {"12000000000", false},    {"1300000000", false},  {"130000000001", false},
        {"+8613000000000", false}, {"1300000000a", false}, {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QwShopUtility::validPhoneNumber(row.text), row.valid) << row.text;
    }
}

// The length runs from 4 to 20 characters, with both ends tested from each side. Letters of any
// script count, so four Chinese characters are long enough; digits, underscore and hyphen are
// allowed, spaces and dots are not.
TEST(Validators, UserName) {
    const struct {
        QString text;
        bool valid;
    } rows[] = {
        {QStringLiteral("abc"), false},  {QStringLiteral("abcd"), true},     {QString(20, u'a'), true},
        {QString(21, u'a'), false},      {QStringLiteral("张三丰好"), true}, {QStringLiteral("ab_-19"), true},
        {QStringLiteral("Ünïçø"), true}, {QStringLiteral("ab cd"), false},   {QStringLiteral("ab.cd"), false},
        {QStringLiteral(""), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QwShopUtility::validUserName(row.text), row.valid) << row.text.toStdString();
    }
}

// The length runs from 6 to 20. In the accepted rows the letters form one unbroken run and so do
// the digits, with symbols before, between or after them. Letters outside the basic Latin ones are
// refused, unlike in user names.
TEST(Validators, Password) {
    const struct {
        QString text;
        bool valid;
    } rows[] = {
        {QStringLiteral("abc123"), true},
        {QStringLiteral("123abc"), true},
        {QStringLiteral("abc!12"), true},
        {QStringLiteral("!abc12"), true},
        {QStringLiteral("12!abc"), true},
        {QStringLiteral("!12abc"), true},
        {QStringLiteral("ABC123!?"), true},
        {QStringLiteral("abc{}1"), true},
        {QStringLiteral("ab\\[]\"1"), true},
        {QStringLiteral("a1b2c3"), false}, // letters and digits interleaved
        {QStringLiteral("abcdef"), false}, // one kind only
        {QStringLiteral("!!!!!!"), false},
        {QStringLiteral("abc 12"), false}, // a space is not a symbol
        {QStringLiteral("abc12"), false},
        {QStringLiteral("abcdefghij1234567890"), true},
        {QStringLiteral("abcdefghij12345678901"), false},
        {QStringLiteral("密码abc123"), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QwShopUtility::validPassword(row.text), row.valid) << row.text.toStdString();
    }
}

TEST(Validators, MatchIsWholeTextAndLogsThePattern) {
    QStringList lines;
    Log::setSink([&](const QString& line) { lines.append(line); });
    EXPECT_TRUE(QwShopUtility::match(QStringLiteral("abc"), QStringLiteral("[a-c]+")));
    EXPECT_FALSE(QwShopUtility::match(QStringLiteral("abcd"), QStringLiteral("[a-c]+")));
    // A pattern that cannot be compiled answers false like a plain mismatch, and still writes its
    // log line, which is why three lines are expected.
    EXPECT_FALSE(QwShopUtility::match(QStringLiteral("abc"), QStringLiteral("([unclosed")));
    // The sink holds a reference to the local list, so it must be taken out before the function
    // ends.
    Log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("regex: [a-c]+ return: 1"));
}

TEST(Minutes, TimeOfDayInTheDeviceZone) {
    const QDate day(2026, 3, 1);
    EXPECT_EQ(QwShopUtility::hourAndMinituesDatetoMinitues(QDateTime(day, QTime(0, 0))), 0);
    // Seconds are dropped and not rounded: 23 * 60 + 59 is 1439, so the result stays below 1440.
    EXPECT_EQ(QwShopUtility::hourAndMinituesDatetoMinitues(QDateTime(day, QTime(23, 59, 59))), 1439);
    // The same moment handed over in UTC has to be converted back to local time first, giving 13 *
    // 60 + 30 = 810 whatever zone the machine is in. An invalid time gives 0, the same answer as
    // midnight.
    EXPECT_EQ(QwShopUtility::hourAndMinituesDatetoMinitues(QDateTime(day, QTime(13, 30)).toUTC()), 810);
    EXPECT_EQ(QwShopUtility::hourAndMinituesDatetoMinitues(QDateTime()), 0);
}

TEST(Numbers, ArithmeticKeepsEachOperationsPrecision) {
    using N = NSNumber_Extensions;
    // 16777216 is 2^24, the point from which a float can no longer hold each whole number. Adding
    // 1 in single precision rounds back to the same value, while the 64-bit addition gives
    // 16777217.
    const QVariant big = QVariant::fromValue(qint64(16777216));
    const QVariant sum = N::addNSNumber(big, 1);
    EXPECT_EQ(sum.typeId(), QMetaType::Float);
    EXPECT_EQ(sum.toLongLong(), 16777216);
    EXPECT_EQ(N::addInteger(big, 1).toLongLong(), 16777217);
    EXPECT_EQ(N::addInteger(big, 1).typeId(), QMetaType::LongLong);

    // Integer sums wrap around at the width of the operation, so the largest value plus 1 becomes
    // the smallest. The result type shows which width was used.
    const QVariant wrapped = N::addInt(std::numeric_limits<qint32>::max(), 1);
    EXPECT_EQ(wrapped.typeId(), QMetaType::Int);
    EXPECT_EQ(wrapped.toInt(), std::numeric_limits<qint32>::min());
    EXPECT_EQ(N::addInteger(std::numeric_limits<qint64>::max(), 1).toLongLong(),
              std::numeric_limits<qint64>::min());

    EXPECT_EQ(N::addFloat(0.5f, 0.25f).toFloat(), 0.75f);
    EXPECT_EQ(N::addFloatStr(1, QStringLiteral("0.5x")).toFloat(), 1.5f);
    EXPECT_EQ(N::addIntStr(10, QStringLiteral("2.9")).toInt(), 12);
    // Text is cut towards zero before the addition: "-2.9" becomes -2 and the sum is 8. Rounding
    // down would give 7.
    EXPECT_EQ(N::addIntegerStr(10, QStringLiteral("-2.9")).toLongLong(), 8);
    EXPECT_EQ(N::addInt(QVariant(), 3).toInt(), 3); // a missing counter starts at 0
}

TEST(Numbers, DecimalText) {
    using N = NSNumber_Extensions;
    // A float is written with the digits its own precision needs. Widened to double first, it
    // would show as 0.10000000149.
    EXPECT_EQ(N::stringValue(QVariant::fromValue(0.1f)), "0.1");
    EXPECT_EQ(N::stringValue(3.0), "3");
    EXPECT_EQ(N::stringValue(true), "1");
    EXPECT_EQ(N::stringValue(QVariant::fromValue(qint64(-5))), "-5");
}

// The sound operations keep their gap clocks for the whole process, so each
// test starts its manual clock a day after the previous one.
class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        static int day = 0;
        // The static counter outlives the fixture, which is built anew for each test. It is raised
        // before use, so the first test starts on 2 January 2030 and no test begins inside a gap
        // left by an earlier one.
        clock = std::make_unique<ManualClock>(QDateTime(QDate(2030, 1, 1).addDays(++day), QTime(10, 0)));
        Clock::setInstance(clock.get());
        // Other log lines are ignored, so the size of the list is the number of sound operations
        // logged.
        Log::setSink([this](const QString& line) {
            if (line.startsWith(QStringLiteral("AlertSound:"))) {
                played.append(line);
            }
        });
    }
    // The sink captures this fixture and the global clock points into it, so both are detached
    // before the members are destroyed.
    void TearDown() override {
        Log::setSink(nullptr);
        Clock::setInstance(nullptr);
    }

    std::unique_ptr<ManualClock> clock;
    QStringList played;
};

// Alerts and sounds are timed separately. An alert at 0 ms blocks the next alert at 1400 ms but
// not a sound, and at 1500 ms the alert is free again while the sound, only 100 ms old, is not.
TEST_F(Sounds, EachOperationKeepsItsOwnGap) {
    // Asked beforehand, each answers what playing it would do then.
    EXPECT_TRUE(QwShopUtility::canPlayAlert());
    EXPECT_TRUE(QwShopUtility::playAlert("msg", "wav"));
    EXPECT_FALSE(QwShopUtility::canPlayAlert());
    clock->advance(1400);
    EXPECT_FALSE(QwShopUtility::canPlayAlert());
    EXPECT_FALSE(QwShopUtility::playAlert("msg", "wav"));
    EXPECT_TRUE(QwShopUtility::canPlaySound());
    EXPECT_TRUE(QwShopUtility::playSound("msg", "wav"));
    EXPECT_FALSE(QwShopUtility::canPlaySound());
    clock->advance(100);
    // The alert refused at 1400 ms did not restart the gap; otherwise this one, 100 ms later,
    // would be refused too. Three sounds were therefore logged: alert, sound, alert.
    EXPECT_TRUE(QwShopUtility::canPlayAlert());
    EXPECT_FALSE(QwShopUtility::canPlaySound());
    EXPECT_TRUE(QwShopUtility::playAlert("msg", "wav"));
    ASSERT_EQ(played.size(), 3);
    EXPECT_TRUE(played[0].contains("msg.wav"));
}

// The step of 2000 ms is longer than the gap, so the second call is judged on the missing file
// alone. It reports success because the sound played before is used in its place.
TEST_F(Sounds, ASoundMissingFromTheBundleReplaysTheRememberedOne) {
    EXPECT_TRUE(QwShopUtility::playSound("msg", "wav"));
    clock->advance(2000);
    EXPECT_TRUE(QwShopUtility::playSound("missing", "wav"));
    ASSERT_EQ(played.size(), 2);
    EXPECT_TRUE(played[1].contains("msg.wav"));
}

TEST_F(Sounds, AFileThatIsNotASoundFailsAndForgetsTheRememberedOne) {
    EXPECT_TRUE(QwShopUtility::playAlert("msg", "wav"));
    clock->advance(2000);
    // Cleared so that the loop below looks only at what came after the good sound. The broken file
    // must have removed that sound from memory, and the missing one then has nothing of it to
    // replay.
    played.clear();
    EXPECT_FALSE(QwShopUtility::playAlert("broken", "wav"));
    clock->advance(2000);
    EXPECT_TRUE(QwShopUtility::playAlert("missing", "wav"));
    for (const QString& line : played) {
        EXPECT_FALSE(line.contains("msg.wav")) << line.toStdString();
    }
    // The rejected call still counted for the gap.
    clock->advance(1000);
    EXPECT_FALSE(QwShopUtility::playAlert("msg", "wav"));
}

// Two calls without moving the clock both succeed, so no gap applies to vibration. Each one leaves
// a log line with the same prefix as the sounds.
TEST_F(Sounds, VibrationIsALoggedNoOp) {
    EXPECT_TRUE(QwShopUtility::playShark());
    EXPECT_TRUE(QwShopUtility::playShark());
    EXPECT_EQ(played.size(), 2);
}
