// The offline banner's room, on every kind of screen: while the banner shows it lies under the bar of the
// screen in front and nothing of that screen lies under it, whether the screen was made while it showed or
// was already there and came back on top. In this program since one kind is the web page.
#include "MessageServer.h"
#include "ScreenFixture.h"
#include "WorkTestSupport.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWBaseController.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "protocol/QwShopProtocol.h"
#include "view/AppShell.h"
#include "view/InputBar.h"
#include "view/MessageTableView.h"
#include "view/OfflineBanner.h"
#include "view/WebScreen.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/ChatList/ChatListViewController.h"
#include "viewController/Contacts/MateListController.h"
#include "viewController/Contacts/NewMateListController.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/notice/MsgCenterController.h"
#include "viewController/settings/MessageSettingController.h"
#include "viewController/settings/SettingController.h"
#include "viewController/web/WebController.h"
#include "viewController/workcenter/workCenterController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kContactsTab = 1;
constexpr int kSettingsTab = 4;
// The delay after the network comes back before the sign-in that brings the link back.
constexpr qint64 kReconnectDelayMs = 3000;

class BannerRoomTest : public testsupport::ScreenFixture {
protected:
    static void SetUpTestSuite() {
        // The platform first: it places the settings in the test's own folder. The work centre's first-run
        // pictures, which lie over the whole screen by design, have been seen.
        worktest::prepareWorkCentre(platform().services);
    }

    void TearDown() override {
        HeldReplies& held = platform().messageServer.heldReplies();
        held.stopHolding();
        held.releaseAll();
        environment().reachability.status = Reachability::kViaWiFi;
        ScreenFixture::TearDown();
    }

    static QWidget* banner() {
        QLabel* words = OfflineBanner::tipText();
        return words ? words->parentWidget() : nullptr;
    }

    // Where the widget shows in the window: its rectangle there, cut to what its parents show of it.
    static QRect shownRect(const QWidget* widget) {
        QRect shown(widget->mapTo(window(), QPoint(0, 0)), widget->size());
        for (const QWidget* p = widget->parentWidget(); p && p != window(); p = p->parentWidget()) {
            shown &= QRect(p->mapTo(window(), QPoint(0, 0)), p->size());
        }
        return shown;
    }

