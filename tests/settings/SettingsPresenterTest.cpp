// The settings' presenters without a window: the agent's own profile, the clearing of chat data, the
// do-not-disturb period sent to the server and the automatic replies, and what becomes of a settings
// or agent-management save still waiting when the agent signs out. Real stores, and real sign-ins
// against the message server and HTTP services on loopback on a manual clock.
#include "SignedInTest.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemSettingDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/store/Store.h"
#include "presenter/autoreply/AutoReplies.h"
#include "presenter/settings/ChatDataCleaner.h"
#include "presenter/settings/MsgDndTimeSetting.h"
#include "presenter/settings/OwnProfile.h"
#include "presenter/shop/CumServiceList.h"
#include "testmain/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

// The tests script the server's answer first, then start a save on a presenter and wait until a
// toast, a received request or the presenter's deletion shows how far it got. After that they
// compare the toasts told, the rows in the agent's store and the account remembered for the next
// sign-in. Answers can be refused, left out, delayed or held back, and time-outs come only when a
// test advances the manual clock. Most of the chat data tests need no server and work on a
// prepared store. Toasts are gathered through this helper, which takes the first argument of each
// recorded signal in order.
QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy) {
        out << args.value(0).toString();
    }
    return out;
}

// An agent signed in on the message server on loopback, with a store of his own.
class SignedInTest : public testsupport::SignedInTest {
protected:
    void SetUp() override {
        // An agent store of another test may have moved the stores' folder.
        UserStore::setRootDir(environment().folder() + u"/AppData"_s);
        testsupport::SignedInTest::SetUp();
    }
    // Asks again on each call, so a test sees the agent's row as it is now. It is empty when
    // nobody is signed in, and the tests dereference it unchecked, so it belongs after signIn.
    std::optional<UserDB> me() const { return LogicManager::sharedLogicManager().getCurrentLoginUser(); }
    // The server answers the type with a failure carrying the text.
    void refuse(const QString& type, const QString& msg) {
        // The handler runs later, when a request arrives, so it captures its texts by value. With
        // an empty msg the failure still carries the key, only with an empty string.
        platform.server.setHandler(
            type, [type, msg](MessageServerConnection& connection, const QJsonObject& request) {
                connection.reply(request, u"failure"_s,
                                 QJsonObject{{u"code"_s, 9}, {u"msg"_s, msg}, {u"type"_s, type}});
            });
    }
};

// ---------------------------------------------------------------- own profile

using OwnProfileTest = SignedInTest;

