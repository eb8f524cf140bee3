// The settings tab as the agent meets it: the app signed in to the whole
// local platform, offscreen, with real widgets, a real store file, the local
// message server and the local object storage.
#include "SettingsScreenSupport.h"

#include "../gesture/GestureTestSupport.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "ExternalLib/ZPImagePIcker/ZPImagePickerController.h"
#include "Facade/LogicManager.h"
#include "Log/QWConsole.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/TableView.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"
#include "viewController/settings/AboutViewController.h"
#include "viewController/settings/FeedbackSettingViewController.h"
#include "viewController/settings/MessageSettingController.h"
#include "viewController/settings/MsgDndTimeSettingViewController.h"
#include "viewController/settings/PrivateInfoController.h"
#include "viewController/settings/SecuritySettingController.h"
#include "viewController/settings/SettingController.h"
#include "viewController/settings/TalkSettingController.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the settings tab through its real widgets and checks each change where it lands: in the
// labels, the store file, the remembered defaults and the requests the local servers received. A
// test usually starts from root(), opens a screen with open(), acts through clicks or typed text,
// then waits on a condition before it reads results. The servers, the store and the defaults
// outlive a single step, so tests put back the handlers, triggers, network status and settings
// they change. Request counts are taken before an action and compared afterwards, since earlier
// requests stay in the received list.
constexpr int kSettingsTab = 4;
// The set-up takes this pattern twice and the switch-off takes it once more, so all three drawings
// share one constant; a differing one would be refused instead of accepted.
const QList<int> kPattern = {0, 1, 2, 5};

// Adds to the shared fixture the steps particular to the settings list: getting to its root,
// finding a row by section and row number, scrolling it into reach, and opening the screen behind
// it. The static helpers hold no state; they look widgets up anew at every call, so a list that
// was rebuilt in between does not leave them with an old cell.
class SettingsScreenTest : public settingstest::SettingsFixture {
protected:
    // GoogleTest runs this once before the first test of the suite, so the extras are in place
    // before any of these tests signs in.
    static void SetUpTestSuite() {
        // The storage's host and keys come with the sign-in, as the real server hands them out.
        testsupport::WholePlatform& p = platform();
        // The storage host is put together at run time because the local services choose their
        // port then; the two keys must be those of the same storage, or uploads signed with them
        // would not match.
        p.messageServer.setAuthResultExtras({
            {u"obxHost"_s, u"127.0.0.1:%1"_s.arg(p.services.port())},
            {u"obxAccessKey"_s, p.storage.accessKey()},
            {u"obxSecretKey"_s, p.storage.secretKey()},
        });
    }

    // The settings tab's root, shown, with what an earlier test left on the tab popped.
    SettingController* root() {
        // The tab is selected before the top screen is asked for, so that the navigation
        // controller popped below is the one of the settings tab and not of the tab shown before.
        tabs()->setSelectedIndex(kSettingsTab);
        drain();
        // A top screen outside a navigation controller has nothing to pop, and the step is
        // skipped.
        if (NavigationController* nav = topScreen()->navigationController()) {
            nav->popToRootViewControllerAnimated(false);
        }
        drain();
        // The result can be null when the root does not come to the top in time, which is why most
        // callers assert it before use.
        return waitForTop<SettingController>();
    }

    // Answers null for a null screen and for a screen without a list. findChild searches the whole
    // widget tree below the screen, so the list need not be a direct child.
    static TableViewCell* cell(QWidget* screen, int section, int row) {
        auto* table = screen ? screen->findChild<TableView*>() : nullptr;
        return table ? table->cellForRowAtIndexPath({section, row}) : nullptr;
    }
    // The control of the screen's list, scrolled into reach as a person does first when it lies below
    // the fold.
    static QWidget* reach(QWidget* screen, const std::function<QWidget*()>& control) {
        // The control comes as a function and not as a pointer, so that it can be looked up again
        // while the list scrolls.
        auto* table = screen ? screen->findChild<TableView*>() : nullptr;
        return table ? Person::scrolledIntoReach(table, control) : nullptr;
    }
    static QWidget* reachCell(QWidget* screen, int section, int row) {
        // Section and row are captured by value, and each call of the function asks the list for
        // its present cell.
        return reach(screen, [=] { return cell(screen, section, row); });
    }

    // Taps the row of the screen on top and answers the screen it opens.
    template <class T> T* open(QWidget* from, int section, int row) {
        // The check is an EXPECT followed by a plain return, because a fatal ASSERT needs a
        // function returning void and this one answers a pointer. A row that can't be reached thus
        // gives null, as a screen that doesn't open in time does, and the caller's own assertion
        // ends the test.
        QWidget* target = reachCell(from, section, row);
        EXPECT_TRUE(target) << section << "," << row;
        if (!target) {
            return nullptr;
        }
        click(target);
        return waitForTop<T>();
    }

    // Writes the nick straight into the store, with no request to the server, so a test can set
    // the starting point of the header by itself. The ASSERT inside the lambda leaves only the
    // lambda; the outer one checks the outcome of the write.
    static void setOwnNick(const QString& nick) {
        ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
            auto me = LogicManager::sharedLogicManager().getCurrentLoginUserInContext(w);
            ASSERT_TRUE(me);
            // An empty nick goes in as a present optional holding an empty string, not as nullopt.
            w.set(*me, &UserDB::nick, std::optional<QString>(nick));
        }));
    }

    // Reads the signed-in user afresh at every call, so a test sees what the store holds now. It
    // is empty with nobody signed in, and callers that use -> rely on a user being there.
    static std::optional<UserDB> me() { return LogicManager::sharedLogicManager().getCurrentLoginUser(); }

    // The top presented gesture screen of that type, once shown.
    template <class T> static T* presented() {
        // The lookup is repeated on every turn, so the pointer belongs to the screen found last
        // and not to one closed meanwhile. Being found is not enough: the screen must have
        // appeared before it takes a drawing or a click.
        T* found = nullptr;
        advanceUntil([&] {
            found = find<T>();
            return found && found->isAppeared();
        });
        return found;
    }

    // Sets the time of the open picker and confirms it.
    static void pickTime(MsgDndTimeSettingViewController* screen, int hour, int minute) {
        // The picker opens some time after the row is clicked, so it is waited for before its
        // editor is touched. A failure here ends only this helper; the test goes on and its later
        // checks report it.
        ASSERT_TRUE(waitUntil([&] { return screen->picker() && screen->picker()->isVisible(); }));
        QDateTimeEdit* edit = screen->picker()->dateEdit();
        // Only the time changes; the date the picker came with is kept.
        edit->setDateTime(QDateTime(edit->date(), QTime(hour, minute)));
        click(screen->picker()->doneButton());
        drain();
    }
};

// With an empty nick the large label falls back to the account, while the line below it shows the
// account in both cases.
TEST_F(SettingsScreenTest, TheHeaderShowsTheNickOrTheAccount) {
    setOwnNick(QString());
    SettingController* screen = root();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->labelShop->text(), testsupport::WholePlatform::kDemoPin);
    EXPECT_EQ(screen->labelNick->text(), u"帐号:"_s + testsupport::WholePlatform::kDemoPin);
    EXPECT_EQ(screen->labelAbout->text(), u"关于QWMorvek"_s);

    // The header is filled at every appearance.
    setOwnNick(u"客服小王"_s);
    // Leaving for another tab and coming back makes the header appear anew. A nick written to the
    // store while the tab is in view is not what is tested here.
    tabs()->setSelectedIndex(MainTabController::kConversationsTab);
    drain();
    screen = root();
    EXPECT_EQ(screen->labelShop->text(), u"客服小王"_s);
    EXPECT_EQ(screen->labelNick->text(), u"帐号:"_s + testsupport::WholePlatform::kDemoPin);
    EXPECT_FALSE(screenshot(u"settings_root.png"_s).isEmpty());
}

