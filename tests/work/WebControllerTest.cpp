// The in-app web page with its real engine, offscreen, against the local
// platform's web pages. Offscreen grabs of web content are blank, so these
// tests follow navigation and titles.
#include "MessageServer.h"
#include "ScreenFixture.h"
#include "WorkTestSupport.h"

#include "DBModel/PluginDB.h"
#include "Facade/ChatLogic.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "app/MainTabController.h"
#include "cell/pluginFuncCell.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebView.h"
#include "viewController/web/WebController.h"
#include "viewController/workcenter/workCenterController.h"

#include <QLabel>
#include <QMutex>
#include <QToolButton>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Action = WebCommandFilter::Action;

// How long a test waits, at most, for what the engine does in real time: a page that loads, a command it
// sends. Generous, for a machine shared with other work.
constexpr int kPageMs = 60000;

// Lines logged while it lives (from any thread).
class LogCapture {
public:
    LogCapture() {
        Log::setSink([this](const QString& line) {
            QMutexLocker lock(&mutex_);
            lines_ << line;
        });
    }
    ~LogCapture() { Log::setSink(nullptr); }
    qsizetype count(const QString& text) {
        QMutexLocker lock(&mutex_);
        return lines_.filter(text).size();
    }

private:
    QMutex mutex_;
    QStringList lines_;
};

class WebControllerTest : public testsupport::ScreenFixture {
protected:
    static void SetUpTestSuite() {
        // The platform first: it places the settings in the test's own folder.
        worktest::prepareWorkCentre(platform().services);
    }

    void TearDown() override {
        advance(2500); // lets the toasts go
        if (NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr) {
            nav->popToRootViewControllerAnimated(false);
        }
        if (tabs()) {
            // Whatever the page left up goes before the agent taps on.
            EXPECT_TRUE(advanceUntil([] { return shownHudTexts().isEmpty(); }, 5000))
                << shownHudTexts().toStdString();
            click(tabs()->tabButton(MainTabController::kConversationsTab));
        }
        ScreenFixture::TearDown();
    }

    // Waits until the navigation has finished its push or pop.
    static bool settled() {
        return advanceUntil([] {
            NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr;
            return !nav || !nav->isTransitioning();
        });
    }

    static QString base() { return platform().services.baseUrl(); }

    static QString pageUrl(const QString& title, const QString& next = QString()) {
        QUrlQuery query;
        query.addQueryItem(u"title"_s, title);
        if (!next.isEmpty()) {
            query.addQueryItem(u"next"_s, QString::fromLatin1(QUrl::toPercentEncoding(next)));
        }
        return base() + u"/web/page?"_s + query.toString(QUrl::FullyEncoded);
    }

    // A page that goes on to the address once it has loaded.
    static QString goUrl(const QString& title, const QString& to) {
        return base() + u"/web/go?title="_s + QString::fromLatin1(QUrl::toPercentEncoding(title)) +
               u"&to="_s + QString::fromLatin1(QUrl::toPercentEncoding(to));
    }

    // Opens the page over the conversations tab, as a caller does.
    WebController* open(const QString& url) {
        ViewController* made = Storyboard::instantiate(u"Main"_s, u"WebController"_s);
        auto* screen = qobject_cast<WebController*>(made);
        EXPECT_TRUE(screen);
        if (!screen) {
            delete made;
            return nullptr;
        }
        dynamic_cast<WebScreen*>(screen)->setUrl(url);
        screen->setTitle(u"调用者的标题"_s);
        topScreen()->navigationController()->pushViewController(screen, true);
        advanceUntil([&] { return topScreen() == screen && screen->isVisible(); });
        // The page's view comes just after the screen shows.
        EXPECT_TRUE(waitUntil([&] { return screen->webView != nullptr; }, kPageMs));
        settled();
        return screen;
    }

    static bool shows(WebController* screen) { return topScreen() == screen; }
};