// The cases share one session and one server, so their order matters. The acknowledged case must
// be last: it changes the stored nickname, after which a comparison with the value read at the
// start would no longer hold.
TEST_F(OwnProfileTest, ANicknameIsKeptOnlyOnceTheServerTookIt) {
    signIn(u"profileagent"_s);
    const QString before = me()->nick.value_or(QString());
    const struct {
        const char* name;
        std::function<void()> server;
        QString toast;
        bool kept;
        bool timesOut = false; // no answer comes: only then does time move
    } cases[] = {
        {"refused with a text", [&] { refuse(u"set_user_info"_s, u"昵称含有敏感词"_s); }, u"昵称含有敏感词"_s,
         false},
        {"refused without a text", [&] { refuse(u"set_user_info"_s, QString()); }, u"设置失败"_s, false},
        {"acknowledged as something else",
         [&] {
             // An acknowledgement counts only when its type names the request; this one says
             // "other" and has to end like a failure.
             platform.server.answer(u"set_user_info"_s, u"ack"_s, QJsonObject{{u"type"_s, u"other"_s}});
         },
         u"设置失败"_s, false},
        {"no answer in time", [&] { platform.server.setOmitReply(u"set_user_info"_s, true); }, u"设置失败"_s,
         false, true},
        {"acknowledged",
         [&] {
             // Lifts the omission set by the case before; without this the acknowledgement would
             // never be sent and this case would time out too.
             platform.server.setOmitReply(u"set_user_info"_s, false);
             platform.server.answer(u"set_user_info"_s, u"ack"_s,
                                    QJsonObject{{u"type"_s, u"set_user_info"_s}});
         },
         u"设置成功"_s, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        c.server();
        // A new presenter and new spies for each case, so the counts below belong to this case
        // alone. The spies are attached before setNick so that no early signal is missed.
        OwnProfile profile(session);
        QSignalSpy toasts(&profile, &Presenter::toast);
        QSignalSpy shown(&profile, &OwnProfile::nickChanged);
        // Sent as typed, leading spaces and all.
        const QString nick = u"  客服%1"_s.arg(++n);
        profile.setNick(nick);
        // An answer on its way is not overtaken by the request's time-out.
        ASSERT_TRUE(waitUntil(
            [&] {
                // Time moves only for the case without an answer, a second at each poll. In the
                // other cases an advancing clock could bring the time-out's "设置失败" before the
                // server's own answer.
                if (c.timesOut) {
                    env->clock.advance(1000);
                }
                return !toasts.isEmpty();
            },
            10000))
            << c.name;
        EXPECT_EQ(texts(toasts), QStringList{c.toast}) << c.name;
        EXPECT_EQ(shown.size(), c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(me()->nick.value_or(QString()), c.kept ? nick : before) << c.name;
        // Compares two yes-or-no values: the remembered nickname equals the one just sent exactly
        // when the case keeps it. So "  客服1" from the first case must not be remembered, and "
        // 客服5" from the last one must be.
        EXPECT_EQ(UserDefaulManager::getLastLoginUser().value(u"KUserNick"_s).toString() == nick, c.kept)
            << c.name;
    }
    // The counter has reached 5 by the last case, so its request must hold "  客服5" with both
    // leading spaces. Searching the serialised request avoids depending on where in it the
    // nickname sits.
    const QJsonObject sent = platform.server.received(u"set_user_info"_s).last();
    EXPECT_TRUE(QJsonDocument(sent).toJson(QJsonDocument::Compact).contains(u"  客服5"_s.toUtf8()));
}

TEST_F(OwnProfileTest, ASignatureIsKeptWithoutTouchingTheRememberedAccount) {
    signIn(u"signagent"_s);
    platform.server.answer(u"set_user_info"_s, u"ack"_s, QJsonObject{{u"type"_s, u"set_user_info"_s}});
    // Read before the change, because the remembered account holds a nickname but must not react
    // to a new signature; the same value has to be there afterwards.
    const QString remembered = UserDefaulManager::getLastLoginUser().value(u"KUserNick"_s).toString();
    OwnProfile profile(session);
    QSignalSpy shown(&profile, &OwnProfile::signChanged);
    profile.setSign(u"有问必答"_s);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(me()->sign, u"有问必答"_s);
    EXPECT_EQ(UserDefaulManager::getLastLoginUser().value(u"KUserNick"_s).toString(), remembered);
}

TEST_F(OwnProfileTest, AProfileLeftBeforeTheAnswerStillKeepsAndTellsIt) {
    signIn(u"leaveagent"_s);
    platform.server.answer(u"set_user_info"_s, u"ack"_s, QJsonObject{{u"type"_s, u"set_user_info"_s}});
    // Holds the answer back long enough for releaseWhenDone to be called while the request is
    // still open. That is the situation tested: the presenter must live on until the answer and
    // delete itself afterwards.
    platform.server.setReplyDelay(u"set_user_info"_s, 200);
    QPointer<OwnProfile> profile = new OwnProfile(session);
    // The list belongs to the test and not to the presenter, so it can still be read once the
    // presenter is gone. The QPointer turns null on the deletion, which is what the wait below
    // looks for.
    QStringList told;
    QObject::connect(profile, &Presenter::toast, [&](const QString& text) { told << text; });
    profile->setNick(u"新昵称"_s);
    profile->releaseWhenDone();
    EXPECT_TRUE(profile) << "still waiting for the server";
    ASSERT_TRUE(waitUntil(
        [&] {
            env->clock.advance(50);
            return !profile;
        },
        10000));
    EXPECT_EQ(told, QStringList{u"设置成功"_s});
    EXPECT_EQ(me()->nick, u"新昵称"_s);
}

// ---------------------------------------------------------------- do-not-disturb period

TEST(DndRules, TheValueIsCompactJsonWithTheTimesAsHoursAndMinutes) {
    // Times are minutes since midnight: 22 * 60 gives "22:00", 1439 is 23 * 60 + 59 and gives
    // "23:59", and 61 gives "01:01" with its leading zeros. The end may be smaller than the start,
    // as in 22:00 to 08:00, for a period that runs over midnight.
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
        const QString value = MsgDndTimeSetting::msgSettingValue(c.enable, c.start, c.end);
        // Blanks and line breaks are looked for in the text itself, since the comparison of parsed
        // objects below would not notice them.
        EXPECT_FALSE(value.contains(u' ')) << value.toStdString();
        EXPECT_FALSE(value.contains(u'\n')) << value.toStdString();
        // Compared as JSON: the order of the keys is free.
        EXPECT_EQ(QJsonDocument::fromJson(value.toUtf8()).object(),
                  QJsonDocument::fromJson(QByteArray(c.json)).object())
            << value.toStdString();
    }
}

using DndPeriodTest = SignedInTest;

// Follows one period all the way: 22 * 60 and 8 * 60 + 5 are stored as the numbers 1320 and 485,
// and go to the server as "22:00" and "08:05". On the wire the setting is a JSON text inside the
// string "val", not a nested object, so its exact characters matter.
TEST_F(DndPeriodTest, ThePeriodIsSavedAndSentAsTheExactValue) {
    signIn(u"dndagent"_s);
    platform.server.answer(u"set_sys_setting"_s, u"ack"_s, QJsonObject{{u"type"_s, u"set_sys_setting"_s}});
    MsgDndTimeSetting period(CurrentSession::current());
    QSignalSpy toasts(&period, &Presenter::toast);
    period.setEnabled(true);
    period.setStart(22 * 60);
    period.setEnd(8 * 60 + 5);
    period.saveAndSend();
    ASSERT_TRUE(waitUntil([&] { return platform.server.received(u"set_sys_setting"_s).size() == 1; }));
    const QJsonValue body = platform.server.received(u"set_sys_setting"_s).first().value(u"body"_s);
    // Qt writes an object's keys in order.
    EXPECT_EQ(body, QJsonValue(QJsonArray{QJsonObject{
                        {u"name"_s, u"msg_setting"_s},
                        {u"val"_s, uR"({"dndTime":{"enable":true,"end":"08:05","start":"22:00"}})"_s}}}));
    // The wait above ends when the request has arrived, and its acknowledgement may still be on
    // the way. Draining first gives a toast the chance to appear before the test claims that a
    // successful save tells nothing.
    EXPECT_TRUE(drainQueues());
    EXPECT_TRUE(toasts.isEmpty());
    const std::optional<SystemSettingDB> stored = session->store()->main().first<SystemSettingDB>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->msgDndEnable, true);
    EXPECT_EQ(stored->msgDndStartTime, 22 * 60);
    EXPECT_EQ(stored->msgDndEndTime, 8 * 60 + 5);
}