// While the app signs in again by itself after its link dropped, the banner says "同步中..." under the bar,
// and the tab makes room for it as the other tabs do: it covers no part of the agent's picture; once signed
// in, the banner goes and the header is back at the top.
TEST_F(SettingsScreenTest, TheSyncBannerCoversNoneOfTheHeader) {
    SettingController* screen = root();
    ASSERT_TRUE(screen);
    // Widgets with different parents have different coordinates; mapping both to the window makes
    // the banner and the picture comparable.
    const auto inWindow = [](QWidget* w) { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); };
    // Taken before the link drops, as the place the picture must leave by 20 and come back to.
    const QRect avatar = inWindow(screen->imghead);
    LogicManager& logic = LogicManager::sharedLogicManager();
    HeldReplies& held = platform().messageServer.heldReplies();
    // Holding the next sign-in at the server keeps the sync running for as long as the checks
    // need; answered at once, it could end before the banner is looked at.
    held.hold(u"auth"_s, 1);
    // Closing the links from the server's side is what makes the app sign in again by itself.
    for (MessageServerConnection* connection : platform().messageServer.connections()) {
        connection->close();
    }
    ASSERT_TRUE(waitUntil([&] { return held.count() == 1; }, 20000)) << "the sign-in reached the server";
    drain();

    Person person(window());
    QWidget* banner = person.see(u"同步中..."_s);
    ASSERT_TRUE(banner);
    // The widget around the words is measured, not the words alone, so that the banner's own
    // margins count as covering too.
    EXPECT_FALSE(inWindow(banner->parentWidget()).intersects(inWindow(screen->imghead)))
        << "the banner covers the agent's picture";
    // The exact shift is checked besides the missing overlap: the header moves down by 20, and a
    // larger gap would fail as well.
    EXPECT_EQ(inWindow(screen->imghead).top(), avatar.top() + 20);
    // Not overlapping the picture says nothing about the labels, so all three parts of the header
    // must also be reachable for the agent; a failure lists those that are not.
    EXPECT_TRUE(person.unreachable({screen->imghead, screen->labelShop, screen->labelNick}).isEmpty())
        << person.unreachable({screen->imghead, screen->labelShop, screen->labelNick})
               .join(u',')
               .toStdString();
    EXPECT_FALSE(screenshot(u"settings_root_syncing.png"_s).isEmpty());

    held.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return logic.isLogined(); }, 20000));
    drain();
    EXPECT_FALSE(person.see(u"同步中..."_s));
    // The whole rectangle is compared, so the picture must be back in its place and have its old
    // size.
    EXPECT_EQ(inWindow(screen->imghead), avatar);
}

// The banner tells of a sync for as long as the sync runs, whichever way it ends. An automatic sign-in
// refused for good, one with nothing to sign in with, or a sign-out ends it: the sign-in screen that follows
// shows no banner, then or later. Where the network is still gone, the banner goes on saying so.
TEST_F(SettingsScreenTest, TheBannerEndsWithTheSyncWhicheverWayItEnds) {
    // Runs five endings of a sync through the same checks. Each row starts signed in on the
    // settings root, its end function leads to the sign-in screen, the banner is watched there for
    // 25 s, and a fresh sign-in prepares the next row.
    LogicManager& logic = LogicManager::sharedLogicManager();
    MessageServer& server = platform().messageServer;
    HeldReplies& held = server.heldReplies();
    // A step that fails leaves no sign-in held or refused, and no network gone, for the tests after it.
    struct LetGo {
        HeldReplies& held;
        MessageServer& server;
        ~LetGo() {
            // Holding stops before the release, so that a sign-in arriving after it is not held in
            // turn.
            held.stopHolding();
            held.releaseAll();
            server.setSignInRefusal(0);
            environment().reachability.status = Reachability::kViaWiFi;
        }
    } letGo{held, server};
    Person person(window());
    const QString syncing = u"同步中..."_s;
    const QString networkGone = u"检测到网络断开..."_s;
    const auto dropLinks = [&] {
        for (MessageServerConnection* connection : server.connections()) {
            connection->close();
        }
    };
    const auto loseTheNetwork = [&] {
        // The status changes before the handler is called, so that the app finds the network gone
        // when it looks.
        environment().reachability.status = Reachability::kNotReachable;
        // What the reachability monitor's answer leads to.
        logic.handNetNoti();
        drain();
    };
    // The next sign-in is refused with the code, and held at the server until it is let go.
    const auto refuseWith = [&](qint64 code) {
        // Both are set before the sign-in starts. The refusal stays in force until it is set back
        // to 0, which the end of each row does.
        held.hold(u"auth"_s, 1);
        server.setSignInRefusal(code);
    };
    // Lets the refusal go once the banner has been seen saying what it says while the sign-in runs.
    const auto letTheRefusalGo = [&](const QString& banner) {
        // The wait proves the sign-in is under way and unanswered, so the banner looked for next
        // belongs to a running sync. The words are a parameter because a sign-in after a lost
        // network still shows the network text, not the sync text.
        EXPECT_TRUE(waitUntil([&] { return held.count() == 1; }, 20000)) << "the sign-in reached the server";
        drain();
        EXPECT_TRUE(person.see(banner)) << "no banner while the sign-in runs";
        held.releaseAll();
    };
    // Both conditions are needed: the tabs must be gone and the sign-in screen must exist.
    const auto signInScreen = [] { return !tabs() && find<MVKLoginViewController>() != nullptr; };
    // The end functions return void, so an ASSERT in one of them leaves that function only; the
    // wait for the sign-in screen after it then decides whether the test goes on.
    const struct {
        const char* name;
        std::function<void()> end;
        QString stays; // what the banner says on the sign-in screen; "" for no banner
    } rows[] = {
        {"a dropped link, the sign-in refused with 100",
         [&] {
             // The refusal is armed before the links drop, since the app's own sign-in may follow
             // the drop at once and would otherwise be let in.
             refuseWith(100);
             dropLinks();
             letTheRefusalGo(syncing);
             EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"验证信息错误,需要重新登录"_s); }));
             advance(2000);
         },
         QString()},
        {"a dropped link, the sign-in refused with 101, and the agent's 重新登录",
         [&] {
             // Unlike 100, which shows a message and leads to the sign-in screen by itself, 101
             // asks the agent in a dialog and goes on only after the tap.
             refuseWith(101);
             dropLinks();
             letTheRefusalGo(syncing);
             ASSERT_TRUE(
                 waitUntil([] { return FullScreenInputView::sharedFullScreenInputView()->isShown(); }));
             // While the dialog is open no sign-in runs, so the banner must be gone already and
             // not only on the next screen.
             drain();
             EXPECT_FALSE(person.see(syncing)) << "the sync has ended while the agent is asked";
             EXPECT_TRUE(person.tap(u"重新登录"_s));
         },
         QString()},
        {"a lost network back again, the sign-in refused with 100",
         [&] {
             loseTheNetwork();
             environment().reachability.status = Reachability::kViaWiFi;
             advance(5000); // the poll finds the network back; the sign-in follows 3 s later
             // Armed between the two advances: 5 s for the poll, then the 3 s until the sign-in
             // starts. Armed after the second one, it would come too late for the sign-in it is
             // meant for.
             refuseWith(100);
             advance(3000);
             // The network is back by now, yet the banner is expected to keep its network text
             // until this sign-in has ended.
             letTheRefusalGo(networkGone);
             EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"验证信息错误,需要重新登录"_s); }));
             advance(2000);
         },
         QString()},
        {"a dropped link, and no password to sign in with",
         [&] {
             // The secret goes before the links do, so the automatic sign-in finds no password
             // when it starts. No refusal is armed, as no request is expected to be answered.
             environment().secrets.removeSecret(testsupport::WholePlatform::kDemoPin);
             dropLinks();
         },
         QString()},
        {"signed out while the network is gone",
         [&] {
             // The one row that ends with a banner: the sync is over, but the network is still
             // gone on the sign-in screen, so the text must stay through all the looks.
             loseTheNetwork();
             ASSERT_TRUE(person.see(networkGone));
             SettingController* screen = root();
             ASSERT_TRUE(screen);
             click(reach(screen, [&] { return screen->btnLogout; }));
             drain();
             ASSERT_TRUE(answerSheet(u"退出"_s));
         },
         networkGone},
    };
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before ended with a sign-in, so the settings root has to be reached again.
        ASSERT_TRUE(root());
        row.end();
        // On a failure the messages on screen are printed, which tells a refused sign-in from one
        // that hangs.
        ASSERT_TRUE(advanceUntil(signInScreen)) << shownHudTexts().toStdString();
        drain();
        EXPECT_FALSE(screenshot(u"settings_sync_ended_%1.png"_s.arg(++shot)).isEmpty());
        // As the sign-in screen shows, and as the agent goes on looking at it.
        qint64 seen = 0;
        // Times since the sign-in screen showed, not pauses: the steps between them are 0, 2, 4, 4
        // and 15 s, 25 s in all. The late looks catch a banner that a timer still running would
        // bring back.
        for (const qint64 at : {0, 2000, 6000, 10000, 25000}) {
            SCOPED_TRACE(at);
            advance(at - seen);
            seen = at;
            drain();
            for (const QString& words : {syncing, networkGone}) {
                // Compares two truths, so that one line covers presence and absence. For the
                // signed-out row the network text must be seen and the sync text must not; for a
                // row that names neither text, both must be absent.
                EXPECT_EQ(person.see(words) != nullptr, words == row.stays) << words.toStdString();
            }
        }
        // Refusal and network are put right before the sign-in below, which would fail with either
        // still in force.
        server.setSignInRefusal(0);
        environment().reachability.status = Reachability::kViaWiFi;
        ASSERT_EQ(signIn(), QString());
        drain();
        EXPECT_FALSE(person.see(syncing));
        EXPECT_FALSE(person.see(networkGone));
    }
}