TEST_F(WebControllerTest, TheTitleIsTheDocumentsAndBackStepsThroughTheHistoryBeforeLeaving) {
    WebController* screen = open(pageUrl(u"第一页"_s, pageUrl(u"第二页"_s)));
    ASSERT_TRUE(screen);
    // The caller's title is replaced: empty while the page loads and while its title is read from the
    // loaded document (the busy indicator may have gone by then), then the document's (a quick page may
    // be there already).
    const QString first = screen->title();
    EXPECT_TRUE(first.isEmpty() || first == u"第一页"_s) << first.toStdString();
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"第一页"_s; }, kPageMs));
    // A page that moves on before it has loaded replaces itself in the history: wait for the load.
    ASSERT_TRUE(waitUntil([&] { return !shownHudTexts().contains(u"加载中"_s); }, kPageMs));

    screen->webView->loadRequest(QUrl(pageUrl(u"第二页"_s)));
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"第二页"_s; }, kPageMs));
    ASSERT_TRUE(waitUntil([&] { return screen->webView->canGoBack(); }, kPageMs));

    auto* back = qobject_cast<QToolButton*>(screen->leftBarItem());
    ASSERT_TRUE(back);
    click(back);
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"第一页"_s; }, kPageMs));
    EXPECT_TRUE(shows(screen));

    click(back);
    EXPECT_TRUE(advanceUntil([&] { return !shows(screen); }));
    settled();
}

// The bar shows the document's own title and nothing in its place: not the address, which the engine
// names a page by until the page's title is known (for good when it has none).
TEST_F(WebControllerTest, TheBarNeverShowsThePagesAddressAsItsTitle) {
    const struct {
        const char* name;
        QString title;
    } rows[] = {
        {"a page with a title", u"第一页"_s},
        {"a page whose title is empty", QString()},
    };
    const QString host = QUrl(base()).authority();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* screen = qobject_cast<WebController*>(Storyboard::instantiate(u"Main"_s, u"WebController"_s));
        ASSERT_TRUE(screen);
        // Held by the recording too: the screen may outlive this step.
        const auto shown = std::make_shared<QStringList>();
        QObject::connect(screen, &ViewController::navigationItemChanged, screen,
                         [shown, screen] { *shown << screen->title(); });
        dynamic_cast<WebScreen*>(screen)->setUrl(pageUrl(row.title));
        topScreen()->navigationController()->pushViewController(screen, true);
        settled();
        ASSERT_TRUE(waitUntil([&] { return screen->webView && !screen->webView->isLoading(); }, kPageMs));
        ASSERT_TRUE(waitUntil([&] { return !shownHudTexts().contains(u"加载中"_s); }, kPageMs));
        // What the engine reports after the load has its time to arrive.
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(screen->title(), row.title);
        EXPECT_EQ(shown->filter(host).join(u'|').toStdString(), "") << shown->join(u'|').toStdString();
        screen->navigationController()->popViewControllerAnimated(false);
        settled();
    }
}

TEST_F(WebControllerTest, TheCloseCommandWithDelayTwoClosesAfterTwoSeconds) {
    ViewController* root = topScreen();
    // Opened first, then sent to the page that asks to close: opening moves the clock on, which must
    // not count into the delay.
    WebController* screen = open(pageUrl(u"第一页"_s));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"第一页"_s; }, kPageMs));
    screen->webView->loadRequest(QUrl(goUrl(u"提交页"_s, base() + u"/web/close?delay=2"_s)));
    ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(u"提交成功"_s); }, kPageMs));
    // The command's own load was cancelled: the page that sent it stays.
    EXPECT_TRUE(waitUntil([&] { return screen->title() == u"提交页"_s; }, kPageMs));
    advance(1900);
    EXPECT_TRUE(shows(screen));
    EXPECT_TRUE(advanceUntil([&] { return topScreen() == root; }, 1000));
    settled();
}

TEST_F(WebControllerTest, LeftBeforeTheCloseDelayTheLateCloseDoesNothing) {
    // Opened first, as above: opening moves the clock on.
    WebController* screen = open(pageUrl(u"第一页"_s));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"第一页"_s; }, kPageMs));
    screen->webView->loadRequest(QUrl(goUrl(u"提交页"_s, base() + u"/web/close?delay=3"_s)));
    ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(u"提交成功"_s); }, kPageMs));
    auto* close = qobject_cast<QToolButton*>(screen->rightBarItem());
    ASSERT_TRUE(close);
    // The toast lies over the screen until it goes; then the agent leaves, before the page's close.
    ASSERT_TRUE(advanceUntil([] { return shownHudTexts().isEmpty(); }, 2500));
    click(close);
    ASSERT_TRUE(advanceUntil([&] { return !shows(screen); }));
    settled();
    // Another screen pushed in the meantime is not popped by the late close.
    auto* other = new QWBaseController();
    topScreen()->navigationController()->pushViewController(other, false);
    advance(3500);
    EXPECT_EQ(topScreen(), other);
    topScreen()->navigationController()->popViewControllerAnimated(false);
}

