/*
 * Checks what the app remembers between runs: accounts, passwords, gesture pattern, visit message
 * and crash log on one side, the agent's settings row on the other. The first group goes through
 * UserDefaulManager into one shared defaults file, with passwords diverted to a secret store held
 * in memory. The second group opens a session store in a temporary folder and moves values between
 * SystemSetting's memory and its database row. Time-dependent checks install a manual clock, which
 * has to be taken out again because the clock is shared by the whole process.
 */
#include "DBModel/SystemSettingDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/secrets/MemorySecretStore.h"
#include "testmain/TestSupport.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Being a function static, the folder lasts until the process ends, so the defaults file stays
// usable for each test that points at it.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString defaultsPath() {
    return folder().filePath("defaults/UserDefaults.ini");
}

// The tests share one defaults file and one secret store. SetUp removes the listed keys before
// each test, but secrets written earlier remain, so a test that reads a password first writes its
// own.
class PersistedKeysTest : public ::testing::Test {
protected:
    // Both settings are process-wide and stay in force after the suite; secrets_ is static, so the
    // pointer handed over here outlives each fixture object.
    static void SetUpTestSuite() {
        UserDefaults::setStandardPath(defaultsPath());
        SecretStore::setShared(&secrets_);
    }

    void SetUp() override {
        for (const char* key :
             {"kLoginUsers", "KUserAutoLogin", "kCrashLog", "kVisitMessage", "kBackgroundTime"}) {
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        }
    }

