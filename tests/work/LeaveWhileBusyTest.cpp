// A person can always leave a screen. While the screen waits for its own request, its busy indicator keeps
// the person from its controls but not from its way back; the back press leaves, and the request ends with
// the screen: its indicator goes with it, and its answer or time-out, when it comes, shows nothing and
// changes nothing. Work a left screen or the session began ends its own indicator alone: the screen the
// person waits on meanwhile keeps its own. In this program since one screen is the web page.
#include "HttpServices.h"
#include "MessageServer.h"
#include "ScreenFixture.h"

#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "app/MainTabController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "presenter/conversations/ConversationList.h"
#include "protocol/QwShopProtocol.h"
#include "view/InputBar.h"
#include "view/WebScreen.h"
#include "view/inputShortReplyView.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/Contacts/BlackViewController.h"
#include "viewController/settings/FeedbackSettingViewController.h"
#include "viewController/web/WebController.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSettingsTab = 4;

class LeaveWhileBusyTest : public testsupport::ScreenFixture {
protected:
    void TearDown() override {
        for (HeldReplies* held :
             {&platform().messageServer.heldReplies(), &platform().services.heldReplies()}) {
            held->stopHolding();
            held->releaseAll();
        }
        (void)waitUntil([] { return LogicManager::sharedLogicManager().isLogined(); }, 20000);
        if (NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr) {
            nav->popToRootViewControllerAnimated(false);
        }
        advance(CDQWProgressHUD::kToastMs + 50);
        ScreenFixture::TearDown();
    }

    static bool spinnerShows() {
        for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
            if (hud->isVisible() && hud->mode() == ProgressHUD::Mode::Indeterminate) {
                return true;
            }
        }
        return false;
    }

    static void settle() { advance(ViewController::kTransitionMs + 50); }

    // Why a press at the middle of the screen would not reach the screen's own view there: the view that
    // lies topmost at that point beneath any busy indicator of the screen (its list, its page). The
    // indicator is a child of the screen, so the screen itself is always reached through it.
    static QString whyContentNotReached(QWidget* screen) {
        QWidget* content = screen;
        QPoint at = screen->rect().center();
        for (bool deeper = true; deeper;) {
            deeper = false;
            const QObjectList children = content->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) { // topmost first
                auto* child = qobject_cast<QWidget*>(*it);
                if (child && !child->isWindow() && child->isVisible() && !qobject_cast<ProgressHUD*>(child) &&
                    child->geometry().contains(at)) {
                    at = child->mapFromParent(at);
                    content = child;
                    deeper = true;
                    break;
                }
            }
        }
        if (content == screen) {
            return u"the screen shows nothing of its own at its middle"_s;
        }
        return Person::whyNotReached(content, at);
    }

    // The held reply whose label holds the text: its place among the held ones, -1 when none.
    static qsizetype heldPlace(HeldReplies& held, const QString& text) {
        const QStringList labels = held.labels();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (labels[i].contains(text)) {
                return i;
            }
        }
        return -1;
    }

    // The settings tab's row with the text, turned into reach with the wheel, tapped.
    static bool tapSettingsRow(const QString& text) {
        click(tabs()->tabButton(kSettingsTab));
        settle();
        auto* list = topScreen() ? topScreen()->findChild<QAbstractScrollArea*>() : nullptr;
        Person person(window());
        QWidget* row =
            list ? Person::scrolledIntoReach(list, [&] { return person.see(text, list); }) : nullptr;
        if (!row || !click(row)) {
            return false;
        }
        settle();
        return true;
    }

    // Takes the message server's link down; the sign-in that follows waits at the server.
    static void dropLink() {
        MessageServer& server = platform().messageServer;
        server.heldReplies().hold(u"auth"_s, 1);
        for (MessageServerConnection* connection : server.connections()) {
            connection->close();
        }
        EXPECT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }, 20000));
        drain();
    }

    // 黑名单 with nobody blacklisted yet and the link down: its list waits for the server's under the busy
    // indicator.
    static ViewController* openBlacklistWithTheLinkDown(Person& person) {
        EXPECT_TRUE(agentStore()->write([](store::WriteContext& w) {
            for (UserDB& user : w.fetch<UserDB>(store::key(&UserDB::isBlack) == true)) {
                w.set(user, &UserDB::isBlack, std::optional<bool>(false));
            }
        }));
        dropLink();
        click(tabs()->tabButton(kSettingsTab));
        settle();
        EXPECT_TRUE(person.tap(u"黑名单"_s));
        settle();
        return qobject_cast<BlackViewController*>(topScreen());
    }

    // The link comes back; the list's request never went out, so its time-out is what it comes to.
    static void endBlacklistWait() {
        platform().messageServer.heldReplies().releaseAll();
        ASSERT_TRUE(waitUntil([] { return LogicManager::sharedLogicManager().isLogined(); }, 20000));
        drain();
        advance(qint64(QwShopProtocol::kReplyTimeoutSeconds) * 1000 + 100);
    }
};