// The agent's link went down while he did not sign in automatically; he chose to, and a page that opens
// asks to sign in again while its screen still slides in: the page is left once the slide has ended, and
// the app signs in again.
TEST_F(WebControllerTest, TheReloginCommandLeavesThePageAndSignsInAgain) {
    LogCapture log;
    ViewController* root = topScreen();
    LogicManager& logic = LogicManager::sharedLogicManager();
    UserDefaulManager::setAutoLogin(false);
    for (MessageServerConnection* connection : platform().messageServer.connections()) {
        connection->close();
    }
    ASSERT_TRUE(waitUntil([&] { return !logic.isLogined(); }, kPageMs));
    drain();
    UserDefaulManager::setAutoLogin(true);
    const qsizetype signInsBefore = platform().messageServer.received(u"auth"_s).size();

    auto* screen = qobject_cast<WebController*>(Storyboard::instantiate(u"Main"_s, u"WebController"_s));
    ASSERT_TRUE(screen);
    dynamic_cast<WebScreen*>(screen)->setUrl(goUrl(u"会话过期"_s, base() + u"/web/relogin"_s));
    root->navigationController()->pushViewController(screen, true);
    // The clock stands still, so the slide has not ended when the page asks.
    ASSERT_TRUE(waitUntil([&] { return log.count(u"web page asks to sign in again"_s) > 0; }, kPageMs));
    drain();
    ASSERT_TRUE(root->navigationController()->isTransitioning());
    EXPECT_TRUE(advanceUntil([&] { return topScreen() == root; }, 2000));
    settled();
    EXPECT_TRUE(waitUntil(
        [&] {
            return platform().messageServer.received(u"auth"_s).size() > signInsBefore && logic.isLogined();
        },
        kPageMs));
    EXPECT_TRUE(tabs());
    UserDefaulManager::setAutoLogin(false);
}

TEST_F(WebControllerTest, AWorkCentreWebPluginOpensItsPageThroughTheJumpAddress) {
    bool done = false;
    ChatLogic::shared()->getPlugin(true, [&] { done = true; });
    ASSERT_TRUE(waitUntil(
        [&] { return done && agentStore()->main().findFirst(&PluginDB::pluginId, qint64(22)).has_value(); }));
    // A toast of the last page lies over the window until it goes.
    ASSERT_TRUE(advanceUntil([] { return shownHudTexts().isEmpty(); }, 5000));
    click(tabs()->tabButton(MainTabController::kWorkCenterTab));
    auto* centre = qobject_cast<workCenterController*>(topScreen());
    ASSERT_TRUE(centre);
    pnFuncCollectCell* tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (pnFuncCollectCell* t : centre->funcCell->tiles()) {
            if (t->labelName->text() == u"网页插件"_s) {
                tile = t;
            }
        }
        return tile != nullptr;
    }));
    platform().web.clearJumps();
    click(tile);
    WebController* page = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
        page = qobject_cast<WebController*>(topScreen());
        return page && page->isVisible();
    }));
    settled();
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    // The plugin's page answers with its query as its title.
    ASSERT_TRUE(waitUntil([&] { return page->title().startsWith(u"from=wc"_s); }, kPageMs));
    ASSERT_EQ(platform().web.jumps().size(), 1);
    const QUrlQuery jump = platform().web.jumps().first();
    EXPECT_EQ(jump.queryItemValue(u"pin"_s), testsupport::WholePlatform::kDemoPin);
    EXPECT_FALSE(jump.queryItemValue(u"aid"_s).isEmpty());
    EXPECT_EQ(jump.queryItemValue(u"url"_s, QUrl::FullyDecoded), base() + u"/web/plugin?from=wc&x=a b"_s);
    EXPECT_EQ(QUrlQuery(page->title()).queryItemValue(u"x"_s, QUrl::FullyDecoded), u"a b"_s);
}

