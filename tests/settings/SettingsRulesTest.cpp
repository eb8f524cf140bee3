// The rules of the settings and account screens that need no window: the
// do-not-disturb minutes, the about address, the profile limits and the SMS
// countdown on a manual clock.
#include "LoopbackPlatform.h"

#include "LogicManager/SystemSetting.h"
#include "viewController/login/SmsCountdown.h"
#include "viewController/settings/AboutViewController.h"
#include "viewController/settings/MessageSettingController.h"
#include "viewController/settings/MsgDndTimeSettingViewController.h"
#include "viewController/settings/PrivateInfoController.h"

#include <QHostAddress>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Runs the block with the process's local zone set to the IANA zone, then restores it.
void inZone(const QByteArray& zone, const std::function<void()>& block) {
    // An unset TZ and an empty one both read as empty here, so either way the variable is removed
    // at the end instead of being set to an empty string.
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", zone);
    // The C library keeps the zone it last loaded, so it has to read TZ again after the change,
    // and once more after the restore, or later tests would run in the wrong zone.
    tzset();
    block();
    if (old.isEmpty()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", old);
    }
    tzset();
}

TEST(DndRules, MinutesAndPickerTimesAgreeInEveryZone) {
    // One zone without clock changes, one with them, and one whose offset from UTC is not a whole
    // number of hours.
    for (const QByteArray& zone : {"Asia/Shanghai"_ba, "America/New_York"_ba, "Pacific/Chatham"_ba}) {
        inZone(zone, [&] {
            // A day on which New York changes its clocks: the picker still shows the wall-clock time.
            for (const QDate day : {QDate(2026, 3, 8), QDate(2026, 12, 13)}) {
                // Both ends of the day are covered, 0 and 1439 (23:59). On the March day New York
                // skips an hour at 02:00, so counting 480 elapsed minutes from midnight would land
                // on 09:00, while the picker must show 08:00.
                for (const quint32 minutes : {0u, 1u, 8u * 60, 22u * 60, 1439u}) {
                    const QDateTime picked = MsgDndTimeSettingViewController::pickerValue(minutes, day);
                    EXPECT_EQ(picked.toString(u"HH:mm"_s), SystemSetting::msgDndTimeToNSString(minutes))
                        << zone.constData() << " " << minutes;
                    EXPECT_EQ(MsgDndTimeSettingViewController::minutesOf(picked), minutes)
                        << zone.constData() << " " << minutes;
                    // The same instant read in UTC is still the local wall-clock time once converted.
                    EXPECT_EQ(MsgDndTimeSettingViewController::minutesOf(picked.toUTC().toLocalTime()),
                              minutes);
                }
            }
        });
    }
}

TEST(DndRules, TheSummaryShowsThePeriodOnlyWhileOn) {
    EXPECT_EQ(MessageSettingController::dndSummary(true, 22 * 60, 8 * 60), u"22:00 至 08:00"_s);
    // When off, the stored minutes have no influence on the text.
    EXPECT_EQ(MessageSettingController::dndSummary(false, 22 * 60, 8 * 60), u"关闭"_s);
    // Equal start and end still count as a period: only the flag decides, not the length.
    EXPECT_EQ(MessageSettingController::dndSummary(true, 0, 0), u"00:00 至 00:00"_s);
}

TEST(AboutRules, TheAddressIsTheFirstIPv4NotLoopbackWirelessFirst) {
    using Entry = AboutViewController::InterfaceAddress;
    // The first flag marks a wireless interface, the second a loopback one.
    const Entry lo{u"lo"_s, false, true, QHostAddress(u"127.0.0.1"_s)};
    const Entry eth{u"eth0"_s, false, false, QHostAddress(u"192.168.1.20"_s)};
    const Entry eth2{u"eth1"_s, false, false, QHostAddress(u"10.0.0.5"_s)};
    const Entry wifi{u"wlan0"_s, true, false, QHostAddress(u"192.168.8.33"_s)};
    // Wireless but IPv6, so the preference for wireless must not let it win over a wired IPv4
    // address.
    const Entry wifi6{u"wlan0"_s, true, false, QHostAddress(u"fe80::1"_s)};
    const Entry eth6{u"eth0"_s, false, false, QHostAddress(u"2001:db8::7"_s)};
    struct Case {
        const char* name;
        QList<Entry> entries;
        QString expected;
    };
    const Case cases[] = {
        {"no interfaces", {}, u"0.0.0.0"_s},
        {"loopback only", {lo}, u"0.0.0.0"_s},
        {"IPv6 only", {lo, wifi6, eth6}, u"0.0.0.0"_s},
        {"wired only", {lo, eth}, u"192.168.1.20"_s},
        {"the first wired", {eth2, eth}, u"10.0.0.5"_s},
        {"wireless before wired", {lo, eth, wifi}, u"192.168.8.33"_s},
        {"wireless IPv6 leaves the wired IPv4", {eth, wifi6}, u"192.168.1.20"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AboutViewController::getIPAddress(c.entries), c.expected) << c.name;
    }
}