    // What of the window's root screens shows under the banner: every visible widget there but the
    // containers that hold the screen, the screen's own background and empty boxes.
    static QStringList underTheBanner(ViewController* screen) {
        QStringList found;
        QWidget* strip = banner();
        ViewController* root = qobject_cast<Window*>(window())->rootViewController();
        if (!strip || !root) {
            return {u"no banner or no root screen"_s};
        }
        const QRect band = shownRect(strip);
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            const bool emptyBox = widget->metaObject() == &QWidget::staticMetaObject &&
                                  widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
            if (!widget->isVisible() || widget == screen || widget->isAncestorOf(screen) || emptyBox) {
                continue;
            }
            if (shownRect(widget).intersects(band)) {
                const QString text = Person::shownText(widget);
                found << u"%1 %2%3"_s.arg(QString::fromLatin1(widget->metaObject()->className()),
                                          widget->objectName(),
                                          text.isEmpty() ? QString() : u" \""_s + text + u'"');
            }
        }
        return found;
    }

    static void settle() { advance(ViewController::kTransitionMs + 50); }

    static void tapTab(int index) {
        click(tabs()->tabButton(index));
        settle();
    }

    static bool anyIndicator() {
        for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
            if (hud->isVisible()) {
                return true;
            }
        }
        return false;
    }

    // Waits, as a person does before a press, until no busy indicator (nor toast) shows. What a busy
    // indicator stands for (a page loading) comes in real time, and the clock stands still meanwhile: a
    // case holds the sign-in, whose time-out the wait must not reach. A toast goes on the clock, after its
    // own time.
    static bool nothingBusy() {
        const auto spinner = [] {
            for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
                if (hud->isVisible() && hud->mode() == ProgressHUD::Mode::Indeterminate) {
                    return true;
                }
            }
            return false;
        };
        if (!waitUntil([&] { return !spinner(); }, 60000)) {
            return false;
        }
        if (anyIndicator()) {
            advance(CDQWProgressHUD::kToastMs + 50);
        }
        return !anyIndicator();
    }

    // Taps the bar's back item of the screen on top, as a person goes back.
    static void tapBack() {
        ASSERT_TRUE(nothingBusy()) << shownHudTexts().toStdString();
        ViewController* top = topScreen();
        NavigationController* nav = top ? top->navigationController() : nullptr;
        ASSERT_TRUE(nav);
        click(top->leftBarItem() ? top->leftBarItem() : static_cast<QWidget*>(nav->backButton()));
        settle();
    }

    // The link drops and the app signs in again by itself; the banner says "同步中..." until the server
    // answers the sign-in, which it holds until the test lets it go.
    void bannerOn() {
        MessageServer& server = platform().messageServer;
        HeldReplies& held = server.heldReplies();
        UserDefaulManager::setAutoLogin(true);
        held.hold(u"auth"_s, 1);
        for (MessageServerConnection* connection : server.connections()) {
            connection->close();
        }
        EXPECT_TRUE(waitUntil([&] { return held.count() == 1; }, 20000)) << "the sign-in reached the server";
        signInSentMs_ = environment().clock.monotonicMs();
        drain();
    }

    // The sign-in held since bannerOn is still awaited: no wait has moved the clock past its time-out.
    void expectTheSignInStillAwaited() const {
        EXPECT_LT(environment().clock.monotonicMs() - signInSentMs_,
                  qint64(QwShopProtocol::kAuthReplyTimeoutSeconds) * 1000)
            << "the clock passed the held sign-in's time-out";
    }

    static WebController* webPage() {
        auto* page = qobject_cast<WebController*>(Storyboard::instantiate(u"Main"_s, u"WebController"_s));
        if (page) {
            dynamic_cast<WebScreen*>(page)->setUrl(platform().services.baseUrl() + u"/demo/notice.html"_s);
        }
        return page;
    }

    // The test's customer's chat: his lines, written and stored, and his chat opened as the list opens it.
    class ChatScreens {
    public:
        explicit ChatScreens(CustomerSimulator& customer)
            : customer_(customer), key_(LogicManager::getAppPin(customer.pin(), customer.app())) {}

        // The customer writes; while the link is down the server keeps the lines for the next sign-in.
        void write(int count) {
            for (int i = 0; i < count; ++i, ++mid_) {
                customer_.write(mid_, u"text"_s, {{"content", u"消息%1"_s.arg(mid_)}, {"style", ""}});
            }
        }
        // The stored rows of his conversation, the agent's own included.
        size_t storedLines() const {
            const std::shared_ptr<store::Store> agent = agentStore();
            const std::optional<UserDB> user = agent->main().findFirst(&UserDB::pin, key_);
            return user ? agent->main()
                              .fetch<MessageDB>(store::key(&MessageDB::showOwner) ==
                                                store::Ref<UserDB>(user->id))
                              .size()
                        : size_t(0);
        }
        ChatViewController* open() const {
            const std::optional<UserDB> user = agentStore()->main().findFirst(&UserDB::pin, key_);
            auto* chat =
                dynamic_cast<ChatViewController*>(Storyboard::instantiate(u"Main"_s, u"chatController"_s));
            if (!user || !chat) {
                delete chat;
                return nullptr;
            }
            chat->setUserModel(*user);
            AppShell::shared()->currentNavPush(chat);
            advance(ViewController::kTransitionMs + 50);
            return chat;
        }
        // The cell of the chat's newest row while the list has it, else nullptr.
        static QWidget* newest(ChatViewController* chat) {
            TableView* list = chat->tableView();
            return list->cellForRowAtIndexPath({0, list->numberOfRowsInSection(0) - 1});
        }

    private:
        CustomerSimulator& customer_;
        const QString key_;
        // The server tells lines apart by their numbers, whoever wrote them.
        static inline qint64 mid_ = 7001;
    };

    qint64 signInSentMs_ = 0;
};