// While the app signs in again by itself, the banner says "同步中..." under the bar and the page starts below
// it: the banner covers no part of the page (the shop notice's heading is at its top). Once signed in, the
// banner goes and the page is back under the bar.
TEST_F(WebControllerTest, ThePageMakesRoomForTheSyncBanner) {
    WebController* screen = open(base() + u"/demo/notice.html"_s);
    ASSERT_TRUE(screen && screen->webView);
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"店铺公告"_s; }, kPageMs));
    QWidget* page = screen->webView->widget();
    const auto inWindow = [](QWidget* w) { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); };
    const QRect resting = inWindow(page);
    LogicManager& logic = LogicManager::sharedLogicManager();
    // The app signs in again by itself once the link drops.
    UserDefaulManager::setAutoLogin(true);
    HeldReplies& held = platform().messageServer.heldReplies();
    // A step that fails leaves no sign-in held for the tests after it.
    struct LetGo {
        HeldReplies& held;
        ~LetGo() {
            held.stopHolding();
            held.releaseAll();
        }
    } letGo{held};
    held.hold(u"auth"_s, 1);
    for (MessageServerConnection* connection : platform().messageServer.connections()) {
        connection->close();
    }
    ASSERT_TRUE(waitUntil([&] { return held.count() == 1; }, kPageMs)) << "the sign-in reached the server";
    drain();

    Person person(window());
    QWidget* banner = person.see(u"同步中..."_s);
    ASSERT_TRUE(banner);
    EXPECT_FALSE(inWindow(banner->parentWidget()).intersects(inWindow(page)))
        << "the banner covers the top of the page";
    EXPECT_EQ(inWindow(page).top(), resting.top() + 20);
    EXPECT_EQ(inWindow(page).bottom(), resting.bottom());
    EXPECT_FALSE(screenshot(u"web-page-syncing.png"_s).isEmpty());

    held.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return logic.isLogined(); }, kPageMs));
    drain();
    EXPECT_FALSE(person.see(u"同步中..."_s));
    EXPECT_EQ(inWindow(page), resting);
}

TEST_F(WebControllerTest, AFileAddressIsRefused) {
    WebController* screen = open(u"file:///etc/hostname"_s);
    ASSERT_TRUE(screen);
    // Refused at once: no page, no title, no busy indicator left up.
    EXPECT_TRUE(waitUntil([&] { return !shownHudTexts().contains(u"加载中"_s); }, kPageMs));
    screen->webView->loadRequest(QUrl(pageUrl(u"之后"_s)));
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"之后"_s; }, kPageMs));
    EXPECT_FALSE(screen->webView->canGoBack());
    EXPECT_NE(screen->webView->url().scheme(), u"file"_s);
}

TEST_F(WebControllerTest, CommandsAreTakenOnlyFromPagesOfThePlatformsOwnHosts) {
    LogCapture log;
    UserDefaulManager::setAutoLogin(true);
    // "localhost" reaches the same local pages, but no endpoint and no plugin names that host.
    QString foreign = base();
    foreign.replace(u"127.0.0.1"_s, u"localhost"_s);
    ASSERT_NE(foreign, base());
    const auto fromForeignPage = [&](const QString& command) {
        return foreign + u"/web/go?title=%E5%A4%96%E7%AB%99&to="_s +
               QString::fromLatin1(QUrl::toPercentEncoding(base() + command));
    };
    const QString commands[] = {u"/web/close?delay=0"_s, u"/web/relogin"_s};
    for (const QString& command : commands) {
        const qsizetype refusedBefore = log.count(u"web command refused from localhost"_s);
        const QStringList loadedBefore = platform().web.commandRequests();
        WebController* screen = open(fromForeignPage(command));
        ASSERT_TRUE(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->title() == u"外站"_s; }, kPageMs))
            << command.toStdString();
        ASSERT_TRUE(waitUntil(
            [&] { return log.count(u"web command refused from localhost"_s) > refusedBefore; }, kPageMs))
            << command.toStdString();
        advance(1500);
        EXPECT_TRUE(shows(screen)) << command.toStdString();
        EXPECT_FALSE(shownHudTexts().contains(u"提交成功"_s));
        // Refused, the command is not loaded either.
        EXPECT_EQ(platform().web.commandRequests(), loadedBefore) << command.toStdString();
        screen->navigationController()->popViewControllerAnimated(false);
        settled();
    }
    UserDefaulManager::setAutoLogin(false);

    // A stored plugin on that host makes it one of the platform's: the same page may now close the screen.
    PluginDB plugin;
    plugin.pluginId = 9901;
    plugin.name = u"外站插件"_s;
    plugin.request_url = foreign + u"/web/plugin"_s;
    plugin.position_id = 1;
    plugin.load = false;
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) { w.insert(plugin); }));
    ViewController* root = topScreen();
    WebController* screen = open(fromForeignPage(u"/web/close?delay=0"_s));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(waitUntil([&] { return shownHudTexts().contains(u"提交成功"_s); }, kPageMs));
    EXPECT_TRUE(advanceUntil([&] { return topScreen() == root; }, 2000));
    settled();
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) { w.remove(plugin); }));
}