// A row per screen that waits for a request of its own under the busy indicator: one over the message
// server's link while the link is down, one over HTTP, the web page loading; their ways back are the bar's
// back button and a left item of the screen's own.
TEST_F(LeaveWhileBusyTest, ABackPressLeavesAScreenWhileItsOwnRequestIsUnderWay) {
    HttpServices& services = platform().services;
    Person person(window());
    UserDefaulManager::setAutoLogin(true);

    const struct {
        const char* name;
        // Opens the screen through the window and leaves it waiting; answers it.
        std::function<ViewController*()> open;
        // What the screen's request comes to once the screen has gone: the answer let go, or the time-out.
        std::function<void()> answer;
        // What it would say, had the screen stayed to hear it.
        QString toldOnAnswer;
    } rows[] = {
        {"blacklist while the link is down", [&] { return openBlacklistWithTheLinkDown(person); },
         [] { endBlacklistWait(); }, u"黑名单同步失败"_s},
        {"data plugins over HTTP",
         [&]() -> ViewController* {
             services.holdReplies(u"/pluginapi/getList"_s, QString(), 1);
             click(tabs()->tabButton(kSettingsTab));
             settle();
             EXPECT_TRUE(person.tap(u"数据插件"_s));
             settle();
             EXPECT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
             return topScreen();
         },
         [&] {
             services.heldReplies().releaseAll();
             drain();
         },
         QString()},
        {"web page loading",
         [&]() -> ViewController* {
             services.holdReplies(u"/agreement/h5/mvk.html"_s, QString(), 1);
             auto* page =
                 qobject_cast<WebController*>(Storyboard::instantiate(u"Main"_s, u"WebController"_s));
             if (!page) {
                 return nullptr;
             }
             dynamic_cast<WebScreen*>(page)->setUrl(services.baseUrl() + u"/agreement/h5/mvk.html"_s);
             push(page);
             EXPECT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }, 60000));
             drain();
             return page;
         },
         [&] {
             services.heldReplies().releaseAll();
             drain();
         },
         QString()},
    };
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QPointer<ViewController> screen = row.open();
        ASSERT_TRUE(screen && topScreen() == screen);
        ASSERT_TRUE(spinnerShows()) << "no busy indicator while the request is under way";
        NavigationController* nav = screen->navigationController();
        ASSERT_TRUE(nav && nav->viewControllers().size() > 1);
        ViewController* below = nav->viewControllers()[nav->viewControllers().size() - 2];
        // The indicator still keeps the person from the screen's own controls.
        const QString why = whyContentNotReached(screen);
        EXPECT_TRUE(why.contains(u"ProgressHUD"_s)) << why.toStdString();
        EXPECT_FALSE(screenshot(u"leave-while-busy-%1.png"_s.arg(++shot)).isEmpty());

        QWidget* back =
            screen->leftBarItem() ? screen->leftBarItem() : static_cast<QWidget*>(nav->backButton());
        ASSERT_TRUE(person.tap(back));
        settle();
        drain();
        EXPECT_TRUE(screen.isNull()) << "the screen did not go";
        EXPECT_EQ(topScreen(), below);
        EXPECT_FALSE(spinnerShows()) << "its busy indicator stayed";
        EXPECT_FALSE(screenshot(u"leave-while-busy-%1.png"_s.arg(++shot)).isEmpty());

        // What the request comes to shows nothing now.
        row.answer();
        drain();
        EXPECT_EQ(topScreen(), below);
        EXPECT_FALSE(spinnerShows());
        if (!row.toldOnAnswer.isEmpty()) {
            // A reply comes in real time: given the time to come, it is not told.
            EXPECT_FALSE(waitUntil([&] { return shownHudTexts().contains(row.toldOnAnswer); }, 3000))
                << shownHudTexts().toStdString();
        }
        if (NavigationController* shown = topScreen()->navigationController()) {
            shown->popToRootViewControllerAnimated(false);
        }
        click(tabs()->tabButton(MainTabController::kConversationsTab));
        advance(CDQWProgressHUD::kToastMs + 50);
    }
}