// A row per kind of screen, each reached two ways: made while the banner shows (a tab bar made then, a
// screen pushed then, the sign-in screen shown then) and made before it showed, then shown again (a tab
// chosen, a screen gone back to, the banner coming over the sign-in screen).
TEST_F(BannerRoomTest, AScreenMadeOrShownWhileTheBannerShowsHasNothingUnderIt) {
    enum class Way { MadeWhileItShows, ShownWhileItShows };
    LogicManager& logic = LogicManager::sharedLogicManager();
    HeldReplies& held = platform().messageServer.heldReplies();
    Person person(window());
    // The held sign-in is let go only once a case is over.
    UserDefaulManager::setAutoLogin(true);
    const auto loseTheNetwork = [&] {
        environment().reachability.status = Reachability::kNotReachable;
        // What the reachability monitor's answer leads to.
        logic.handNetNoti();
        drain();
    };
    const auto signOut = [&] {
        logic.logout();
        app().showLogin();
        advanceUntil(
            [] { return find<MVKLoginViewController>() && find<MVKLoginViewController>()->isAppeared(); });
    };
    // A tab's first screen: in a tab bar made while the banner shows, or chosen from another tab after it
    // came.
    const auto tabRoot = [&](int tab) {
        return [&, tab](Way way) -> ViewController* {
            if (way == Way::MadeWhileItShows) {
                bannerOn();
                app().showMain();
                drain();
            } else {
                tapTab(tab == MainTabController::kConversationsTab ? kSettingsTab
                                                                   : MainTabController::kConversationsTab);
                bannerOn();
            }
            tapTab(tab);
            return topScreen();
        };
    };
    // A screen opened over a tab while the banner shows, or opened before it came and gone back to from a
    // screen over it.
    const auto opened = [&](std::function<void()> open) {
        return [&, open](Way way) -> ViewController* {
            if (way == Way::MadeWhileItShows) {
                bannerOn();
                open();
            } else {
                open();
                auto* over = new QWBaseController();
                over->setTitle(u"上面的页面"_s);
                push(over);
                bannerOn();
                tapBack();
            }
            return topScreen();
        };
    };
    const auto pushed = [&](std::function<ViewController*()> make) {
        return opened([make] { push(make()); });
    };
    // The web page shows once its view is made and its page has loaded (its busy indicator gone).
    const auto loaded = [&](std::function<ViewController*(Way)> reach) {
        return [&, reach](Way way) -> ViewController* {
            auto* page = qobject_cast<WebController*>(reach(way));
            EXPECT_TRUE(page && waitUntil([&] { return page->webView != nullptr; }, 60000));
            EXPECT_TRUE(nothingBusy()) << shownHudTexts().toStdString();
            return page;
        };
    };
    const auto signInScreen = [&](Way way) -> ViewController* {
        if (way == Way::MadeWhileItShows) {
            loseTheNetwork();
            signOut();
        } else {
            signOut();
            loseTheNetwork();
        }
        return find<MVKLoginViewController>();
    };
    const int underBar = NavigationController::kBarHeight;
    const struct {
        const char* name;
        std::function<ViewController*(Way)> reach;
        std::function<bool(ViewController*)> isKind;
        int bannerTop; // where the banner lies: under the navigation bar, under the work centre's header
    } rows[] = {
        {"chat list", tabRoot(MainTabController::kConversationsTab),
         [](ViewController* s) { return qobject_cast<ChatListViewController*>(s) != nullptr; }, underBar},
        {"new colleagues", tabRoot(kContactsTab),
         [](ViewController* s) { return qobject_cast<NewMateListController*>(s) != nullptr; }, underBar},
        {"work centre", tabRoot(MainTabController::kWorkCenterTab),
         [](ViewController* s) { return qobject_cast<workCenterController*>(s) != nullptr; }, 100},
        {"notice centre", tabRoot(MainTabController::kNoticesTab),
         [](ViewController* s) { return qobject_cast<MsgCenterController*>(s) != nullptr; }, underBar},
        {"settings", tabRoot(kSettingsTab),
         [](ViewController* s) { return qobject_cast<SettingController*>(s) != nullptr; }, underBar},
        {"colleagues", pushed([] { return Storyboard::instantiate(u"Main"_s, u"MateListController"_s); }),
         [](ViewController* s) { return qobject_cast<MateListController*>(s) != nullptr; }, underBar},
        {"web page", loaded(pushed(webPage)),
         [](ViewController* s) { return qobject_cast<WebController*>(s) != nullptr; }, underBar},
        // A screen with nothing of its own for the banner: a list from its very top.
        {"message settings", opened([&] {
             tapTab(kSettingsTab);
             ASSERT_TRUE(person.tap(u"消息设置"_s));
             settle();
         }),
         [](ViewController* s) { return qobject_cast<MessageSettingController*>(s) != nullptr; }, underBar},
        {"sign-in screen", signInScreen,
         [](ViewController* s) { return qobject_cast<MVKLoginViewController*>(s) != nullptr; }, 0},
    };
    int shot = 0;
    for (const auto& row : rows) {
        for (const Way way : {Way::MadeWhileItShows, Way::ShownWhileItShows}) {
            SCOPED_TRACE(u"%1, %2"_s
                             .arg(QString::fromLatin1(row.name), way == Way::MadeWhileItShows
                                                                     ? u"made while it shows"_s
                                                                     : u"shown while it shows"_s)
                             .toStdString());
            if (!tabs()) {
                ASSERT_EQ(signIn(), QString());
            }
            ViewController* screen = row.reach(way);
            drain();
            if (held.count() > 0) {
                expectTheSignInStillAwaited();
            }
            ASSERT_TRUE(screen && row.isKind(screen) && screen->isVisible());
            QWidget* strip = banner();
            ASSERT_TRUE(strip && strip->isVisible());
            EXPECT_EQ(strip->height(), OfflineBanner::kHeight);
            EXPECT_EQ(strip->mapTo(window(), QPoint(0, 0)).y(), row.bannerTop);
            EXPECT_EQ(underTheBanner(screen).join(u"; "_s).toStdString(), "");
            // And nothing lies over the banner: its words show.
            EXPECT_TRUE(person.unreachable({OfflineBanner::tipText()}).isEmpty())
                << person.unreachable({OfflineBanner::tipText()}).join(u',').toStdString();
            EXPECT_FALSE(screenshot(u"banner-room-%1.png"_s.arg(++shot)).isEmpty());

            // Back to where the next case starts: signed in, no banner, the conversations tab at its root.
            held.releaseAll();
            environment().reachability.status = Reachability::kViaWiFi;
            if (tabs()) {
                EXPECT_TRUE(waitUntil([&] { return logic.isLogined(); }, 20000));
                if (NavigationController* nav = topScreen()->navigationController()) {
                    nav->popToRootViewControllerAnimated(false);
                }
                EXPECT_TRUE(nothingBusy()) << shownHudTexts().toStdString();
                tapTab(MainTabController::kConversationsTab);
            }
            drain();
        }
    }
}