// The period is saved locally whatever the server says; a failure is told but not rolled back. The
// toast is the presenter's own text in both cases, so the server's "拒绝" is not passed on.
TEST_F(DndPeriodTest, APeriodTheServerDidNotTakeIsToldAndStaysAsSet) {
    signIn(u"dndrefused"_s);
    const struct {
        const char* name;
        std::function<void()> server;
    } cases[] = {
        {"refused", [&] { refuse(u"set_sys_setting"_s, u"拒绝"_s); }},
        {"no answer in time", [&] { platform.server.setOmitReply(u"set_sys_setting"_s, true); }},
    };
    for (const auto& c : cases) {
        c.server();
        // Left as the screen leaves it: the answer comes after the screen went.
        QPointer<MsgDndTimeSetting> period = new MsgDndTimeSetting(CurrentSession::current());
        QStringList told;
        QObject::connect(period, &Presenter::toast, [&](const QString& text) { told << text; });
        period->setEnabled(true);
        period->setStart(23 * 60 + 30);
        period->setEnd(6 * 60);
        period->saveAndSend();
        period->releaseWhenDone();
        ASSERT_TRUE(waitUntil(
            [&] {
                // The clock advances in the refused case too. Unlike with the nickname, that does
                // no harm: a refusal and a time-out lead to the same toast, so it does not matter
                // which comes first.
                env->clock.advance(1000);
                // The time-out runs from the clock's advance here, outside the event loop that would
                // otherwise delete what it released.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !period;
            },
            10000))
            << c.name;
        EXPECT_EQ(told, QStringList{u"消息免打扰时段保存失败，请稍后重试"_s}) << c.name;
        // The period is checked twice, in the session's settings in memory and in the stored row,
        // since both must keep 23:30 (1410) although the server did not take it.
        const SystemSetting& setting = session->settings();
        EXPECT_TRUE(setting.msgDndTimeEnable()) << c.name;
        EXPECT_EQ(setting.msgDndStartTime(), 23u * 60 + 30) << c.name;
        EXPECT_EQ(setting.msgDndEndTime(), 6u * 60) << c.name;
        EXPECT_EQ(session->store()->main().first<SystemSettingDB>()->msgDndStartTime, 23 * 60 + 30) << c.name;
    }
}

