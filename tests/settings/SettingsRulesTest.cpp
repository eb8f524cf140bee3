// The rules of the settings and account screens that need no window: the
// do-not-disturb value and minutes, the about address, the profile limits,
// the SMS countdown on a manual clock and the clearing of chat data on a real
// store file.
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/SystemSetting.h"
#include "platform/store/Store.h"
#include "viewController/login/SmsCountdown.h"
#include "viewController/settings/AboutViewController.h"
#include "viewController/settings/ChatDataCleaner.h"
#include "viewController/settings/MessageSettingController.h"
#include "viewController/settings/MsgDndTimeSettingViewController.h"
#include "viewController/settings/PrivateInfoController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Runs the block with the process's local zone set to the IANA zone, then restores it.
void inZone(const QByteArray& zone, const std::function<void()>& block) {
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    block();
    if (old.isEmpty()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", old);
    }
    tzset();
}

TEST(DndRules, TheValueIsCompactJsonWithTheTimesAsHoursAndMinutes) {
    struct Case {
        bool enable;
        quint32 start;
        quint32 end;
        const char* json;
    };
    const Case cases[] = {
        {true, 22 * 60, 8 * 60, R"({"dndTime":{"enable":true,"start":"22:00","end":"08:00"}})"},
        {false, 0, 0, R"({"dndTime":{"enable":false,"start":"00:00","end":"00:00"}})"},
        {true, 1439, 61, R"({"dndTime":{"enable":true,"start":"23:59","end":"01:01"}})"},
    };
    for (const Case& c : cases) {
        const QString value = MsgDndTimeSettingViewController::msgSettingValue(c.enable, c.start, c.end);
        EXPECT_FALSE(value.contains(u' ')) << value.toStdString();
        EXPECT_FALSE(value.contains(u'\n')) << value.toStdString();
        // Compared as JSON: the order of the keys is free.
        EXPECT_EQ(QJsonDocument::fromJson(value.toUtf8()).object(),
                  QJsonDocument::fromJson(QByteArray(c.json)).object())
            << value.toStdString();
    }
}

TEST(DndRules, MinutesAndPickerTimesAgreeInEveryZone) {
    for (const QByteArray& zone : {"Asia/Shanghai"_ba, "America/New_York"_ba, "Pacific/Chatham"_ba}) {
        inZone(zone, [&] {
            // A day on which New York changes its clocks: the picker still shows the wall-clock time.
            for (const QDate day : {QDate(2026, 3, 8), QDate(2026, 12, 13)}) {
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
    EXPECT_EQ(MessageSettingController::dndSummary(false, 22 * 60, 8 * 60), u"关闭"_s);
    EXPECT_EQ(MessageSettingController::dndSummary(true, 0, 0), u"00:00 至 00:00"_s);
}

TEST(AboutRules, TheAddressIsTheFirstIPv4NotLoopbackWirelessFirst) {
    using Entry = AboutViewController::InterfaceAddress;
    const Entry lo{u"lo"_s, false, true, QHostAddress(u"127.0.0.1"_s)};
    const Entry eth{u"eth0"_s, false, false, QHostAddress(u"192.168.1.20"_s)};
    const Entry eth2{u"eth1"_s, false, false, QHostAddress(u"10.0.0.5"_s)};
    const Entry wifi{u"wlan0"_s, true, false, QHostAddress(u"192.168.8.33"_s)};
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
    struct Case {
        QString text;
        QString nick;
        QString sign;
    };
    const QString refuseNick = u"昵称字数不能超过20字"_s;
    const QString refuseSign = u"签名字数不能超过50字"_s;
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
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x) {
            wide.setPixelColor(x, y, Qt::blue);
        }
    }
    const QImage square = PrivateInfoController::squareCrop(wide);
    EXPECT_EQ(square.size(), QSize(100, 100));
    EXPECT_EQ(square.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(square.pixelColor(99, 99), QColor(Qt::blue));
    EXPECT_EQ(PrivateInfoController::squareCrop(QImage(40, 90, QImage::Format_RGB32)).size(), QSize(40, 40));
}

class SmsCountdownTest : public ::testing::Test {
protected:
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
        environment.clock.advance(119 * 1000);
        EXPECT_FALSE(countdown.isRunning());
        EXPECT_EQ(ticks.size(), 119);
        EXPECT_EQ(ticks.last(), 1);
    }
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(countdown.secondsLeft(), SmsCountdown::kDefaultExpireSecs);
}

TEST_F(SmsCountdownTest, AnExpiryOfOneEndsAtOnce) {
    countdown.start(1);
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_TRUE(ticks.isEmpty());
    EXPECT_EQ(finished, 1);
}

TEST_F(SmsCountdownTest, ASecondCodeRestartsTheCountWithoutASecondTimer) {
    countdown.start(60);
    environment.clock.advance(10 * 1000);
    EXPECT_EQ(countdown.secondsLeft(), 49);
    countdown.start(60);
    EXPECT_EQ(countdown.secondsLeft(), 60);
    environment.clock.advance(1000);
    // One step a second, not two.
    EXPECT_EQ(countdown.secondsLeft(), 59);
    environment.clock.advance(59 * 1000);
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_EQ(finished, 1);
}

// The chat data of one agent in a real store file.
class ChatDataCleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent.store);
        ASSERT_TRUE(agent.store->write([](store::WriteContext& w) {
            for (int u = 0; u < 3; ++u) {
                UserDB user;
                user.pin = u"vu.ruozicustomer%1"_s.arg(u);
                user.nick = u"顾客%1"_s.arg(u);
                ASSERT_TRUE(w.insert(user));
                MessageDB last;
                for (int m = 0; m < 4; ++m) {
                    MessageDB message;
                    message.msgContent = u"第%1条"_s.arg(m);
                    message.msgIdLL = u * 100 + m + 1;
                    message.showOwner = store::refTo(user);
                    message.sender = store::refTo(user);
                    ASSERT_TRUE(w.insert(message));
                    last = message;
                }
                w.set(user, &UserDB::lastMessage, store::refTo(last));
                LastMessageDB session;
                session.relationUser = store::refTo(user);
                session.isHide = u == 2; // one already hidden
                ASSERT_TRUE(w.insert(session));
            }
        }));
    }

    template <class E> qint64 count(const store::Predicate& where = {}) const {
        return agent.store->main().count<E>(where);
    }

    // Makes the store refuse to delete messages until the trigger is dropped.
    void refuseDeletes(bool refuse) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(agent.store->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                                  nullptr),
                  SQLITE_OK);
        const char* sql = refuse ? "CREATE TRIGGER refuse BEFORE DELETE ON MessageDB BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END"
                                 : "DROP TRIGGER refuse";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    testsupport::TestEnvironment environment;
    testsupport::AgentStore agent{u"cleaner_agent"_s};
};