// Nobody signed in, the sign-in screen says the network is gone while it is; once the network is back (the
// poll finds it within 5 s) it says so no more, and nothing else takes its place: no sign-in follows by
// itself.
TEST_F(SettingsScreenTest, OnTheSignInScreenTheNetworkBannerGoesWhenTheNetworkIsBack) {
    // Reaches the sign-in screen without network by two ways, since the banner is either carried
    // over from the tabs or raised on the screen itself. Both must end alike once the network is
    // back.
    LogicManager& logic = LogicManager::sharedLogicManager();
    // A step that fails leaves no network gone for the tests after it.
    struct NetworkBack {
        // The destructor also runs when an ASSERT returns from the test early.
        ~NetworkBack() { environment().reachability.status = Reachability::kViaWiFi; }
    } networkBack;
    Person person(window());
    const QString networkGone = u"检测到网络断开..."_s;
    const auto loseTheNetwork = [&] {
        environment().reachability.status = Reachability::kNotReachable;
        // What the reachability monitor's answer leads to.
        logic.handNetNoti();
        drain();
    };
    // Confirms the question the log-out button asks; without the answer the agent would stay
    // signed in.
    const auto signOut = [&] {
        SettingController* screen = root();
        ASSERT_TRUE(screen);
        click(reach(screen, [&] { return screen->btnLogout; }));
        drain();
        ASSERT_TRUE(answerSheet(u"退出"_s));
    };
    const auto signInScreen = [] { return !tabs() && find<MVKLoginViewController>() != nullptr; };
    // The rows differ only in the order of signing out and losing the network.
    const struct {
        const char* name;
        std::function<void()> toSignInScreenOffline;
    } rows[] = {
        {"signed out while the network is gone",
         [&] {
             loseTheNetwork();
             signOut();
             ASSERT_TRUE(advanceUntil(signInScreen));
         }},
        {"the network lost on the sign-in screen",
         [&] {
             signOut();
             ASSERT_TRUE(advanceUntil(signInScreen));
             loseTheNetwork();
         }},
    };
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before leaves the app on the sign-in screen, so a signed-in state is set up
        // here.
        ASSERT_EQ(signIn(), QString());
        row.toSignInScreenOffline();
        drain();
        ASSERT_TRUE(person.see(networkGone));
        // Counted once the app is offline on the sign-in screen, so the sign-ins made to get there
        // are included and a later difference means the app started one by itself.
        const qsizetype attempts = platform().messageServer.received(u"auth"_s).size();

        environment().reachability.status = Reachability::kViaWiFi;
        advance(5000); // the poll finds the network back
        EXPECT_FALSE(person.see(networkGone)) << "the banner still says the network is gone";
        EXPECT_FALSE(person.see(u"同步中..."_s));
        EXPECT_FALSE(screenshot(u"signin-network-back-%1.png"_s.arg(++shot)).isEmpty());
        // Nobody asked for a sign-in: none starts, and no banner comes back.
        advance(10000);
        EXPECT_FALSE(person.see(networkGone));
        EXPECT_FALSE(person.see(u"同步中..."_s));
        EXPECT_EQ(platform().messageServer.received(u"auth"_s).size(), attempts);
        EXPECT_TRUE(signInScreen());
    }
}

// Walks the whole list and checks that a row opens a screen with the expected title. It compares
// titles and not types, so one loop serves eleven different screens.
TEST_F(SettingsScreenTest, EachRowOpensItsScreen) {
    struct Case {
        int section;
        int row;
        QString title;
        const char* screenshot;
    };
    // Section and row, then how the title must begin, then the picture to take; nullptr means none
    // is taken. For example, {3, 1} is the second row of the fourth section and leads to the about
    // screen.
    const Case cases[] = {
        {0, 0, u"个人资料"_s, "settings_profile.png"},
        {1, 0, u"消息设置"_s, "settings_message.png"},
        {1, 1, u"聊天设置"_s, "settings_chat.png"},
        {1, 2, u"安全设置"_s, "settings_security.png"},
        {1, 3, u"自动回复"_s, nullptr},
        {1, 4, u"黑名单"_s, nullptr},
        {2, 0, u"数据插件"_s, nullptr},
        {2, 1, u"工作台插件"_s, nullptr},
        {2, 2, u"聊天插件"_s, nullptr},
        {3, 0, u"问题反馈"_s, "settings_feedback.png"},
        {3, 1, u"关于QWMorvek"_s, "settings_about.png"},
    };
    for (const Case& c : cases) {
        // The root is fetched anew for every row, which also pops whatever a screen left on the
        // tab.
        SettingController* screen = root();
        ASSERT_TRUE(screen);
        click(reachCell(screen, c.section, c.row));
        // The type of the new screen is not known here, so the wait is for any other screen on top
        // that has appeared; reading the title earlier could meet a screen still on its way in.
        ASSERT_TRUE(advanceUntil([&] { return topScreen() != screen && topScreen()->isAppeared(); }))
            << c.title.toStdString();
        // The blacklist adds "(同步中)" to its title while it syncs.
        EXPECT_TRUE(topScreen()->title().startsWith(c.title)) << topScreen()->title().toStdString();
        if (c.screenshot) {
            EXPECT_FALSE(screenshot(QString::fromLatin1(c.screenshot)).isEmpty());
        }
        popTop();
        // Gives the way back time to end before the next row is clicked.
        advance(500);
    }
}