    // Turns the callback read into a plain return value. The outer optional marks that an answer
    // came; a timeout fails the expectation and then returns nullopt, the same value as a missing
    // password.
    static std::optional<QString> password(const QString& name) {
        std::optional<std::optional<QString>> answer;
        UserDefaulManager::readPassword(name, [&](std::optional<QString> p) { answer = p; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }

    // Reads the raw file instead of asking UserDefaults, so text under an unexpected key is seen
    // as well. A file that cannot be opened gives an empty array, in which no secret would ever be
    // found; the password test therefore asserts that it is not empty.
    static QByteArray fileBytes() {
        QFile f(defaultsPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    static inline MemorySecretStore secrets_;
};

TEST_F(PersistedKeysTest, AccountsAreNewestFirstAndSigningInAgainKeepsGestureAttemptsAndNick) {
    EXPECT_TRUE(UserDefaulManager::getLastLoginUser().isEmpty());
    EXPECT_EQ(UserDefaulManager::GetLastPrecense(), 1);
    EXPECT_EQ(UserDefaulManager::getSavePwdStatus(), 0);

    UserDefaulManager::saveLastLoginUser("first", "p1", "PinOne", 1, 6);
    UserDefaulManager::UpdateLastLoginGes("2589");
    UserDefaulManager::UpdateLastLoginGesErrorCount(2);
    UserDefaulManager::UpdateLastLoginNick("Nick One");
    UserDefaulManager::UpdateLastLoginNick(""); // ignored
    UserDefaulManager::saveLastLoginUser("second", "p2", "PinTwo", 0, 1);
    EXPECT_EQ(UserDefaulManager::getAllLoginUserName(), (QStringList{"second", "first"}));
    // A new account starts with 5 tries and its own name as nick: the 2 tries and "Nick One" of
    // the first account are not carried over.
    EXPECT_EQ(UserDefaulManager::getLastLoginUser().value("KUserGesError").toInt(), 5);
    EXPECT_EQ(UserDefaulManager::getLastLoginUser().value("KUserNick").toString(), "second");

    // The name is already known, so its entry moves to the front instead of being added twice. The
    // presence changes from 6 to 2, while the tries left, nick and gesture stay as they were.
    UserDefaulManager::saveLastLoginUser("first", "p1b", "PinOne", 1, 2);
    EXPECT_EQ(UserDefaulManager::getAllLoginUserName(), (QStringList{"first", "second"}));
    const QVariantMap first = UserDefaulManager::getLastLoginUser();
    EXPECT_EQ(first.value("KUserGesError").toInt(), 2);
    EXPECT_EQ(first.value("KUserNick").toString(), "Nick One");
    EXPECT_EQ(first.value("KUserPin").toString(), "PinOne");
    EXPECT_TRUE(UserDefaulManager::matchLastLoginGes("2589"));
    EXPECT_EQ(UserDefaulManager::GetLastPrecense(), 2);
    EXPECT_EQ(UserDefaulManager::GetLastPrecenseStr(), "busy");
    EXPECT_EQ(UserDefaulManager::getSavePwdStatus(), 1);

    // Switching automatic sign-in off only hides the entry from getAutoLoginUser; switching it on
    // again brings back the same account.
    UserDefaulManager::setAutoLogin(false);
    EXPECT_TRUE(UserDefaulManager::getAutoLoginUser().isEmpty());
    UserDefaulManager::setAutoLogin(true);
    EXPECT_EQ(UserDefaulManager::getAutoLoginUser().value("KUserName").toString(), "first");
}

TEST_F(PersistedKeysTest, PasswordsLiveInTheSecretStoreAndNeverInTheSettingsFile) {
    UserDefaulManager::saveLastLoginUser("agent", "Sup3r-Secret!", "pin", 0, 1);
    EXPECT_FALSE(UserDefaulManager::getLastLoginUser().contains("KUserPass"));
    EXPECT_EQ(password("agent"), std::optional<QString>("Sup3r-Secret!"));

    UserDefaulManager::UpdateLastLoginPassWD(QString("N3w-Secret?"));
    // An entry handed in whole with a password keeps it out of the file too.
    QVariantMap entry = UserDefaulManager::getLastLoginUser();
    // The map read back has no password key, so it is put in by hand; saving must move it to the
    // secret store and strip it from the entry.
    entry.insert("KUserPass", "Thr33-Secret#");
    UserDefaulManager::saveLastLoginUser(entry);
    EXPECT_FALSE(UserDefaulManager::getLastLoginUser().contains("KUserPass"));
    EXPECT_EQ(password("agent"), std::optional<QString>("Thr33-Secret#"));

    const QByteArray bytes = fileBytes();
    ASSERT_FALSE(bytes.isEmpty());
    // The passwords are searched without their last punctuation mark, so a match does not depend
    // on how the file format writes that character. The key name is searched too, since even an
    // empty password field should not appear.
    for (const char* secret : {"Sup3r-Secret", "N3w-Secret", "Thr33-Secret", "KUserPass"}) {
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    }
    // Passing nullopt deletes the stored secret, where a string would replace it.
    UserDefaulManager::UpdateLastLoginPassWD(std::nullopt);
    EXPECT_EQ(password("agent"), std::nullopt);
}

TEST_F(PersistedKeysTest, GesturePatternIsHashedAndTheEmptyAndDeclinedValuesAreKeptAsTheyAre) {
    UserDefaulManager::saveLastLoginUser("agent", "p", "pin", 0, 1);
    struct Case {
        QString value;
        bool isSet;
        bool storedAsIs;
    };
    // The empty text and "WC-WOEE" are stored verbatim yet count as no gesture, so matching them
    // against themselves must fail. A real pattern is stored in another form and still matches.
    for (const Case& c :
         {Case{"", false, true}, Case{"WC-WOEE", false, true}, Case{"1478963", true, false}}) {
        UserDefaulManager::UpdateLastLoginGes(c.value);
        const QString stored = UserDefaulManager::getLastLoginUser().value("KUseGesPass").toString();
        EXPECT_EQ(UserDefaulManager::isSetLoginGes(), c.isSet) << c.value.toStdString();
        EXPECT_EQ(stored == c.value, c.storedAsIs) << c.value.toStdString();
        EXPECT_EQ(UserDefaulManager::matchLastLoginGes(c.value), c.isSet) << c.value.toStdString();
    }
    // The loop leaves "1478963" stored, so these checks run against that pattern; the first
    // differs from it only in the last digit.
    EXPECT_FALSE(UserDefaulManager::matchLastLoginGes("1478962"));
    EXPECT_FALSE(UserDefaulManager::matchLastLoginGes("WC-WOEE"));
    EXPECT_FALSE(fileBytes().contains("1478963"));
}

TEST_F(PersistedKeysTest, RemainingGestureTriesSurviveARestart) {
    UserDefaulManager::saveLastLoginUser("agent", "p", "pin", 0, 1);
    UserDefaulManager::UpdateLastLoginGesErrorCount(3);
    UserDefaults restarted(defaultsPath()); // a fresh reader of the same file, as after a restart
    const QVariantList users = restarted.arrayForKey("kLoginUsers");
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().toMap().value("KUserGesError").toInt(), 3);
}

TEST_F(PersistedKeysTest, VisitMessageAndBackgroundTime) {
    EXPECT_EQ(UserDefaulManager::getLastVisitMessage(), "感谢对我们的支持、请点击小红心对本次服务做评价。");
    UserDefaulManager::updateLastVisitMessage("hello");
    EXPECT_EQ(UserDefaulManager::getLastVisitMessage(), "hello");
    UserDefaulManager::updateLastVisitMessage("");
    EXPECT_EQ(UserDefaulManager::getLastVisitMessage(), "感谢对我们的支持、请点击小红心对本次服务做评价。");

    ManualClock clock;
    Clock::setInstance(&clock);
    EXPECT_FALSE(UserDefaulManager::isShowGestureWillEnterForegroundTime(true));
    UserDefaulManager::setDidEnterBackgroundTime();
    // 9 min 59 s is 599,000 ms and not yet enough; the further 1,000 ms reach exactly 600,000, so
    // the ten-minute limit is inclusive. Before any background time is recorded the answer is
    // false.
    clock.advance(9 * 60 * 1000 + 59 * 1000);
    EXPECT_FALSE(UserDefaulManager::isShowGestureWillEnterForegroundTime(true));
    clock.advance(1000);
    EXPECT_TRUE(UserDefaulManager::isShowGestureWillEnterForegroundTime(true));
    EXPECT_FALSE(UserDefaulManager::isShowGestureWillEnterForegroundTime(false));
    // The clock is a local variable, so it must be uninstalled before it goes out of scope.
    Clock::setInstance(nullptr);
}

// Uploads on the pool while the test reads on the main thread.
class FakeUploader : public CrashLogUploader {
public:
    // The text is recorded first, then beforeAnswer runs, then the answer is given. The lock is
    // released before either callback. The count rises last, so a test that has seen it may check
    // the effects of done and change succeed or beforeAnswer for the next report.
    void uploadCrashLog(const QString& text, std::function<void(bool)> done) override {
        {
            QMutexLocker lock(&mutex_);
            uploaded_.append(text);
        }
        if (beforeAnswer) {
            beforeAnswer();
        }
        done(succeed);
        ++answered;
    }
    // Returns a copy taken under the lock, because the pool thread may be appending meanwhile.
    QStringList uploaded() const {
        QMutexLocker lock(&mutex_);
        return uploaded_;
    }
    std::atomic<int> answered = 0;      // uploads whose answer has been handled
    bool succeed = true;                // set before each report
    std::function<void()> beforeAnswer; // set before each report

private:
    mutable QMutex mutex_;
    QStringList uploaded_;
};

TEST_F(PersistedKeysTest, CrashLogIsRemovedOnlyAfterASuccessfulUpload) {
    FakeUploader uploader;
    UserDefaulManager::setCrashLogUploader(&uploader);
    auto& d = UserDefaults::standardUserDefaults();

    UserDefaulManager::addCrashLog("trap at 0x1");
    uploader.succeed = false;
    UserDefaulManager::reportCrashLog();
    ASSERT_TRUE(testsupport::waitUntil([&] { return uploader.answered == 1; }));
    EXPECT_EQ(d.stringForKey("kCrashLog"), "trap at 0x1");

    uploader.succeed = true;
    // Adds a report after the first text was taken for upload but before success is reported.
    // Removing the key blindly on success would lose "second trap", which was never sent.
    uploader.beforeAnswer = [] { UserDefaulManager::addCrashLog("second trap"); };
    UserDefaulManager::reportCrashLog();
    ASSERT_TRUE(testsupport::waitUntil([&] { return uploader.answered == 2; }));
    EXPECT_EQ(d.stringForKey("kCrashLog"), "second trap") << "a report added during the upload stays";

    uploader.beforeAnswer = nullptr;
    // The stored value may also be a list; its first element is what gets uploaded, and the whole
    // key is then removed.
    d.setObject("kCrashLog", QVariantList{"from a list", "ignored"});
    UserDefaulManager::reportCrashLog();
    ASSERT_TRUE(testsupport::waitUntil([&] { return uploader.answered == 3; }));
    EXPECT_EQ(uploader.uploaded().last(), "from a list");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !d.hasKey("kCrashLog"); }));
    UserDefaulManager::setCrashLogUploader(nullptr);
}