// The other way: a screen already open when the banner comes, and when it goes again. It is laid out anew
// in the room it is given: nothing of it cut at the window's edge, no empty band under it, and a list at
// its newest row still there, with the customer's lines that came meanwhile. A chat's input bar stays
// where the agent's tap on the list or his send put it, whether that was before the banner came or while
// it showed.
TEST_F(BannerRoomTest, AScreenAlreadyOpenFollowsTheBannerComingAndGoing) {
    LogicManager& logic = LogicManager::sharedLogicManager();
    HeldReplies& held = platform().messageServer.heldReplies();
    Person person(window());
    UserDefaults::standardUserDefaults().setBool(u"teachChat"_s, true);
    ChatScreens chats(customer);
    // Enough lines for the chat to scroll.
    chats.write(20);
    ASSERT_TRUE(waitUntil([&] { return chats.storedLines() == 20; }));
    drain();

    const auto chatOf = [](ViewController* screen) { return qobject_cast<ChatViewController*>(screen); };
    const auto tapTheList = [&](ViewController* screen) {
        // Beside the rows at the list's top, where no bubble, head or link takes the tap.
        QWidget* list = chatOf(screen)->tableView()->viewport();
        person.tapAt(list->mapTo(window(), QPoint(list->width() / 2, 4)));
        drain();
    };
    const auto send = [&](ViewController* screen) {
        typeText(chatOf(screen)->textInput(), u"稍等"_s);
        Person::keyInto(chatOf(screen)->textInput(), Qt::Key_Return);
        advance(ViewController::kTransitionMs);
    };
    const auto conversations = [](ViewController* screen) {
        return qobject_cast<ChatListViewController*>(screen)->tableView;
    };
    const auto chat = [&] { return chats.open(); };
    const auto chatBar = [&](ViewController* screen) -> QWidget* {
        return chatOf(screen)->inputBar()->toolbar;
    };
    const auto chatNewest = [&](ViewController* screen) { return ChatScreens::newest(chatOf(screen)); };
    const struct {
        const char* name;
        std::function<ViewController*()> open;
        // What the agent does in it, before the banner comes or while it shows; nothing for none.
        std::function<void(ViewController*)> act;
        bool actWhileItShows;
        // What lies at the screen's bottom, to be shown whole and to end where the screen ends.
        std::function<QWidget*(ViewController*)> bottom;
        // The newest row, to be shown whole; none for a screen without rows.
        std::function<QWidget*(ViewController*)> newest;
        bool aboveTheTabs;
    } rows[] = {
        {"chat tapped before the banner came", chat, tapTheList, false, chatBar, chatNewest, false},
        {"chat tapped while the banner shows", chat, tapTheList, true, chatBar, chatNewest, false},
        {"chat after a send before the banner came", chat, send, false, chatBar, chatNewest, false},
        {"chat after a send while the banner shows", chat, send, true, chatBar, chatNewest, false},
        {"conversation list", [] { return topScreen(); }, nullptr, false, conversations,
         [&](ViewController* screen) -> QWidget* {
             return conversations(screen)->cellForRowAtIndexPath({0, 0});
         },
         true},
        {"web page",
         [&]() -> ViewController* {
             push(webPage());
             auto* page = qobject_cast<WebController*>(topScreen());
             EXPECT_TRUE(page && waitUntil([&] { return page->webView != nullptr; }, 60000));
             EXPECT_TRUE(nothingBusy()) << shownHudTexts().toStdString();
             return page;
         },
         nullptr, false,
         [](ViewController* screen) -> QWidget* {
             auto* page = qobject_cast<WebController*>(screen);
             return page->webView ? page->webView->widget() : nullptr;
         },
         nullptr, false},
    };
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ViewController* screen = row.open();
        ASSERT_TRUE(screen && screen->isVisible());
        const QPointer<ViewController> kept(screen);
        if (row.act && !row.actWhileItShows) {
            row.act(screen);
        }
        size_t linesThen = 0;
        for (const bool shows : {true, false}) {
            SCOPED_TRACE(shows ? "the banner came" : "the banner went");
            if (shows) {
                bannerOn();
                if (row.act && row.actWhileItShows) {
                    row.act(screen);
                }
                // Kept by the server while the link is down, and brought by the next sign-in.
                linesThen = chats.storedLines() + 3;
                chats.write(3);
            } else {
                held.releaseAll();
                ASSERT_TRUE(waitUntil([&] { return logic.isLogined(); }, 20000));
                ASSERT_TRUE(waitUntil([&] { return chats.storedLines() == linesThen; }));
                ASSERT_TRUE(waitUntil([&] { return !banner()->isVisible(); }));
            }
            drain();
            ASSERT_TRUE(kept && topScreen() == screen);
            ASSERT_EQ(banner()->isVisible(), shows);
            const QRect room = shownRect(screen);
            EXPECT_EQ(room.top(), NavigationController::kBarHeight + (shows ? OfflineBanner::kHeight : 0));
            EXPECT_EQ(room.bottom() + 1,
                      window()->height() - (row.aboveTheTabs ? TabBarController::kBarHeight : 0));
            QWidget* bottom = row.bottom(screen);
            ASSERT_TRUE(bottom);
            const QRect whole(bottom->mapTo(window(), QPoint(0, 0)), bottom->size());
            EXPECT_EQ(shownRect(bottom), whole) << "cut by the window's edge";
            EXPECT_EQ(whole.bottom(), room.bottom()) << "an empty band under it";
            if (row.newest) {
                QWidget* newest = row.newest(screen);
                ASSERT_TRUE(newest) << "the newest row is out of view";
                EXPECT_EQ(shownRect(newest), QRect(newest->mapTo(window(), QPoint(0, 0)), newest->size()))
                    << "the newest row is cut";
            }
            EXPECT_FALSE(screenshot(u"banner-open-%1.png"_s.arg(++shot)).isEmpty());
        }
        if (NavigationController* nav = screen->navigationController()) {
            nav->popToRootViewControllerAnimated(false);
        }
        EXPECT_TRUE(nothingBusy()) << shownHudTexts().toStdString();
        drain();
    }
}