// A list that jumps back to its top on return would put another row under the finger. So the place
// of a row is noted before leaving, and the tap afterwards goes to that place.
TEST_F(SettingsScreenTest, BackFromAboutTheListIsWhereItWasLeftAndATapOpensWhatShowsThere) {
    SettingController* screen = root();
    ASSERT_TRUE(screen);
    auto* table = screen->findChild<TableView*>();
    ASSERT_TRUE(table);
    Person person(window());
    // The list turned down to its end with the wheel, as a person does to reach its last rows.
    for (int turns = 0; turns < 20; ++turns) {
        const int before = table->verticalScrollBar()->value();
        ASSERT_TRUE(Person::wheelOver(table->viewport(), table->viewport()->rect().center(), -1));
        drain();
        if (table->verticalScrollBar()->value() == before) {
            break;
        }
    }
    // With the list still at 0 there is no position to lose, and the rest of the test would prove
    // nothing.
    ASSERT_GT(table->verticalScrollBar()->value(), 0) << "the list is too short to be turned down";
    QWidget* feedback = person.see(u"意见反馈"_s, table);
    ASSERT_TRUE(feedback);
    const QPoint feedbackAt = person.placeOf(feedback);

    ASSERT_TRUE(person.tap(u"关于QWMorvek"_s));
    ASSERT_TRUE(waitForTop<AboutViewController>());
    ASSERT_TRUE(person.tap(u"〈 返回"_s));
    // The same controller must come back; a newly built one could show the right rows by chance.
    ASSERT_TRUE(waitForTop<SettingController>() == screen);
    drain();

    // 意见反馈 shows where it was left, and a tap there opens it.
    feedback = person.see(u"意见反馈"_s, table);
    ASSERT_TRUE(feedback);
    EXPECT_EQ(person.placeOf(feedback), feedbackAt);
    // Taps the noted point and not the widget just found, so the test fails if something else
    // shows there.
    person.tapAt(feedbackAt);
    EXPECT_TRUE(waitForTop<FeedbackSettingViewController>());
}

// Answers the question once with cancel and once with confirm, and then asks the app what a
// restart would do.
TEST_F(SettingsScreenTest, LogOutAsksFirstAndARestartShowsTheSignIn) {
    SettingController* screen = root();
    ASSERT_TRUE(screen);
    click(reach(screen, [&] { return screen->btnLogout; }));
    drain();
    EXPECT_FALSE(screenshot(u"settings_logout_sheet.png"_s).isEmpty());
    ASSERT_TRUE(answerSheet(u"取消"_s));
    // Half a second passes before the checks, so that a sign-out started in spite of the cancel
    // has time to show.
    advance(500);
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_TRUE(tabs());

    click(reach(screen, [&] { return screen->btnLogout; }));
    drain();
    ASSERT_TRUE(answerSheet(u"退出"_s));
    ASSERT_TRUE(advanceUntil([] { return !tabs(); }));
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_FALSE(UserDefaulManager::getFoceOffLine());
    // The account stays remembered, but a restart asks for the sign-in.
    EXPECT_EQ(UserDefaulManager::getLastLoginUser().value(u"KUserName"_s).toString(),
              testsupport::WholePlatform::kDemoPin);
    // The answer comes through a callback, perhaps later. The optional tells "no answer yet" from
    // an answer of false.
    std::optional<bool> need;
    LogicManager::sharedLogicManager().needLogin([&](bool answer) { need = answer; });
    ASSERT_TRUE(waitUntil([&] { return need.has_value(); }));
    EXPECT_TRUE(*need);
}

// Goes through one period in three visits: set and accepted, only looked at and refused, then
// switched off. Each visit builds on the values of the one before, so their order matters.
TEST_F(SettingsScreenTest, ADoNotDisturbPeriodReachesTheServerOnEveryDeparture) {
    SettingController* settingRoot = root();
    ASSERT_TRUE(settingRoot);
    auto* messages = open<MessageSettingController>(settingRoot, 1, 0);
    ASSERT_TRUE(messages);
    auto* dnd = open<MsgDndTimeSettingViewController>(messages, 1, 2);
    ASSERT_TRUE(dnd);
    click(dnd->enableSwitch);
    click(cell(dnd, 0, MsgDndTimeSettingViewController::kStartRow));
    pickTime(dnd, 22, 0);
    click(cell(dnd, 0, MsgDndTimeSettingViewController::kEndRow));
    // The picker starts at the time the row shows.
    ASSERT_TRUE(waitUntil([&] { return dnd->picker() && dnd->picker()->isVisible(); }));
    // No end time has been chosen yet, so the row and with it the picker stand at 00:00.
    EXPECT_EQ(dnd->picker()->dateEdit()->time(), QTime(0, 0));
    EXPECT_FALSE(screenshot(u"settings_dnd_picker.png"_s).isEmpty());
    pickTime(dnd, 8, 0);
    EXPECT_EQ(dnd->startTimeLabel->text(), u"22:00"_s);
    EXPECT_EQ(dnd->endTimeLabel->text(), u"08:00"_s);
    EXPECT_FALSE(screenshot(u"settings_dnd.png"_s).isEmpty());

    // Counted before leaving the screen, because the departure is what sends the setting, not the
    // picker's confirmation.
    const qsizetype before = received(u"set_sys_setting"_s).size();
    popTop();
    ASSERT_TRUE(waitUntil([&] { return received(u"set_sys_setting"_s).size() == before + 1; }));
    // The setting travels as JSON text inside the JSON request, so the item is found by its name
    // first and its val is parsed separately.
    const QJsonObject item = findObject(received(u"set_sys_setting"_s).last(), u"name"_s, u"msg_setting"_s);
    ASSERT_FALSE(item.isEmpty());
    const QString value = item.value(u"val"_s).toString();
    // The text must be compact, which parsing alone would not notice; the comparison after it
    // works on parsed objects and so does not depend on the order of the keys.
    EXPECT_FALSE(value.contains(u' '));
    EXPECT_EQ(
        QJsonDocument::fromJson(value.toUtf8()).object(),
        QJsonDocument::fromJson(R"({"dndTime":{"start":"22:00","end":"08:00","enable":true}})").object());
    ASSERT_TRUE(waitForTop<MessageSettingController>());
    EXPECT_EQ(messages->dndTimeSettingLabel->text(), u"22:00 至 08:00"_s);
    EXPECT_TRUE(LogicManager::sharedLogicManager().settings().msgDndTimeEnable());
    // Times are kept as minutes after midnight: 22:00 is 22 * 60 = 1320.
    EXPECT_EQ(LogicManager::sharedLogicManager().settings().msgDndStartTime(), 22u * 60);

    // Only looking still sends it; a refusal shows the toast and keeps the local values.
    platform().messageServer.setHandler(
        u"set_sys_setting"_s, [](MessageServerConnection& connection, const QJsonObject& request) {
            connection.reply(
                request, u"failure"_s,
                QJsonObject{{u"code"_s, 5}, {u"msg"_s, u"拒绝"_s}, {u"type"_s, u"set_sys_setting"_s}});
        });
    dnd = open<MsgDndTimeSettingViewController>(messages, 1, 2);
    ASSERT_TRUE(dnd);
    popTop();
    // The second departure adds one more request although nothing was changed, hence before + 2.
    ASSERT_TRUE(waitUntil([&] { return received(u"set_sys_setting"_s).size() == before + 2; }));
    EXPECT_TRUE(waitForToast(u"消息免打扰时段保存失败，请稍后重试"_s));
    // 08:00, or 480 minutes, from the first visit is still there after the refusal.
    EXPECT_EQ(LogicManager::sharedLogicManager().settings().msgDndEndTime(), 8u * 60);
    // The failing handler would stay for everything that follows on the shared server, so the
    // accepting answer is put back.
    platform().messageServer.answer(u"set_sys_setting"_s, u"ack"_s,
                                    QJsonObject{{u"type"_s, u"set_sys_setting"_s}});

    // Switched off, the summary says so while the times stay.
    dnd = open<MsgDndTimeSettingViewController>(messages, 1, 2);
    // The first visit left the switch on, so one click turns it off.
    click(dnd->enableSwitch);
    popTop();
    ASSERT_TRUE(waitForTop<MessageSettingController>());
    EXPECT_EQ(messages->dndTimeSettingLabel->text(), u"关闭"_s);
    EXPECT_EQ(LogicManager::sharedLogicManager().settings().msgDndStartTime(), 22u * 60);
}