// A row per wait that outlives its screen while the person waits on another screen for that one's own
// request: the session's quick-reply download ("下载中") begun in a chat that was left, and a feedback's
// upload left while it went. When the left work ends, the indicator of the screen in front stays, its
// controls still covered, and its way back still leaves.
TEST_F(LeaveWhileBusyTest, AnEndOfWorkLeftBehindEndsNoIndicatorOfTheScreenInFront) {
    HttpServices& services = platform().services;
    Person person(window());
    UserDefaulManager::setAutoLogin(true);

    const struct {
        const char* name;
        // Starts the work on its screen and leaves the screen while the work waits at the platform.
        std::function<void()> startAndLeave;
        // The label text of the work's held reply.
        QString held;
        // What tells that the work's answer has come and been dealt with.
        std::function<bool()> answered;
        // Opens the screen that waits for its own request meanwhile.
        std::function<ViewController*()> openWaiting;
        // Ends that request once the screen has gone.
        std::function<void()> endWaiting;
    } rows[] = {
        {"the session's quick-reply download left with its chat; the blacklist while the link is down",
         [&] {
             EXPECT_TRUE(agentStore()->write([](store::WriteContext& w) {
                 w.removeWhere<ShortReplyDB>({});
                 w.removeWhere<ShortReplyGroupDB>({});
             }));
             // The chat's teaching overlay has been seen.
             UserDefaults::standardUserDefaults().setBool(u"teachChat"_s, true);
             const QString text = u"想用快捷短语"_s;
             customer.write(qint64(QDateTime::currentMSecsSinceEpoch()), u"text"_s, {{"content", text}});
             ASSERT_TRUE(waitUntil([&] { return person.seeContaining(text) != nullptr; }));
             // The person finds the row before he aims at it: a press sooner after the rows moved opens the
             // row that showed there before.
             advance(ConversationList::kAimMs);
             ASSERT_TRUE(person.tap(person.seeContaining(text)));
             settle();
             auto* chat = qobject_cast<ChatViewController*>(topScreen());
             ASSERT_TRUE(chat);
             ASSERT_TRUE(person.tap(person.seePicture(u"inputBar_short"_s)));
             settle();
             services.holdReplies(u"/sp/querysp.do"_s, QString(), 1);
             QWidget* panel = chat->inputBar()->shortReplyView;
             QWidget* sync = person.see(u"开始同步"_s, panel);
             ASSERT_TRUE(click(sync ? sync : person.see(u"同步短语"_s, panel)));
             ASSERT_TRUE(waitUntil([&] { return heldPlace(services.heldReplies(), u"querysp"_s) >= 0; }));
             // The session's indicator lies over the chat below its bar: the back button leaves.
             EXPECT_TRUE(shownHudTexts().contains(u"下载中"_s)) << shownHudTexts().toStdString();
             EXPECT_FALSE(screenshot(u"leave-while-busy-download.png"_s).isEmpty());
             ASSERT_TRUE(click(chat->navigationController()->backButton()));
             settle();
             ASSERT_NE(topScreen(), chat);
             EXPECT_FALSE(shownHudTexts().contains(u"下载中"_s));
         },
         u"querysp"_s, [&] { return !agentStore()->main().fetch<ShortReplyGroupDB>().empty(); },
         [&] { return openBlacklistWithTheLinkDown(person); }, [] { endBlacklistWait(); }},
        {"a feedback left while it uploads; the data plugins over HTTP",
         [&] {
             ASSERT_TRUE(tapSettingsRow(u"意见反馈"_s));
             auto* feedback = qobject_cast<FeedbackSettingViewController*>(topScreen());
             ASSERT_TRUE(feedback);
             services.holdReplies(u"/mobile/log/api"_s, u"submit_feed_back"_s, 1);
             ASSERT_TRUE(typeText(feedback->feedbackContentView, u"希望增加夜间模式"_s));
             ASSERT_TRUE(person.tap(u"提交"_s));
             ASSERT_TRUE(
                 waitUntil([&] { return heldPlace(services.heldReplies(), u"/mobile/log/api"_s) >= 0; }));
             EXPECT_TRUE(shownHudTexts().contains(u"提交中"_s)) << shownHudTexts().toStdString();
             ASSERT_TRUE(click(feedback->navigationController()->backButton()));
             settle();
             ASSERT_NE(topScreen(), feedback);
         },
         u"/mobile/log/api"_s, [&] { return shownHudTexts().contains(u"提交成功"_s); },
         [&]() -> ViewController* {
             services.holdReplies(u"/pluginapi/getList"_s, QString(), 1);
             EXPECT_TRUE(person.tap(u"数据插件"_s));
             settle();
             EXPECT_TRUE(waitUntil([&] { return heldPlace(services.heldReplies(), u"getList"_s) >= 0; }));
             return topScreen();
         },
         [&] {
             services.heldReplies().releaseAll();
             drain();
         }},
    };
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.startAndLeave();
        if (HasFatalFailure()) {
            return;
        }
        const QPointer<ViewController> screen = row.openWaiting();
        ASSERT_TRUE(screen && topScreen() == screen);
        ASSERT_TRUE(spinnerShows()) << "no busy indicator while the request is under way";
        EXPECT_TRUE(whyContentNotReached(screen).contains(u"ProgressHUD"_s))
            << whyContentNotReached(screen).toStdString();

        // The left work's answer comes.
        HeldReplies& held = services.heldReplies();
        const qsizetype place = heldPlace(held, row.held);
        ASSERT_GE(place, 0);
        ASSERT_TRUE(held.release(place));
        ASSERT_TRUE(waitUntil(row.answered, 20000));
        drain();
        EXPECT_FALSE(screenshot(u"leave-while-busy-left-work-%1.png"_s.arg(++shot)).isEmpty());
        EXPECT_EQ(topScreen(), screen);
        EXPECT_TRUE(spinnerShows()) << "the left work's end took the indicator of the screen in front";
        EXPECT_TRUE(whyContentNotReached(screen).contains(u"ProgressHUD"_s))
            << whyContentNotReached(screen).toStdString();

        // Its way back still leaves, and its own request's end shows nothing any more.
        ASSERT_TRUE(person.tap(screen->navigationController()->backButton()));
        settle();
        EXPECT_TRUE(screen.isNull());
        EXPECT_FALSE(spinnerShows());
        row.endWaiting();
        drain();
        EXPECT_FALSE(spinnerShows());
        if (NavigationController* shown = topScreen()->navigationController()) {
            shown->popToRootViewControllerAnimated(false);
        }
        click(tabs()->tabButton(MainTabController::kConversationsTab));
        advance(CDQWProgressHUD::kToastMs + 50);
    }
}

} // namespace