TEST(ProfileRules, NicknameAndSignatureLimitsInUtf16Units) {
    // An empty expected string means the text is accepted.
    struct Case {
        QString text;
        QString nick;
        QString sign;
    };
    const QString refuseNick = u"昵称字数不能超过20字"_s;
    const QString refuseSign = u"签名字数不能超过50字"_s;
    // Both limits are inclusive: 20 units pass as a nickname and 21 do not, 50 pass as a signature
    // and 51 do not. Text that is empty or only whitespace is invalid, but leading spaces before
    // real characters are allowed.
    const Case cases[] = {
        {QString(20, u'昵'), QString(), QString()},
        {QString(21, u'昵'), refuseNick, QString()},
        {QString(50, u'a'), refuseNick, QString()},
        {QString(51, u'a'), refuseNick, refuseSign},
        {u"   "_s, u"无效昵称"_s, u"无效签名"_s},
        {u"\t "_s, u"无效昵称"_s, u"无效签名"_s},
        {QString(), u"无效昵称"_s, u"无效签名"_s},
        {u"  客服小王"_s, QString(), QString()},
        // A face outside the basic plane counts two units: ten of them fill the limit.
        {QString::fromUtf8("😀").repeated(10), QString(), QString()},
        {QString::fromUtf8("😀").repeated(10) + u"a"_s, refuseNick, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrivateInfoController::nickRefusal(c.text), c.nick) << c.text.toStdString();
        EXPECT_EQ(PrivateInfoController::signRefusal(c.text), c.sign) << c.text.toStdString();
    }
}

TEST(ProfileRules, TheAvatarCropIsTheMiddleSquare) {
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The crop side is the shorter edge, 100, so the middle square starts at column (300 - 100) /
    // 2 = 100. Exactly those columns, 100 to 199, are painted blue.
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x) {
            wide.setPixelColor(x, y, Qt::blue);
        }
    }
    const QImage square = PrivateInfoController::squareCrop(wide);
    EXPECT_EQ(square.size(), QSize(100, 100));
    // The two opposite corners catch a shift either way: one column too far left makes the first
    // red, one too far right the last.
    EXPECT_EQ(square.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(square.pixelColor(99, 99), QColor(Qt::blue));
    // A portrait image takes its side from the width. Its pixels are never filled, so only the
    // size is checked.
    EXPECT_EQ(PrivateInfoController::squareCrop(QImage(40, 90, QImage::Format_RGB32)).size(), QSize(40, 40));
}

class SmsCountdownTest : public ::testing::Test {
protected:
    // Declared before the countdown so that the manual clock exists first and outlives it; the
    // list and counter its callbacks write to precede it for the same reason.
    testsupport::TestEnvironment environment{Reachability::kViaWiFi,
                                             testsupport::TestEnvironment::Time::Manual};
    QList<qint64> ticks;
    int finished = 0;
    SmsCountdown countdown{[this](qint64 left) { ticks.append(left); }, [this] { ++finished; }};
};

TEST_F(SmsCountdownTest, TheFirstTickIsImmediateAndAMissingExpiryCounts120) {
    for (const qint64 expire : {0ll, -5ll}) {
        ticks.clear();
        countdown.start(expire);
        ASSERT_TRUE(countdown.isRunning());
        EXPECT_EQ(ticks, QList<qint64>({119}));
        // The immediate step left 119. The next 118 seconds report 118 down to 1, and the last
        // second reaches zero, which calls the finish callback instead of reporting a tick: 119
        // ticks in all.
        environment.clock.advance(119 * 1000);
        EXPECT_FALSE(countdown.isRunning());
        EXPECT_EQ(ticks.size(), 119);
        EXPECT_EQ(ticks.last(), 1);
    }
    // The counter is not cleared between the two rounds, so it holds one finish for each.
    EXPECT_EQ(finished, 2);
    // After finishing, the countdown reads its default length again, not zero.
    EXPECT_EQ(countdown.secondsLeft(), SmsCountdown::kDefaultExpireSecs);
}

TEST_F(SmsCountdownTest, AnExpiryOfOneEndsAtOnce) {
    // The immediate step already takes 1 to 0, so the count finishes inside start, with no tick
    // and no clock movement.
    countdown.start(1);
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_TRUE(ticks.isEmpty());
    EXPECT_EQ(finished, 1);
}

TEST_F(SmsCountdownTest, ASecondCodeRestartsTheCountWithoutASecondTimer) {
    countdown.start(60);
    environment.clock.advance(10 * 1000);
    // 60 drops to 59 at once, then ten seconds bring it to 49.
    EXPECT_EQ(countdown.secondsLeft(), 49);
    countdown.start(60);
    // Starting while running sets the count back but, unlike a fresh start, takes no immediate
    // step, so it still reads 60.
    EXPECT_EQ(countdown.secondsLeft(), 60);
    environment.clock.advance(1000);
    // One step a second, not two.
    EXPECT_EQ(countdown.secondsLeft(), 59);
    // One second has passed since the restart, so 59 more reach zero. The single finish shows that
    // the first count did not end separately.
    environment.clock.advance(59 * 1000);
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_EQ(finished, 1);
}

} // namespace