// Each test gets its own temporary folder and so begins with a store that has no settings from
// another test. TearDown ends the session before dir_ is destroyed and its folder deleted.
class SystemSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        UserStore::setRootDir(dir_.path());
        ASSERT_TRUE(CurrentSession::begin(LogicManager::sharedLogicManager())->openStore("agent").store);
    }
    void TearDown() override {
        CurrentSession::end();
        UserStore::setRootDir(QString());
        Clock::setInstance(nullptr);
    }
    QTemporaryDir dir_;
};

TEST_F(SystemSettingTest, AFreshStoreGetsTheDefaultsAndOneRecordOnly) {
    auto& s = CurrentSession::current()->settings();
    // These changes are only in memory. Loading discards them, so voice goes from 0 to 1 and
    // keepOnline from false to true.
    s.setVoice(0);
    s.setKeepOnline(false);
    s.loadSetting();
    const auto v = s.snapshot();
    EXPECT_EQ(v.voice, 1u);
    EXPECT_TRUE(v.shakeNoitce);
    EXPECT_TRUE(v.keepOnline);
    EXPECT_FALSE(v.noticeNewMsgalways);
    EXPECT_TRUE(v.getRemoteMsg && v.orderNotice && v.pelmoNotice && v.priceNotice && v.awardNotice &&
                v.complainNotice && v.serverNotice && v.otherNotice);
    EXPECT_FALSE(v.msgDndTimeEnable);
    EXPECT_EQ(v.msgDndStartTime, 0u);
    EXPECT_EQ(v.msgDndEndTime, 0u);
    auto store = CurrentSession::currentStore();
    // saveSetting has not been called yet in this test, so the row holding the defaults was
    // written without it.
    auto row = store->main().first<SystemSettingDB>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->voice, 1);
    EXPECT_EQ(row->shakeNotice, true);

    s.setVoice(2);
    s.setShakeNoitce(false);
    s.setMsgDndTimeEnable(true);
    s.setMsgDndStartTime(1320);
    // Saving twice must update the same row; a second insert would make the count 2.
    EXPECT_TRUE(s.saveSetting());
    EXPECT_TRUE(s.saveSetting());
    EXPECT_EQ(store->main().count<SystemSettingDB>(), 1);
    // Spoils the value in memory so that the 2 read afterwards can only come from the store.
    s.setVoice(0);
    s.loadSetting();
    EXPECT_EQ(s.voice(), 2u);
    EXPECT_FALSE(s.shakeNoitce());
    EXPECT_TRUE(s.msgDndTimeEnable());
    EXPECT_EQ(s.msgDndStartTime(), 1320u);
    EXPECT_EQ(store->main().first<SystemSettingDB>()->msgDndEnable, true);
}