// A platform page that shows a third party's page in a frame: the frame sends no
// command, whether it sends the whole page or only itself to a command address.
TEST_F(WebControllerTest, AThirdPartysFrameInsideAPlatformPageSendsNoCommand) {
    LogCapture log;
    UserDefaulManager::setAutoLogin(true);
    QString foreign = base();
    foreign.replace(u"127.0.0.1"_s, u"localhost"_s);
    const auto encoded = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    const struct {
        QString command;
        bool wholePage;
    } cases[] = {
        {u"/web/close?delay=0"_s, true},
        {u"/web/relogin"_s, true},
        {u"/web/close?delay=0"_s, false},
        {u"/web/relogin"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString() + (c.wholePage ? " for the whole page" : " for the frame"));
        const QString frame = foreign + u"/web/go?title=ad&to="_s + encoded(base() + c.command) +
                              (c.wholePage ? u"&top=1"_s : QString());
        const qsizetype refusedBefore = log.count(u"web command refused from localhost"_s);
        const QStringList loadedBefore = platform().web.commandRequests();
        WebController* screen =
            open(base() + u"/web/frame?title=%E5%B9%B3%E5%8F%B0%E9%A1%B5&src="_s + encoded(frame));
        ASSERT_TRUE(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->title() == u"平台页"_s; }, kPageMs));
        ASSERT_TRUE(waitUntil(
            [&] { return log.count(u"web command refused from localhost"_s) > refusedBefore; }, kPageMs));
        advance(1500);
        EXPECT_TRUE(shows(screen));
        EXPECT_FALSE(shownHudTexts().contains(u"提交成功"_s));
        EXPECT_EQ(screen->title(), u"平台页"_s);
        EXPECT_EQ(platform().web.commandRequests(), loadedBefore);
        screen->navigationController()->popViewControllerAnimated(false);
        settled();
    }
    UserDefaulManager::setAutoLogin(false);
}

// A platform page that goes on to a third party's address (another host) which redirects to a command
// address: the command comes from the third party, whoever asked for the page that redirected. It is
// refused before its request is made, and the platform page stays.
TEST_F(WebControllerTest, AThirdPartysRedirectToACommandAddressIsRefusedAndNotLoaded) {
    LogCapture log;
    UserDefaulManager::setAutoLogin(true);
    const QString thirdParty = platform().web.thirdPartyBaseUrl();
    ASSERT_FALSE(thirdParty.isEmpty()) << "the third party's site cannot listen";
    const QString thirdPartyHost = QUrl(thirdParty).host();
    const QString commands[] = {u"/web/close?delay=0"_s, u"/web/relogin"_s};
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        const QString redirect =
            thirdParty + u"/redirect?to="_s + QString::fromLatin1(QUrl::toPercentEncoding(base() + command));
        const qsizetype refusedBefore = log.count(u"web command refused from "_s + thirdPartyHost);
        const qsizetype redirectsBefore = platform().web.thirdPartyRequests().size();
        const QStringList loadedBefore = platform().web.commandRequests();
        WebController* screen = open(goUrl(u"平台页"_s, redirect));
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil(
            [&] { return log.count(u"web command refused from "_s + thirdPartyHost) > refusedBefore; },
            kPageMs));
        advance(1500);
        EXPECT_TRUE(shows(screen));
        EXPECT_FALSE(shownHudTexts().contains(u"提交成功"_s));
        EXPECT_EQ(screen->title(), u"平台页"_s);
        EXPECT_EQ(screen->webView->url().path(), u"/web/go"_s);
        // The third party did redirect; the command's own request never reached the platform.
        EXPECT_EQ(platform().web.thirdPartyRequests().size(), redirectsBefore + 1);
        EXPECT_EQ(platform().web.commandRequests(), loadedBefore);
        screen->navigationController()->popViewControllerAnimated(false);
        settled();
    }
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    UserDefaulManager::setAutoLogin(false);
}