// ---------------------------------------------------------------- a save waiting at sign-out

using SaveAtSignOutTest = SignedInTest;

// The agent signs out while a save waits for its answer. Whatever comes for it afterwards, a late
// answer or the time-out, belongs to no one: nothing is told over the sign-in screen and nothing is
// kept, and a presenter whose screen went does not wait for it but goes with the sign-out.
TEST_F(SaveAtSignOutTest, AnAnswerAfterTheSignOutIsNeitherToldNorKept) {
    // Each case pairs a way to hold back a failing answer with a way to start the save. Failures
    // are used because an answer handled after the sign-out would then show itself as a toast. Two
    // of the saves go through the message server and the third through the HTTP service.
    const struct {
        const char* name;
        // Holds the answer to the save, a failure.
        std::function<void()> hold;
        // Makes a presenter and starts the save.
        std::function<Presenter*()> start;
    } cases[] = {
        {"nickname",
         [this] {
             refuse(u"set_user_info"_s, u"昵称含有敏感词"_s);
             platform.server.heldReplies().hold(u"set_user_info"_s);
         },
         [this]() -> Presenter* {
             auto* profile = new OwnProfile(session);
             profile->setNick(u"退出前的昵称"_s);
             return profile;
         }},
        {"do-not-disturb period",
         [this] {
             refuse(u"set_sys_setting"_s, u"拒绝"_s);
             platform.server.heldReplies().hold(u"set_sys_setting"_s);
         },
         []() -> Presenter* {
             auto* period = new MsgDndTimeSetting(CurrentSession::current());
             period->setEnabled(true);
             period->saveAndSend();
             return period;
         }},
        {"agents' maxima",
         [this] {
             platform.services.setFault(HttpServices::Fault::HttpError, 500);
             platform.services.holdReplies(u"/mobile/api.action"_s, u"shop_wm_set"_s);
         },
         []() -> Presenter* {
             auto* agents = new CumServiceList(CurrentSession::current());
             agents->takeGroups(QJsonArray{QJsonObject{
                 {u"groupName"_s, u"售前"_s},
                 {u"waiterList"_s, QJsonArray{QJsonObject{{u"id"_s, u"w1"_s}, {u"maxServer"_s, u"3"_s}}}}}});
             // Raising a value gives save() something to send. Both must return true, or no
             // request would go out and the wait for held replies below would fail.
             EXPECT_TRUE(agents->plus(0));
             EXPECT_TRUE(agents->save());
             return agents;
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case signs in as an agent of its own, signoutsave1 to signoutsave3, so nothing
        // stored for one case can be seen by the next.
        signIn(u"signoutsave%1"_s.arg(++n));
        const QString rememberedNick = UserDefaulManager::getLastLoginUser().value(u"KUserNick"_s).toString();
        c.hold();
        // One presenter whose screen is still there, one whose screen went.
        std::unique_ptr<Presenter> kept(c.start());
        // start() runs twice, so two saves are open at once. The first presenter is owned by the
        // test and stays; the second is only watched, because after releaseWhenDone it deletes
        // itself.
        QPointer<Presenter> released = c.start();
        QStringList told;
        for (Presenter* p : {kept.get(), released.data()}) {
            QObject::connect(p, &Presenter::toast, [&told](const QString& text) { told << text; });
        }
        released->releaseWhenDone();
        // Signing out before both answers are held could stop a request before it reached the
        // server, and no late answer would be left to test. A case uses only one of the two
        // servers, so the sum of their held replies reaches 2 for each.
        ASSERT_TRUE(waitUntil([&] {
            return platform.server.heldReplies().count() + platform.services.heldReplies().count() == 2;
        })) << c.name;

        LogicManager::sharedLogicManager().logout();
        EXPECT_TRUE(waitUntil([&] {
            // The deletion is posted as a deferred event, so it is delivered by hand here instead
            // of relying on the event loop to do it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !released;
        })) << c.name
            << ": the released presenter waits for an answer that is no one's";

        // Only now, with the session gone, do the late answers go out. The fault is cleared after
        // that, so the next case does not inherit it.
        platform.server.heldReplies().releaseAll();
        platform.services.heldReplies().releaseAll();
        platform.services.clearFault();
        EXPECT_TRUE(drainQueues());
        // Past the time-out of the message server's answers.
        env->clock.advance(31 * 1000);
        EXPECT_TRUE(drainQueues());
        EXPECT_EQ(told, QStringList()) << c.name;
        EXPECT_EQ(UserDefaulManager::getLastLoginUser().value(u"KUserNick"_s).toString(), rememberedNick)
            << c.name;
        // The cast gives null for the other presenters, so this check runs only for the agents'
        // maxima.
        if (auto* agents = qobject_cast<CumServiceList*>(kept.get())) {
            EXPECT_TRUE(agents->hasChanges()) << "the change marks stay for a save that was not answered";
        }
        // Holding has to end before the next case, which sets up its own hold and counts from
        // none.
        platform.server.heldReplies().stopHolding();
        platform.services.heldReplies().stopHolding();
        // Reached with a live presenter only if the wait after the sign-out failed; it is deleted
        // here so that it cannot disturb the cases that follow.
        if (released) {
            delete released.data();
        }
    }
}

// ---------------------------------------------------------------- automatic replies

using AutoRepliesTest = SignedInTest;

// Walks one set of replies through its states in order, each step building on the one before. The
// stored enable flag and the on value returned by reply() are checked separately, because a reply
// counts as on only when it is both switched on and has a text.
TEST_F(AutoRepliesTest, RepliesAreStoredAndReadBackAndAnEmptyOneIsOff) {
    signIn(u"replyagent"_s);
    AutoReplies replies(session);
    ASSERT_TRUE(replies.prepare());
    const store::Context& stored = session->store()->main();
    // prepare() must leave exactly one row of each kind, even though nothing was saved yet; the
    // steps below read and change these rows.
    EXPECT_EQ(stored.count<ReplyFirstDB>(), 1);
    EXPECT_EQ(stored.count<ReplyLeaveDB>(), 1);
    EXPECT_EQ(stored.count<ReplyHuangDB>(), 1);
    for (const int index : {AutoReplies::First, AutoReplies::Leave, AutoReplies::Huang}) {
        EXPECT_EQ(replies.reply(index).msg, QString());
        EXPECT_FALSE(replies.reply(index).on);
    }

    // A switch turned on for an empty reply is kept while its dialog asks for the text; a text makes
    // it a reply that is on.
    ASSERT_TRUE(replies.setSwitch(AutoReplies::First, true));
    // Here the two differ: the row already says enabled, while reply() still says off because the
    // text is empty.
    EXPECT_EQ(stored.first<ReplyFirstDB>()->enable, true);
    EXPECT_FALSE(replies.reply(AutoReplies::First).on) << "no text, no reply";
    ASSERT_TRUE(replies.saveText(AutoReplies::First, u"您好，\n稍等"_s));
    EXPECT_EQ(replies.reply(AutoReplies::First).msg, u"您好，\n稍等"_s);
    EXPECT_TRUE(replies.reply(AutoReplies::First).on);

    // Each reply is its own row.
    ASSERT_TRUE(replies.saveText(AutoReplies::Huang, u"挂起中"_s));
    EXPECT_EQ(replies.reply(AutoReplies::Huang).msg, u"挂起中"_s);
    EXPECT_FALSE(replies.reply(AutoReplies::Huang).on) << "a text alone does not switch it on";
    EXPECT_EQ(replies.reply(AutoReplies::Leave).msg, QString());

    // An empty text turns it off; switched on again without a text, the next prepare turns it off.
    ASSERT_TRUE(replies.saveText(AutoReplies::First, QString()));
    EXPECT_EQ(stored.first<ReplyFirstDB>()->enable, false);
    ASSERT_TRUE(replies.setSwitch(AutoReplies::First, true));
    // A second prepare() both switches off the reply left without a text and reuses the existing
    // row, so the count checked below stays at 1.
    ASSERT_TRUE(replies.prepare());
    EXPECT_EQ(stored.first<ReplyFirstDB>()->enable, false);
    EXPECT_EQ(stored.count<ReplyFirstDB>(), 1);

    // Another index stores nothing.
    EXPECT_TRUE(replies.saveText(7, u"无处可放"_s));
    EXPECT_EQ(replies.reply(7).msg, QString());
}

// An empty refusal means the text is accepted. The limit is inclusive, so 700 characters pass and
// 701 do not. Control characters are not all alike: U+0001 is refused, while line break and tab
// are allowed.
TEST(AutoReplyRules, TheDialogRefusesLongTextsAndCharactersTheDocumentCannotHold) {
    const struct {
        QString text;
        QString refusal;
    } cases[] = {
        {QString(), QString()},
        {QString(700, u'好'), QString()},
        {QString(701, u'好'), u"输入不可大于700字"_s},
        {u"a\u0001b"_s, u"输入包含无法保存的字符"_s},
        {u"换行\n和制表\t可以"_s, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AutoReplies::refusalOf(c.text), c.refusal) << c.text.size();
    }
}

// With a null session each call has to fail at once: prepare and saveText return false, and upload
// tells one failure. No busy signal may be sent, since no answer would follow to end it.
TEST(AutoReplyRules, WithoutASessionNothingIsStoredAndTheUploadFailsWithoutABusyIndicator) {
    AutoReplies replies(nullptr);
    QSignalSpy busy(&replies, &Presenter::busy);
    QSignalSpy toasts(&replies, &Presenter::toast);
    EXPECT_FALSE(replies.prepare());
    EXPECT_FALSE(replies.saveText(AutoReplies::First, u"好"_s));
    replies.upload();
    EXPECT_EQ(texts(toasts), QStringList{u"设置失败"_s});
    EXPECT_EQ(busy.size(), 0) << "nothing would ever hide it";
}

// ---------------------------------------------------------------- chat data

// The chat data of one agent in a real store file.
class ChatDataCleanerTest : public ::testing::Test {
protected:
    // Stores three customers with four messages and one conversation each, which gives the 3 and
    // 12 that the tests count on. Message ids are u * 100 + m + 1, so they run 1 to 4, 101 to 104
    // and 201 to 204 and never collide.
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
                // Set after the loop, so it points to the customer's fourth message. These links
                // from users to messages are what clearing the records has to undo as well.
                w.set(user, &UserDB::lastMessage, store::refTo(last));
                LastMessageDB session;
                session.relationUser = store::refTo(user);
                // Customers 0 and 1 start visible and 2 starts hidden, so hiding the whole list
                // meets both states.
                session.isHide = u == 2; // one already hidden
                ASSERT_TRUE(w.insert(session));
            }
        }));
    }

    // The default predicate is empty and counts every row of the type.
    template <class E> qint64 count(const store::Predicate& where = {}) const {
        return agent.store->main().count<E>(where);
    }

    // Makes the store refuse to delete messages until the trigger is dropped.
    void refuseDeletes(bool refuse) const {
        // RAISE(ABORT) makes the DELETE statement fail with an error. Only MessageDB is guarded,
        // so the other tables could still be changed, which lets a test see whether such changes
        // are undone. The trigger is created without IF NOT EXISTS, so calls must alternate
        // between true and false.
        EXPECT_EQ(testsupport::execOnStoreFile(agent.store->filePath(),
                                               refuse
                                                   ? "CREATE TRIGGER refuse BEFORE DELETE ON MessageDB BEGIN "
                                                     "SELECT RAISE(ABORT, 'refused'); END"
                                                   : "DROP TRIGGER refuse"),
                  QString());
    }

    // Members are initialised in the order declared, so the shared environment is there before the
    // agent's store is made.
    testsupport::TestEnvironment& environment = testsupport::SignedInTest::environment();
    testsupport::AgentStore agent{u"cleaner_agent"_s};
};