TEST_F(SystemSettingTest, ASettingsReadThatFailsKeepsTheAgentsSettingsInsteadOfTheDefaults) {
    auto& s = CurrentSession::current()->settings();
    s.loadSetting();
    s.setVoice(2);
    s.setKeepOnline(false);
    ASSERT_TRUE(s.saveSetting());
    auto store = CurrentSession::currentStore();
    // Opens a second connection for one statement and closes it on return, so the change is in
    // place before the session's store reads again.
    const auto db = [&](const char* sql) {
        SQLite::Database raw(store->filePath().toStdString(), SQLite::OPEN_READWRITE);
        raw.exec(sql);
    };
    // With the table renamed the query itself fails, which is different from finding no row.
    // Treating both alike would put back the defaults, voice 1 and keepOnline true, over the
    // agent's choices.
    db("ALTER TABLE SystemSettingDB RENAME TO SystemSettingAside");
    s.loadSetting(); // the read fails: no settings row is not what it found
    EXPECT_EQ(s.voice(), 2u);
    EXPECT_FALSE(s.keepOnline());
    db("ALTER TABLE SystemSettingAside RENAME TO SystemSettingDB");
    // Memory is changed to 0 so that the reload proves the row itself still holds 2 and was not
    // overwritten during the failed read.
    s.setVoice(0);
    s.loadSetting();
    EXPECT_EQ(s.voice(), 2u);
    EXPECT_FALSE(s.keepOnline());
    EXPECT_EQ(store->main().count<SystemSettingDB>(), 1);
}