// The platform's own page that redirects to a command address still commands the page.
TEST_F(WebControllerTest, APlatformRedirectToTheCloseCommandStillCloses) {
    ViewController* root = topScreen();
    WebController* screen = open(pageUrl(u"第一页"_s));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->title() == u"第一页"_s; }, kPageMs));
    const QStringList loadedBefore = platform().web.commandRequests();
    // The jump address is the platform's own redirect.
    screen->webView->loadRequest(QUrl(goUrl(
        u"提交页"_s, base() + u"/auth/jump?url="_s +
                         QString::fromLatin1(QUrl::toPercentEncoding(base() + u"/web/close?delay=0"_s)))));
    ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(u"提交成功"_s); }, kPageMs));
    EXPECT_TRUE(advanceUntil([&] { return topScreen() == root; }, 2000));
    settled();
    EXPECT_EQ(platform().web.commandRequests(), loadedBefore);
}

// A page that asks to close while its screen is still sliding in closes once the slide has ended.
TEST_F(WebControllerTest, APageThatClosesAsItOpensClosesOnceItsScreenHasSlidIn) {
    ViewController* root = topScreen();
    auto* screen = qobject_cast<WebController*>(Storyboard::instantiate(u"Main"_s, u"WebController"_s));
    ASSERT_TRUE(screen);
    dynamic_cast<WebScreen*>(screen)->setUrl(goUrl(u"关闭"_s, base() + u"/web/close?delay=0"_s));
    root->navigationController()->pushViewController(screen, true);
    // The clock stands still, so the slide has not ended when the page asks.
    ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(u"提交成功"_s); }, kPageMs));
    ASSERT_TRUE(root->navigationController()->isTransitioning());
    EXPECT_TRUE(advanceUntil([&] { return topScreen() == root; }, 2000));
    settled();
}