TEST_F(ChatDataCleanerTest, ClearingTheListHidesEveryConversationAndKeepsTheMessages) {
    ASSERT_TRUE(ChatDataCleaner::clearList(*agent.store));
    // Hiding marks the rows and does not delete them: two conversations change, the third was
    // hidden already, and the total below stays 3.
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
    // The users stay but their links must be emptied, or they would point to messages that no
    // longer exist.
    EXPECT_EQ(count<UserDB>(store::key(&UserDB::lastMessage).isNotNil()), 0);
}

// Adds one row to each of four tables that are not chat records, so that a clearing that reached
// too far would show as a count of 0.
TEST_F(ChatDataCleanerTest, ClearingAllRecordsKeepsRepliesNoticesAndSettings) {
    ASSERT_TRUE(agent.store->write([](store::WriteContext& w) {
        ReplyFirstDB reply;
        reply.msg = u"您好"_s;
        ASSERT_TRUE(w.insert(reply));
        ShortReplyDB phrase;
        phrase.text = u"稍等"_s;
        ASSERT_TRUE(w.insert(phrase));
        SystemMessageDB notice;
        notice.msgIdLL = 77;
        notice.title = u"店铺公告"_s;
        ASSERT_TRUE(w.insert(notice));
        SystemSettingDB setting;
        setting.msgDndEnable = true;
        ASSERT_TRUE(w.insert(setting));
    }));
    ASSERT_TRUE(ChatDataCleaner::clearAllRecords(*agent.store));
    EXPECT_EQ(count<MessageDB>(), 0);
    EXPECT_EQ(count<ReplyFirstDB>(), 1);
    EXPECT_EQ(count<ShortReplyDB>(), 1);
    EXPECT_EQ(count<SystemMessageDB>(), 1);
    EXPECT_EQ(count<SystemSettingDB>(), 1);
}