TEST_F(SettingsScreenTest, TheAlertSwitchesSaveAndTheSoundKindFollowsTheSwitch) {
    auto* messages = open<MessageSettingController>(root(), 1, 0);
    ASSERT_TRUE(messages);
    SystemSetting& settings = LogicManager::sharedLogicManager().settings();
    // The saved setting may be either way at the start; the loop below counts on the sound being
    // on.
    if (!messages->sVoice->isChecked()) {
        click(messages->sVoice);
    }
    // The sound off and on again keeps the kind the agent chose, whichever it is.
    for (int kind : {1, 2}) {
        // The row number in section 0 equals the saved kind, and 3 - kind is the other one. With
        // kind 1: row 1 saves 1, off saves 0, a click on row 2 leaves 0, and on again brings back
        // 1 with the mark on row 1 only.
        click(cell(messages, 0, kind));
        EXPECT_EQ(settings.voice(), quint32(kind));
        click(messages->sVoice); // off
        EXPECT_EQ(settings.voice(), 0u);
        click(cell(messages, 0, 3 - kind)); // a kind row does nothing while the sound is off
        EXPECT_EQ(settings.voice(), 0u);
        // While the sound is off even the remembered kind carries no mark.
        EXPECT_EQ(cell(messages, 0, kind)->accessoryType(), TableViewCell::Accessory::None);
        click(messages->sVoice); // on
        EXPECT_EQ(settings.voice(), quint32(kind));
        EXPECT_EQ(cell(messages, 0, kind)->accessoryType(), TableViewCell::Accessory::Checkmark);
        EXPECT_EQ(cell(messages, 0, 3 - kind)->accessoryType(), TableViewCell::Accessory::None);
    }

    // The starting value is kept and the switch clicked twice, so the test works from either value
    // and leaves it as found.
    const bool keepOnline = settings.keepOnline();
    const qsizetype before = received(u"set_push_apns"_s).size();
    click(messages->sKeepOnline);
    EXPECT_EQ(settings.keepOnline(), !keepOnline);
    // This switch also tells the server, so the first request is waited for before the second
    // click sends another.
    ASSERT_TRUE(waitUntil([&] { return received(u"set_push_apns"_s).size() == before + 1; }));
    click(messages->sKeepOnline);
    EXPECT_EQ(settings.keepOnline(), keepOnline);
    EXPECT_FALSE(screenshot(u"settings_message_switches.png"_s).isEmpty());
}

// A switch whose change the store does not keep tells the agent, who would otherwise find it undone.
TEST_F(SettingsScreenTest, ASwitchTheStoreDoesNotKeepSaysItWasNotSaved) {
    auto* messages = open<MessageSettingController>(root(), 1, 0);
    ASSERT_TRUE(messages);
    // Lets messages from earlier steps run out, so the one waited for below can only come from
    // this click.
    advance(2500);
    // A second connection to the app's own store file. A trigger created through it becomes part
    // of the file's schema, so it also stops the writes of the app's connection.
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(agentStore()->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    // Both kinds of write are refused, since saving may update a row that exists or insert the
    // first one.
    for (const char* sql :
         {"CREATE TRIGGER refuseUpdate BEFORE UPDATE ON SystemSettingDB BEGIN SELECT RAISE(ABORT, 'no'); END",
          "CREATE TRIGGER refuseInsert BEFORE INSERT ON SystemSettingDB BEGIN SELECT RAISE(ABORT, 'no'); "
          "END"}) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    click(messages->sShake);
    EXPECT_TRUE(waitForToast(u"保存失败"_s));
    EXPECT_FALSE(screenshot(u"settings_switch_not_saved.png"_s).isEmpty());
    // The triggers live in the file and would outlast this connection, so they are dropped before
    // it is closed.
    for (const char* sql : {"DROP TRIGGER refuseUpdate", "DROP TRIGGER refuseInsert"}) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);
    // The failure message must be gone from the screen before its absence can mean that the next
    // click was saved.
    advance(2500);
    click(messages->sShake); // back as it was, and kept
    drain();
    EXPECT_FALSE(shownHudTexts().contains(u"保存失败"_s));
}