// A command is taken only when nothing outside the platform took part in bringing it about: not the page
// or frame that asked (a third party's, on another host or at another port of the platform's own host),
// not an address on the way (the platform's jump redirects to any address), not a history entry or a
// reload that a third party's page left. Refused, it is logged with the third party's host and port and
// never requested; the page stays. A command address is known however it is spelt. The platform's own
// pages and redirects still command the page.
TEST_F(WebControllerTest, ACommandIsTakenOnlyWhenNothingOutsideThePlatformBroughtItAbout) {
    LogCapture log;
    // A relogin taken would leave the page: the refused ones must not.
    UserDefaulManager::setAutoLogin(true);
    const QString third = platform().web.thirdPartyBaseUrl();
    ASSERT_FALSE(third.isEmpty()) << "the third party's site cannot listen";
    const QString near = platform().web.thirdPartyOnPlatformHostBaseUrl();
    ASSERT_FALSE(near.isEmpty()) << "the third party's site cannot listen on the platform's host";
    ASSERT_EQ(QUrl(near).host(), QUrl(base()).host());
    const auto refusedLine = [](const QString& from) {
        return u"web command refused from "_s + QUrl(from).host() + u':' + QString::number(QUrl(from).port());
    };
    const auto encoded = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    const auto jump = [&](const QString& to) { return base() + u"/auth/jump?url="_s + encoded(to); };
    const QString close = base() + u"/web/close?delay=0"_s;
    const QString relogin = base() + u"/web/relogin"_s;
    // The command addresses with user information before the platform's host.
    QString closeWithUser = close;
    closeWithUser.replace(u"://"_s, u"://user@"_s);
    QString reloginWithUser = relogin;
    reloginWithUser.replace(u"://"_s, u"://user:pw@"_s);
    const struct {
        const char* what;
        QString address; // opened as a caller opens the page
        bool taken;
        QString refusedFrom = {}; // the party a refusal names; the third party's site when not told
    } cases[] = {
        {"a third party's page sends itself by script to a platform redirect to close",
         third + u"/go?title=ad&to="_s + encoded(jump(close)), false},
        {"a third party's page sends itself by <meta refresh> to a platform redirect to close",
         third + u"/go?meta=1&title=ad&to="_s + encoded(jump(close)), false},
        {"a third party's page sends itself by script to a platform redirect to relogin",
         third + u"/go?title=ad&to="_s + encoded(jump(relogin)), false},
        {"a third party's frame in a platform page sends the top window to a platform redirect to close",
         base() + u"/web/frame?title=p&src="_s +
             encoded(third + u"/go?top=1&title=ad&to="_s + encoded(jump(close))),
         false},
        {"a third party's frame in a platform page redirects itself to close",
         base() + u"/web/frame?title=p&src="_s + encoded(third + u"/redirect?to="_s + encoded(close)), false},
        {"a platform page goes to a third party's address that redirects to a platform redirect to close",
         goUrl(u"p"_s, third + u"/redirect?to="_s + encoded(jump(close))), false},
        {"a platform page goes to a third party's address that redirects to a platform redirect to relogin",
         goUrl(u"p"_s, third + u"/redirect?to="_s + encoded(jump(relogin))), false},
        {"the app's load redirects to a third party's address that redirects to a platform redirect to close",
         jump(third + u"/redirect?to="_s + encoded(jump(close))), false},
        {"a third party's page steps back to its own address, which now redirects to close",
         goUrl(u"p"_s, third + u"/once?title=ad&then=back&to="_s + encoded(close)), false},
        {"a third party's page reloads its own address, which now redirects to close",
         goUrl(u"p"_s, third + u"/once?title=ad&then=reload&to="_s + encoded(close)), false},
        {"a third party's page reloads its own address, which now redirects to relogin",
         goUrl(u"p"_s, third + u"/once?title=ad&then=reload&to="_s + encoded(relogin)), false},
        {"a page at another port of the platform's host sends itself by script to close",
         near + u"/go?title=ad&to="_s + encoded(close), false, near},
        {"a page at another port of the platform's host sends itself by <meta refresh> to relogin",
         near + u"/go?meta=1&title=ad&to="_s + encoded(relogin), false, near},
        {"a frame at another port of the platform's host in a platform page sends the top window to close",
         base() + u"/web/frame?title=p&src="_s + encoded(near + u"/go?top=1&title=ad&to="_s + encoded(close)),
         false, near},
        {"a platform page goes to an address at another port of the platform's host that redirects to close",
         goUrl(u"p"_s, near + u"/redirect?to="_s + encoded(close)), false, near},
        {"a third party's page sends itself by script to close spelt with user information",
         third + u"/go?title=ad&to="_s + encoded(closeWithUser), false},
        {"a third party's page sends itself by script to relogin spelt with user information",
         third + u"/go?title=ad&to="_s + encoded(reloginWithUser), false},
        {"a third party's page sends itself by script to an address that begins with close",
         third + u"/go?title=ad&to="_s + encoded(base() + u"/web/close/done"_s), false},
        {"a third party's page sends itself by script to relogin with a query",
         third + u"/go?title=ad&to="_s + encoded(relogin + u"?x=1"_s), false},
        {"a platform page's script to close", goUrl(u"p"_s, close), true},
        {"a platform page's <meta refresh> to close",
         base() + u"/web/go?meta=1&title=p&to="_s + encoded(close), true},
        {"the app's load of a platform redirect to close", jump(close), true},
        {"a platform page's script to a platform redirect to close", goUrl(u"p"_s, jump(close)), true},
        {"a platform page's script to close spelt with user information", goUrl(u"p"_s, closeWithUser), true},
        {"a platform page's script to an address that begins with close",
         goUrl(u"p"_s, base() + u"/web/close/done"_s), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewController* root = topScreen();
        const QString refused = refusedLine(c.refusedFrom.isEmpty() ? third : c.refusedFrom);
        const qsizetype refusedBefore = log.count(refused);
        const QStringList requestedBefore = platform().web.commandRequests();
        WebController* screen = open(c.address);
        ASSERT_TRUE(screen);
        if (c.taken) {
            EXPECT_TRUE(waitUntil([&] { return shownHudTexts().contains(u"提交成功"_s); }, kPageMs));
            EXPECT_TRUE(advanceUntil([&] { return topScreen() == root; }, 3000));
        } else {
            EXPECT_TRUE(waitUntil([&] { return log.count(refused) > refusedBefore; }, kPageMs));
            // What a command taken would do has had its time.
            advance(1500);
            EXPECT_TRUE(shows(screen));
            EXPECT_FALSE(shownHudTexts().contains(u"提交成功"_s));
            EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
        }
        // Taken or refused, the command's own request never reaches the platform.
        EXPECT_EQ(platform().web.commandRequests(), requestedBefore);
        if (shows(screen)) {
            screen->navigationController()->popViewControllerAnimated(false);
        }
        settled();
        ASSERT_TRUE(advanceUntil([] { return shownHudTexts().isEmpty(); }, 5000));
    }
    UserDefaulManager::setAutoLogin(false);
}

// The re-login command is its address exactly: a platform page's address that only begins as it does (a
// query or a path after it) is a page like any other. It is asked of the platform and shown, and the agent
// stays on it, signed in.
TEST_F(WebControllerTest, AnAddressThatOnlyBeginsAsTheReloginCommandDoesIsAPage) {
    LogCapture log;
    UserDefaulManager::setAutoLogin(true);
    for (const QString& address : {u"/web/relogin?x=1"_s, u"/web/relogin/x"_s}) {
        SCOPED_TRACE(address.toStdString());
        const qsizetype requestedBefore = platform().web.commandRequests().size();
        WebController* screen = open(goUrl(u"p"_s, base() + address));
        ASSERT_TRUE(screen);
        ASSERT_TRUE(
            waitUntil([&] { return platform().web.commandRequests().size() > requestedBefore; }, kPageMs));
        EXPECT_EQ(platform().web.commandRequests().last(), address);
        EXPECT_TRUE(waitUntil([&] { return screen->title() == u"command"_s; }, kPageMs));
        // What a command taken would do has had its time.
        advance(1500);
        EXPECT_TRUE(shows(screen));
        EXPECT_EQ(log.count(u"web page asks to sign in again"_s), 0);
        EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
        screen->navigationController()->popViewControllerAnimated(false);
        settled();
    }
    UserDefaulManager::setAutoLogin(false);
}

// A page's title is shown as the text it is: markup in it is drawn, not obeyed.
TEST_F(WebControllerTest, ThePagesTitleShowsInTheBarAsPlainText) {
    const QString title = u"<u>标题</u><img src=\"x\">"_s;
    WebController* screen = open(pageUrl(title));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->title() == title; }, kPageMs));
    QLabel* label = screen->navigationController()->titleLabel();
    ASSERT_TRUE(label->isVisible());
    // The bar elides a title longer than itself; what shows is still the title's own characters.
    const QString shown = label->text();
    if (shown != title) {
        ASSERT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
        EXPECT_TRUE(title.startsWith(shown.chopped(1))) << shown.toStdString();
    } else {
        // Taken as markup, the label would be as wide as the two characters and a picture; as text it
        // holds every character of it.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(title));
    }
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    screenshot(u"web_title_plain.png"_s);
}

