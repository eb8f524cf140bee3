// A person can always leave a screen. While the screen waits for its own request, its busy indicator keeps
// the person from its controls but not from its way back; the back press leaves, and the request ends with
// the screen: its indicator goes with it, and its answer or time-out, when it comes, shows nothing and
// changes nothing. In this program since one screen is the web page.
#include "HttpServices.h"
#include "MessageServer.h"
#include "ScreenFixture.h"

#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "app/MainTabController.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "protocol/QwShopProtocol.h"
#include "view/WebScreen.h"
#include "viewController/Contacts/BlackViewController.h"
#include "viewController/web/WebController.h"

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
};

// A row per screen that waits for a request of its own under the busy indicator: one over the message
// server's link while the link is down, one over HTTP, the web page loading; their ways back are the bar's
// back button and a left item of the screen's own.
TEST_F(LeaveWhileBusyTest, ABackPressLeavesAScreenWhileItsOwnRequestIsUnderWay) {
    MessageServer& server = platform().messageServer;
    HttpServices& services = platform().services;
    LogicManager& logic = LogicManager::sharedLogicManager();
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
        {"blacklist while the link is down",
         [&]() -> ViewController* {
             // Nobody blacklisted yet: the list waits for the server's under the busy indicator.
             EXPECT_TRUE(agentStore()->write([](store::WriteContext& w) {
                 for (UserDB& user : w.fetch<UserDB>(store::key(&UserDB::isBlack) == true)) {
                     w.set(user, &UserDB::isBlack, std::optional<bool>(false));
                 }
             }));
             // The link drops; the sign-in that follows waits at the server.
             server.heldReplies().hold(u"auth"_s, 1);
             for (MessageServerConnection* connection : server.connections()) {
                 connection->close();
             }
             EXPECT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }, 20000));
             drain();
             click(tabs()->tabButton(kSettingsTab));
             settle();
             EXPECT_TRUE(person.tap(u"黑名单"_s));
             settle();
             return qobject_cast<BlackViewController*>(topScreen());
         },
         [&] {
             server.heldReplies().releaseAll();
             ASSERT_TRUE(waitUntil([&] { return logic.isLogined(); }, 20000));
             drain();
             // The request never went out: its time-out is what it comes to.
             advance(qint64(QwShopProtocol::kReplyTimeoutSeconds) * 1000 + 100);
         },
         u"黑名单同步失败"_s},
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
        EXPECT_TRUE(Person::whyNotReached(screen, screen->rect().center()).contains(u"ProgressHUD"_s))
            << Person::whyNotReached(screen, screen->rect().center()).toStdString();
        EXPECT_FALSE(screenshot(u"leave-while-busy-%1.png"_s.arg(++shot)).isEmpty());

        QWidget* back =
            screen->leftBarItem() ? screen->leftBarItem() : static_cast<QWidget*>(nav->backButton());
        EXPECT_EQ(back, static_cast<Window*>(window())->wayBack());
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

} // namespace