// Clears from the least to the most: first the list, then the records, then the files. In this
// order what a step must spare is still there to be checked.
TEST_F(SettingsScreenTest, ChatSettingsClearTheListTheRecordsAndTheCache) {
    // A message from a customer gives both the list and the records something to clear; with empty
    // tables the counts of 0 below would prove nothing.
    customer.write(801, u"text"_s, {{"content", "要清空的消息"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([] { return agentStore()->main().count<MessageDB>() > 0; }));
    auto* talk = open<TalkSettingController>(root(), 1, 1);
    ASSERT_TRUE(talk);
    EXPECT_FALSE(screenshot(u"settings_chat_rows.png"_s).isEmpty());

    click(cell(talk, 1, TalkSettingController::ClearList));
    drain();
    ASSERT_TRUE(answerSheet(u"清空聊天列表"_s));
    EXPECT_TRUE(waitForToast(u"清空聊天列表成功"_s));
    // Counts only entries not hidden, since clearing the list may leave rows behind as hidden
    // ones. The messages themselves must survive.
    EXPECT_EQ(agentStore()->main().count<LastMessageDB>(store::key(&LastMessageDB::isHide) == false), 0);
    EXPECT_GT(agentStore()->main().count<MessageDB>(), 0);
    advance(2500);

    // A store that refuses the delete shows an error and keeps everything.
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(agentStore()->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    // The trigger makes SQLite abort every delete of a message, so the app meets a real failure of
    // its store.
    ASSERT_EQ(sqlite3_exec(
                  db, "CREATE TRIGGER refuse BEFORE DELETE ON MessageDB BEGIN SELECT RAISE(ABORT, 'no'); END",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Taken after the trigger is in place and before the click, as the count the failed attempt
    // must leave untouched.
    const qint64 messagesBefore = agentStore()->main().count<MessageDB>();
    click(cell(talk, 1, TalkSettingController::ClearRecords));
    drain();
    ASSERT_TRUE(answerSheet(u"清空所有聊天记录"_s));
    EXPECT_TRUE(waitForToast(u"清空所有聊天记录失败，请稍后重试"_s));
    EXPECT_EQ(agentStore()->main().count<MessageDB>(), messagesBefore);
    EXPECT_FALSE(screenshot(u"settings_chat_clear_failed.png"_s).isEmpty());
    // Without dropping the trigger, the second attempt below would fail like the first.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    advance(2500);

    click(cell(talk, 1, TalkSettingController::ClearRecords));
    drain();
    ASSERT_TRUE(answerSheet(u"清空所有聊天记录"_s));
    EXPECT_TRUE(waitForToast(u"清空所有聊天记录成功"_s));
    EXPECT_EQ(agentStore()->main().count<MessageDB>(), 0);
    // Clearing the records removes the list entries as well, hidden ones included, but leaves the
    // users.
    EXPECT_EQ(agentStore()->main().count<LastMessageDB>(), 0);
    EXPECT_GT(agentStore()->main().count<UserDB>(), 0);
    advance(2500);

    const QString pictures = LogicManager::sharedLogicManager().getPicDir();
    // mkpath also succeeds when the directory exists, so the step does not depend on earlier
    // pictures.
    ASSERT_TRUE(QDir().mkpath(pictures));
    QFile file(pictures + u"/old.jpg"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    click(cell(talk, 1, TalkSettingController::ClearCache));
    drain();
    ASSERT_TRUE(answerSheet(u"清空本地缓存"_s));
    EXPECT_TRUE(waitForToast(u"清空本地缓存成功"_s));
    // The directory itself must stay and only its contents go.
    EXPECT_TRUE(QDir(pictures).exists());
    EXPECT_TRUE(QDir(pictures).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

    // Cancel does nothing.
    click(cell(talk, 1, TalkSettingController::ClearList));
    drain();
    ASSERT_TRUE(answerSheet(u"取消"_s));

    // Remote history off and on again stays on and saved.
    const bool remote = LogicManager::sharedLogicManager().settings().getRemoteMsg();
    click(talk->sRemoteMsg);
    // The switch saves at once, so the setting is read right after the click without waiting.
    EXPECT_EQ(LogicManager::sharedLogicManager().settings().getRemoteMsg(), !remote);
    click(talk->sRemoteMsg);
    EXPECT_EQ(LogicManager::sharedLogicManager().settings().getRemoteMsg(), remote);
}

// Follows the lock through its life in one go: none, set-up abandoned, set, reset refused, reset
// abandoned, removed. Each step starts from the state the one before left.
TEST_F(SettingsScreenTest, TheGestureLockIsSwitchedOnDrawnTwiceResetAfterThePasswordAndSwitchedOff) {
    // The fixture declined the lock at sign-in: it counts as none.
    auto* security = open<SecuritySettingController>(root(), 1, 2);
    ASSERT_TRUE(security);
    EXPECT_FALSE(security->setPwdSwitch->isChecked());
    EXPECT_FALSE(security->isResetRowShown());

    // On, then backing out of the set-up: nothing stored.
    click(security->setPwdSwitch);
    // Turning the switch on only opens the set-up; whether it stays on depends on how that screen
    // is left.
    auto* setup = presented<GesturePasswordSettingViewController>();
    ASSERT_TRUE(setup);
    click(setup->backButton());
    advanceUntil([&] { return !find<GesturePasswordSettingViewController>(); });
    EXPECT_FALSE(security->setPwdSwitch->isChecked());
    EXPECT_FALSE(UserDefaulManager::isSetLoginGes());

    // On, drawn twice.
    click(security->setPwdSwitch);
    setup = presented<GesturePasswordSettingViewController>();
    ASSERT_TRUE(setup);
    gesturetest::draw(setup->gestureView(), kPattern);
    // The set-up needs a moment between the drawings before it takes the second one as the
    // confirmation.
    advance(1000);
    gesturetest::draw(setup->gestureView(), kPattern);
    // The screen closes by itself once both drawings agree, so its disappearance is the sign of
    // success.
    ASSERT_TRUE(advanceUntil([&] { return !find<GesturePasswordSettingViewController>(); }));
    EXPECT_TRUE(security->setPwdSwitch->isChecked());
    EXPECT_TRUE(security->isResetRowShown());
    EXPECT_TRUE(UserDefaulManager::isSetLoginGes());
    // Lets the message of the finished set-up go before the next one is waited for.
    advance(2500);

    // The reset asks for the login password: a wrong one is refused.
    UserDefaulManager::UpdateLastLoginPassWD(platform().demoPassword());
    // The reset row is there only while a lock is set. The known password was stored just before,
    // so that the entries below have something to be measured against.
    click(cell(security, 0, SecuritySettingController::kResetRow));
    ASSERT_TRUE(
        waitUntil([&] { return security->passwordAlert() && security->passwordAlert()->isVisible(); }));
    EXPECT_FALSE(screenshot(u"settings_security_password.png"_s).isEmpty());
    typeText(security->passwordAlert()->textField(), u"wrong-password"_s);
    // Button 1 is the one that confirms the entry.
    click(security->passwordAlert()->button(1));
    EXPECT_TRUE(waitForToast(u"登录密码输入错误"_s));
    advance(2500);

    // The right one opens the set-up; abandoning it keeps the old pattern.
    click(cell(security, 0, SecuritySettingController::kResetRow));
    ASSERT_TRUE(
        waitUntil([&] { return security->passwordAlert() && security->passwordAlert()->isVisible(); }));
    typeText(security->passwordAlert()->textField(), platform().demoPassword());
    click(security->passwordAlert()->button(1));
    setup = presented<GesturePasswordSettingViewController>();
    ASSERT_TRUE(setup);
    click(setup->backButton());
    advanceUntil([&] { return !find<GesturePasswordSettingViewController>(); });
    // The old pattern goes only when a new one is complete, so backing out here must leave the
    // lock as it was.
    EXPECT_TRUE(UserDefaulManager::isSetLoginGes());
    EXPECT_TRUE(security->setPwdSwitch->isChecked());

    // Off needs the pattern.
    click(security->setPwdSwitch);
    // Turning the switch off opens the entry screen instead of the set-up, and one right drawing
    // is enough there.
    auto* entry = presented<GesturePasswordInputViewController>();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(screenshot(u"settings_security_entry.png"_s).isEmpty());
    gesturetest::draw(entry->gestureView(), kPattern);
    ASSERT_TRUE(advanceUntil([&] { return !find<GesturePasswordInputViewController>(); }));
    EXPECT_FALSE(security->setPwdSwitch->isChecked());
    EXPECT_FALSE(security->isResetRowShown());
    EXPECT_FALSE(UserDefaulManager::isSetLoginGes());
}

// Tries both texts just over and exactly at their limit: 21 and 20 characters for the nickname, 51
// and 50 for the signature.
TEST_F(SettingsScreenTest, TheProfileSendsNicknameAndSignatureWithinTheirLimits) {
    auto* profile = open<PrivateInfoController>(root(), 0, 0);
    ASSERT_TRUE(profile);
    // One shared dialog serves both texts, so the reference stays good for the whole test while
    // its title and contents change.
    FullScreenInputView& dialog = *FullScreenInputView::sharedFullScreenInputView();

    click(cell(profile, 1, 0));
    ASSERT_TRUE(dialog.isShown());
    EXPECT_EQ(dialog.title->text(), u"请输入昵称"_s);
    // Counted before the refused attempt, so the later before + 1 also proves that the 21
    // characters were not sent.
    const qsizetype before = received(u"set_user_info"_s).size();
    dialog.inputText->setPlainText(QString(21, u'王'));
    click(findButton(u"保存"_s));
    EXPECT_TRUE(waitForToast(u"昵称字数不能超过20字"_s));
    EXPECT_TRUE(dialog.isShown());
    // The refused text stays in the dialog for the agent to shorten.
    EXPECT_EQ(dialog.inputText->toPlainText(), QString(21, u'王'));
    EXPECT_FALSE(screenshot(u"settings_profile_nick_refused.png"_s).isEmpty());
    advance(2500);

    const QString nick = QString(20, u'王');
    dialog.inputText->setPlainText(nick);
    click(findButton(u"保存"_s));
    EXPECT_FALSE(dialog.isShown());
    // The label follows the server's answer, so it is waited for, while the dialog closes at once.
    ASSERT_TRUE(waitUntil([&] { return profile->labelNick->text() == nick; }));
    EXPECT_EQ(received(u"set_user_info"_s).size(), before + 1);
    EXPECT_FALSE(findObject(received(u"set_user_info"_s).last(), u"nickname"_s, nick).isEmpty());
    // An accepted nickname must reach the store and the remembered account besides the server.
    EXPECT_EQ(me()->nick, nick);
    EXPECT_EQ(UserDefaulManager::getLastLoginUser().value(u"KUserNick"_s).toString(), nick);
    advance(2500);

    click(cell(profile, 1, 1));
    ASSERT_TRUE(dialog.isShown());
    dialog.inputText->setPlainText(QString(51, u's'));
    click(findButton(u"保存"_s));
    EXPECT_TRUE(waitForToast(u"签名字数不能超过50字"_s));
    EXPECT_TRUE(dialog.isShown());
    advance(2500);
    const QString sign = QString(50, u's');
    dialog.inputText->setPlainText(sign);
    click(findButton(u"保存"_s));
    ASSERT_TRUE(waitUntil([&] { return profile->labelSign->text() == sign; }));
    EXPECT_EQ(me()->sign, sign);
    // The signature never touches the remembered accounts.
    EXPECT_EQ(UserDefaulManager::getLastLoginUser().value(u"KUserNick"_s).toString(), nick);
    EXPECT_FALSE(screenshot(u"settings_profile_saved.png"_s).isEmpty());
}

// The server's refusal must leave both the label and the store alone, and the agent is shown the
// server's own words.
TEST_F(SettingsScreenTest, ARefusedNicknameChangesNothing) {
    auto* profile = open<PrivateInfoController>(root(), 0, 0);
    ASSERT_TRUE(profile);
    const QString old = profile->labelNick->text();
    // Answers with a failure carrying a message, which is the text the toast is expected to show.
    platform().messageServer.setHandler(u"set_user_info"_s, [](MessageServerConnection& connection,
                                                               const QJsonObject& request) {
        connection.reply(
            request, u"failure"_s,
            QJsonObject{{u"code"_s, 9}, {u"msg"_s, u"昵称含有敏感词"_s}, {u"type"_s, u"set_user_info"_s}});
    });
    click(cell(profile, 1, 0));
    FullScreenInputView::sharedFullScreenInputView()->inputText->setPlainText(u"  新昵称"_s);
    click(findButton(u"保存"_s));
    EXPECT_TRUE(waitForToast(u"昵称含有敏感词"_s));
    EXPECT_EQ(profile->labelNick->text(), old);
    EXPECT_EQ(me()->nick.value_or(QString()), old);
    // Puts the accepting answer back for the tests that follow on the same server.
    platform().messageServer.answer(u"set_user_info"_s, u"ack"_s,
                                    QJsonObject{{u"type"_s, u"set_user_info"_s}});
}

// Follows one address through the whole chain: what the request carries must be what the store
// keeps and what the header loads.
TEST_F(SettingsScreenTest, ANewAvatarReachesThePlatformAndTheHeader) {
    auto* profile = open<PrivateInfoController>(root(), 0, 0);
    ASSERT_TRUE(profile);
    // Wider than high on purpose: used as it is, 400 by 300 would fail the check for a square.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x99, 0x66));
    const qsizetype before = received(u"set_user_info"_s).size();
    // Hands the picture over directly, as the picker would, so no picker has to be driven here.
    profile->didPickImage(picture);
    // Shown at once, square.
    EXPECT_EQ(profile->imgHead->image().width(), profile->imgHead->image().height());
    // The request comes only after the upload, because it has to carry the address of the stored
    // picture.
    ASSERT_TRUE(waitAdvancing([&] { return received(u"set_user_info"_s).size() == before + 1; }));
    const QJsonObject info = received(u"set_user_info"_s).last();
    QString address;
    // Searches nested objects for the avatar key, so the test does not depend on how deep the
    // request puts it. It is a std::function because a lambda can't call itself by name otherwise;
    // arrays are not entered.
    std::function<void(const QJsonValue&)> scan = [&](const QJsonValue& v) {
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (o.contains(u"avatar"_s)) {
                address = o.value(u"avatar"_s).toString();
            }
            for (const QJsonValue& inner : o) {
                scan(inner);
            }
        }
    };
    scan(info);
    ASSERT_FALSE(address.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return me()->headImg == address; }));
    EXPECT_TRUE(waitForToast(u"设置成功"_s));
    popTop();
    SettingController* settings = waitForTop<SettingController>();
    ASSERT_TRUE(settings);
    // The header fills itself when the settings root appears again, so the address is checked only
    // after going back.
    EXPECT_EQ(settings->imghead->imageURL().toString(), address);
}

// Builds a report step by step, with a refused blank text, tiles added, one deleted and one added
// again, and then compares what the service received.
TEST_F(SettingsScreenTest, FeedbackWithThreePicturesReachesTheService) {
    auto* feedback = open<FeedbackSettingViewController>(root(), 3, 0);
    ASSERT_TRUE(feedback);
    // A blank report is refused.
    typeText(feedback->feedbackContentView, u"   "_s);
    click(feedback->submitBtn);
    EXPECT_TRUE(waitForToast(u"请输入建议"_s));
    advance(2500);

    feedback->feedbackContentView->clear();
    // The hint shows only while the field is empty, and typing hides it.
    EXPECT_TRUE(feedback->contentPlaceHolderLabel->isVisible());
    typeText(feedback->feedbackContentView, u"列表偶尔卡顿"_s);
    EXPECT_FALSE(feedback->contentPlaceHolderLabel->isVisible());
    typeText(feedback->contactTextField, u"13800000009"_s);
    QList<QImage> pictures;
    // One plain colour for each picture makes it possible to tell later which one a tile or an
    // entry holds.
    for (const QColor color : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(color);
        pictures.append(image);
    }
    // The add tile opens the album picker; what it hands back becomes tiles.
    click(feedback->addBtn);
    ASSERT_TRUE(advanceUntil([] { return find<ZPImagePickerController>() != nullptr; }));
    advance(500); // the presentation has ended
    ZPImagePickerController* picker = find<ZPImagePickerController>();
    // Closing the picker may delete its navigation controller. The QPointer turns null then, where
    // a plain pointer would dangle, so the wait accepts either a deleted or a hidden one.
    QPointer<NavigationController> pickerNav = picker->navigationController();
    click(find<QPushButton>(u"btnCancel"_s));
    EXPECT_TRUE(advanceUntil([&] { return pickerNav.isNull() || !pickerNav->isVisible(); }));
    // The pictures are handed over directly, since the picker was cancelled and returned none.
    feedback->didPickImages(pictures);
    ASSERT_EQ(feedback->addedImageViewArray.size(), 3);
    // Tiles stand in a row with gaps of 7, and the add tile follows the last one. With a width of
    // 60, the three tiles are at 7, 74 and 141 and the add tile at 208.
    const int w = feedback->addBtn->width();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(feedback->addedImageViewArray[i]->x(), 7 + i * (w + 7));
    }
    EXPECT_EQ(feedback->addBtn->x(), 7 + 3 * (w + 7));
    // Three of at most five pictures are used.
    EXPECT_EQ(feedback->remainingPictures(), 2);
    EXPECT_FALSE(screenshot(u"settings_feedback_pictures.png"_s).isEmpty());

    // Deleting the second tile moves the third into its place.
    QWidget* third = feedback->addedImageViewArray[2];
    click(feedback->addedImageViewArray[1]->findChild<QPushButton*>(u"deleteBadge"_s));
    // Views and pictures are two parallel lists, so both are checked after the deletion: index 1
    // must now be the third tile in one and the blue picture in the other. Out of step, a later
    // deletion would remove the wrong picture.
    ASSERT_EQ(feedback->addedImageArray.size(), 2);
    EXPECT_EQ(feedback->addedImageViewArray[1], third);
    EXPECT_EQ(third->x(), 7 + (w + 7));
    EXPECT_EQ(feedback->addedImageArray[1].pixelColor(0, 0), QColor(Qt::blue));
    // Brings the count back to three, now in the order red, blue, green.
    feedback->didPickImages({pictures[1]});

    // Forgets earlier requests, so that the reports found below can only come from this click.
    platform().services.clearReceived();
    click(feedback->submitBtn);
    // The button is off as soon as the sending starts, so a second tap can't send the report
    // twice.
    EXPECT_FALSE(feedback->submitBtn->isEnabled());
    ASSERT_TRUE(waitAdvancing([] {
        for (const auto& r : platform().services.received(u"/mobile/log/api"_s)) {
            // Other requests may use the same path; the ptype tells the report from them.
            if (r.query.queryItemValue(u"ptype"_s) == u"submit_feed_back") {
                return true;
            }
        }
        return false;
    }));
    testsupport::ScreenFixture::drain();
    QString links;
    QString contact;
    for (const auto& r : platform().services.received(u"/mobile/log/api"_s)) {
        if (r.query.queryItemValue(u"ptype"_s) == u"submit_feed_back") {
            // Values are percent-encoded in the query. Decoding them fully brings back the commas
            // between the links, on which the split below depends.
            links = r.query.queryItemValue(u"outlink"_s, QUrl::FullyDecoded);
            contact = r.query.queryItemValue(u"contact"_s, QUrl::FullyDecoded);
            // Contains rather than equals, as the content may carry more than the typed text.
            EXPECT_TRUE(r.query.queryItemValue(u"content"_s, QUrl::FullyDecoded).contains(u"列表偶尔卡顿"_s));
        }
    }
    EXPECT_EQ(contact, u"13800000009"_s);
    // Empty parts are skipped, so a trailing comma does not count as a fourth address and no links
    // at all give 0.
    const QStringList addresses = links.split(u',', Qt::SkipEmptyParts);
    EXPECT_EQ(addresses.size(), 3) << links.toStdString();
    // The limit is longer than usual because the message comes only after the uploads and the
    // report are done.
    EXPECT_TRUE(waitForToast(u"提交成功"_s, 30000));
    // The screen closes by itself after a report was accepted; no tap on back is needed.
    EXPECT_TRUE(advanceUntil([] { return qobject_cast<SettingController*>(topScreen()) != nullptr; }));
}

// Presses the picture twice: first with the console's setting off, which shows the device address,
// then with it on, which starts the console and shows where to reach it.
TEST_F(SettingsScreenTest, AboutShowsTheVersionAndTheAddressOnlyAfterALongPress) {
    auto* about = open<AboutViewController>(root(), 3, 1);
    ASSERT_TRUE(about);
    // The version, then the build number the build was configured with (not the version again).
    EXPECT_EQ(
        about->clientVersionLabel->text(),
        u"QWMorvekV%1.%2"_s.arg(QCoreApplication::applicationVersion(), QStringLiteral(QW_BUILD_NUMBER)));
    EXPECT_NE(QStringLiteral(QW_BUILD_NUMBER), QCoreApplication::applicationVersion());
    EXPECT_EQ(about->btnAbout->text(), u"QWMorvek用户协议"_s);
    // Checked before the press, so that the text found afterwards is known to come from it.
    EXPECT_TRUE(about->labelIp->text().isEmpty());
    Person::pressOn(about->imgAbout, about->imgAbout->rect().center());
    // Holds 50 ms beyond the limit, so that the press counts as a long one before it is released.
    advance(AboutViewController::kLongPressMs + 50);
    Person::releaseOver(about->imgAbout, about->imgAbout->rect().center());
    EXPECT_EQ(about->labelIp->text(),
              AboutViewController::getIPAddress(AboutViewController::systemAddresses()));
    EXPECT_FALSE(about->labelIp->text().isEmpty());
    EXPECT_FALSE(screenshot(u"settings_about_address.png"_s).isEmpty());

    // With the console's setting on, the long press starts it and shows its address with the token.
    UserDefaults::standardUserDefaults().setBool(QLatin1String(QWConsole::kLogSettingKey), true);
    // Port 0 lets the system pick a free port, so the test can't collide with one in use. The real
    // number is known only once the console runs and is read from it.
    UserDefaults::standardUserDefaults().setInteger(QLatin1String(QWConsole::kPortSettingKey), 0);
    Person::pressOn(about->imgAbout, about->imgAbout->rect().center());
    advance(AboutViewController::kLongPressMs + 50);
    Person::releaseOver(about->imgAbout, about->imgAbout->rect().center());
    // A port other than 0 shows that the console has started; the address check below would mean
    // nothing without it.
    ASSERT_NE(QWConsole::port(), 0);
    EXPECT_TRUE(about->labelIp->text().contains(u":%1/"_s.arg(QWConsole::port())));
    EXPECT_TRUE(about->labelIp->text().endsWith(u"?token="_s + QWConsole::token()));
    EXPECT_FALSE(screenshot(u"settings_about_console.png"_s).isEmpty());
    // The console and its two settings would outlast this test, so it is stopped and both keys are
    // removed.
    QWConsole::stop();
    UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(QWConsole::kLogSettingKey));
    UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(QWConsole::kPortSettingKey));

    // The agreement opens in the in-app page.
    click(about->btnAbout);
    EXPECT_TRUE(advanceUntil([&] { return topScreen() != about && topScreen()->isAppeared(); }));
}

} // namespace