TEST_F(ChatDataCleanerTest, AFailedClearingChangesNothing) {
    refuseDeletes(true);
    EXPECT_FALSE(ChatDataCleaner::clearAllRecords(*agent.store));
    // One transaction: the users' links and the conversations survive with the messages.
    EXPECT_EQ(count<MessageDB>(), 12);
    EXPECT_EQ(count<LastMessageDB>(), 3);
    EXPECT_EQ(count<UserDB>(store::key(&UserDB::lastMessage).isNotNil()), 3);
    refuseDeletes(false);
    // The same call succeeds once the trigger is gone, so the refusal was the only obstacle and
    // the failed attempt left nothing behind that blocks a new one.
    EXPECT_TRUE(ChatDataCleaner::clearAllRecords(*agent.store));
    EXPECT_EQ(count<MessageDB>(), 0);
}

TEST_F(ChatDataCleanerTest, ClearingTheCacheEmptiesThePictureFolderAndKeepsIt) {
    const QString dir = environment.folder() + u"/pictures/nested"_s;
    ASSERT_TRUE(QDir().mkpath(dir + u"/sub"_s));
    // The file lies one level down, so emptying the folder has to remove subfolders with their
    // contents and not just the files at the top.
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
    // On Unix, Qt also reports permission bits for the current user, which would spoil a direct
    // comparison. The mask keeps the owner, group and other bits, and what remains must be mode
    // 0700.
    EXPECT_EQ(QFileInfo(dir).permissions() & kModeBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A folder not made yet is made, with its parents.
    const QString fresh = environment.folder() + u"/other/pictures"_s;
    EXPECT_TRUE(ChatDataCleaner::clearPictureCache(fresh));
    EXPECT_TRUE(QDir(fresh).exists());
    EXPECT_EQ(count<MessageDB>(), 12);
}

using ChatDataCleanerPresenterTest = SignedInTest;

TEST_F(ChatDataCleanerPresenterTest, EachClearingTellsHowItWent) {
    signIn(u"cleanagent"_s);
    ASSERT_TRUE(session->store()->write([](store::WriteContext& w) {
        LastMessageDB shown;
        // The conversation starts visible and a message is stored, so the counts of 0 below come
        // from the clearing and not from an empty store.
        shown.isHide = false;
        ASSERT_TRUE(w.insert(shown));
        MessageDB message;
        message.msgContent = u"在吗"_s;
        ASSERT_TRUE(w.insert(message));
    }));
    ChatDataCleaner cleaner(session);
    QSignalSpy toasts(&cleaner, &Presenter::toast);
    cleaner.clearChatList();
    EXPECT_EQ(session->store()->main().count<LastMessageDB>(store::key(&LastMessageDB::isHide) == false), 0);
    cleaner.clearAllMsg();
    EXPECT_EQ(session->store()->main().count<MessageDB>(), 0);
    cleaner.clearCache();
    // Clearing the cache must leave the agent's picture folder in place, ready for the next
    // download.
    EXPECT_TRUE(QDir(LogicManager::sharedLogicManager().getPicDir()).exists());
    // Without a sign-in the store cannot be cleared: the agent is told, not told it worked.
    ChatDataCleaner signedOut(nullptr);
    QSignalSpy failures(&signedOut, &Presenter::toast);
    signedOut.clearChatList();
    signedOut.clearAllMsg();
    // The lists are compared whole, so each call must have told exactly one thing, in the order of
    // the calls, and a failure may not be followed by a success text.
    EXPECT_EQ(texts(toasts),
              QStringList({u"清空聊天列表成功"_s, u"清空所有聊天记录成功"_s, u"清空本地缓存成功"_s}));
    EXPECT_EQ(texts(failures),
              QStringList({u"清空聊天列表失败，请稍后重试"_s, u"清空所有聊天记录失败，请稍后重试"_s}));
}

} // namespace