TEST_F(SystemSettingTest, DoNotDisturbWindowOnTheLocalClock) {
    ManualClock clock;
    Clock::setInstance(&clock);
    auto& s = CurrentSession::current()->settings();
    struct Case {
        quint32 start, end;
        bool enabled;
        int hour, minute;
        bool inside;
    };
    // Times are minutes since midnight. 1320 to 480 runs from 22:00 over midnight to 08:00, with
    // both ends inside: 22:00 and 08:00 count, 21:59 and 08:01 do not. Equal start and end, as in
    // 540 to 540, make an empty window, so even 09:00 is outside. A disabled window contains
    // nothing, whatever the hour.
    const Case cases[] = {
        {1320, 480, true, 23, 30, true},  {1320, 480, true, 7, 59, true}, {1320, 480, true, 8, 1, false},
        {1320, 480, true, 21, 59, false}, {1320, 480, true, 22, 0, true}, {1320, 480, true, 8, 0, true},
        {540, 540, true, 9, 0, false},    {540, 1020, true, 12, 0, true}, {540, 1020, true, 17, 1, false},
        {540, 1020, false, 12, 0, false},
    };
    for (const Case& c : cases) {
        s.setMsgDndStartTime(c.start);
        s.setMsgDndEndTime(c.end);
        s.setMsgDndTimeEnable(c.enabled);
        clock.setNow(QDateTime(QDate(2026, 6, 1), QTime(c.hour, c.minute)));
        EXPECT_EQ(s.isMsgDndTime(), c.inside)
            << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
    }
}

TEST(SystemSettingText, WindowTimesAsTexts) {
    // 75 minutes are 1 hour and 15 minutes, padded to two digits each; in the other direction
    // "08:05" gives 8 * 60 + 5 = 485.
    EXPECT_EQ(SystemSetting::msgDndTimeToNSString(75), "01:15");
    EXPECT_EQ(SystemSetting::msgDndTimeToNSString(1320), "22:00");
    EXPECT_EQ(SystemSetting::msgDndTimeFromNSString(SystemSetting::msgDndTimeToNSString(1320)), 1320u);
    EXPECT_EQ(SystemSetting::msgDndTimeFromNSString("08:05"), 485u);
    // Empty text, an hour past 23 and text that is no time all give 0, the same number as
    // midnight.
    EXPECT_EQ(SystemSetting::msgDndTimeFromNSString(""), 0u);
    EXPECT_EQ(SystemSetting::msgDndTimeFromNSString("25:00"), 0u);
    EXPECT_EQ(SystemSetting::msgDndTimeFromNSString("late"), 0u);
}

TEST(SystemSettingText, DeviceTokenSurvivesAsAUserDefault) {
    // This test does not use the PersistedKeysTest fixture, so it sets the path itself and also
    // works when run alone.
    UserDefaults::setStandardPath(defaultsPath());
    SystemSetting::saveAPNSToken("");
    EXPECT_EQ(SystemSetting::getAPNSToken(), "");
    SystemSetting::saveAPNSToken("a1b2c3");
    EXPECT_EQ(SystemSetting::getAPNSToken(), "a1b2c3");
}

} // namespace