TEST(WebCommandFilterTest, AddressesComeFromTheSettingsElseTheWebHost) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(WebCommandFilter::kReloginSetting, QString());
    defaults.setString(WebCommandFilter::kCloseSetting, QString());
    WebCommandFilter byHost = WebCommandFilter::fromSettings(u"http://127.0.0.1:4000"_s);
    EXPECT_EQ(byHost.relogin(), QUrl(u"http://127.0.0.1:4000/web/relogin"_s));
    EXPECT_EQ(byHost.close(), QUrl(u"http://127.0.0.1:4000/web/close"_s));

    // Without a web host and without settings there is no command at all.
    const WebCommandFilter none = WebCommandFilter::fromSettings(QString());
    EXPECT_EQ(
        none.commandFor(QUrl(u"http://127.0.0.1:4000/web/close"_s), true, {QUrl(u"http://127.0.0.1:4000/"_s)})
            .action,
        Action::Load);

    defaults.setString(WebCommandFilter::kCloseSetting, u"https://h5.example/bye"_s);
    const WebCommandFilter configured = WebCommandFilter::fromSettings(u"http://127.0.0.1:4000"_s);
    EXPECT_EQ(configured.close(), QUrl(u"https://h5.example/bye"_s));
    EXPECT_EQ(configured.relogin(), QUrl(u"http://127.0.0.1:4000/web/relogin"_s));
    defaults.setString(WebCommandFilter::kCloseSetting, QString());
}

} // namespace