// While the banner shows, a chat at its newest row follows the customer's lines as they come: each shows
// whole at the list's end, none below the view. The banner here says the network is gone while the link
// still brings the lines.
TEST_F(BannerRoomTest, AChatAtItsNewestRowFollowsTheLinesThatComeWhileTheBannerShows) {
    LogicManager& logic = LogicManager::sharedLogicManager();
    UserDefaults::standardUserDefaults().setBool(u"teachChat"_s, true);
    ChatScreens chats(customer);
    chats.write(20);
    ASSERT_TRUE(waitUntil([&] { return chats.storedLines() == 20; }));
    drain();
    ChatViewController* chat = chats.open();
    ASSERT_TRUE(chat);
    environment().reachability.status = Reachability::kNotReachable;
    logic.handNetNoti();
    drain();
    ASSERT_TRUE(banner()->isVisible());
    EXPECT_EQ(OfflineBanner::tipText()->text(), u"检测到网络断开..."_s);
    for (int line = 0; line < 3; ++line) {
        const size_t before = chats.storedLines();
        chats.write(1);
        ASSERT_TRUE(waitUntil([&] { return chats.storedLines() == before + 1; }));
        drain();
        QWidget* newest = ChatScreens::newest(chat);
        ASSERT_TRUE(newest) << "line " << line << " came below the view";
        EXPECT_EQ(shownRect(newest), QRect(newest->mapTo(window(), QPoint(0, 0)), newest->size()))
            << "line " << line << " is cut";
    }
    EXPECT_FALSE(screenshot(u"banner-open-lines.png"_s).isEmpty());
    environment().reachability.status = Reachability::kViaWiFi;
    logic.handNetNoti();
    // The sign-in starts once the reconnect's delay is due on the app's clock; the sign-in itself runs in
    // real time (its requests and its link), so it is waited for, not hurried by moving the clock on.
    advance(kReconnectDelayMs);
    EXPECT_TRUE(waitUntil([&] { return logic.isLogined(); }, 20000));
    chat->navigationController()->popToRootViewControllerAnimated(false);
    drain();
}

} // namespace