TEST_F(ChatDataCleanerTest, ClearingTheListHidesEveryConversationAndKeepsTheMessages) {
    ASSERT_TRUE(ChatDataCleaner::clearList(*agent.store));
    EXPECT_EQ(count<LastMessageDB>(store::key(&LastMessageDB::isHide) == true), 3);
    EXPECT_EQ(count<LastMessageDB>(), 3);
    EXPECT_EQ(count<MessageDB>(), 12);
    // Already empty: still a success.
    EXPECT_TRUE(ChatDataCleaner::clearList(*agent.store));
}

TEST_F(ChatDataCleanerTest, ClearingAllRecordsKeepsTheContacts) {
    ASSERT_TRUE(ChatDataCleaner::clearAllRecords(*agent.store));
    EXPECT_EQ(count<MessageDB>(), 0);
    EXPECT_EQ(count<LastMessageDB>(), 0);
    EXPECT_EQ(count<UserDB>(), 3);
    EXPECT_EQ(count<UserDB>(store::key(&UserDB::lastMessage).isNotNil()), 0);
}

TEST_F(ChatDataCleanerTest, AFailedClearingChangesNothing) {
    refuseDeletes(true);
    EXPECT_FALSE(ChatDataCleaner::clearAllRecords(*agent.store));
    // One transaction: the users' links and the conversations survive with the messages.
    EXPECT_EQ(count<MessageDB>(), 12);
    EXPECT_EQ(count<LastMessageDB>(), 3);
    EXPECT_EQ(count<UserDB>(store::key(&UserDB::lastMessage).isNotNil()), 3);
    refuseDeletes(false);
    EXPECT_TRUE(ChatDataCleaner::clearAllRecords(*agent.store));
    EXPECT_EQ(count<MessageDB>(), 0);
}

TEST_F(ChatDataCleanerTest, ClearingTheCacheEmptiesThePictureFolderAndKeepsIt) {
    const QString dir = environment.folder() + u"/pictures/nested"_s;
    ASSERT_TRUE(QDir().mkpath(dir + u"/sub"_s));
    QFile file(dir + u"/sub/a.jpg"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    EXPECT_TRUE(ChatDataCleaner::clearPictureCache(dir));
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_TRUE(QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    // Made again as the agent's own, like the rest of the agent's folders.
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(dir).permissions() & kModeBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A folder not made yet is made, with its parents.
    const QString fresh = environment.folder() + u"/other/pictures"_s;
    EXPECT_TRUE(ChatDataCleaner::clearPictureCache(fresh));
    EXPECT_TRUE(QDir(fresh).exists());
    EXPECT_EQ(count<MessageDB>(), 12);
}

} // namespace
