// The work centre, the plugin manager, the data plugins and the notice centre
// as the agent meets them: signed in to the whole local platform, offscreen,
// with real widgets and a real store file.
#include "AnnouncerForTests.h"
#include "MessageServer.h"
#include "ScreenFixture.h"
#include "UrlCatcher.h"
#include "WorkTestSupport.h"

#include "DBModel/PluginDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "Facade/ChatLogic.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "app/MainTabController.h"
#include "cell/PlugManageTableViewCell.h"
#include "cell/PlugMangerGridViewCell.h"
#include "cell/PluginDataCell.h"
#include "cell/PulgManagerTitleView.h"
#include "cell/SysMsgDetailCell.h"
#include "cell/SystemMessageListCell.h"
#include "cell/pluginFuncCell.h"
#include "cell/pluginStaticsCell.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "view/OfflineBanner.h"
#include "view/RBGridView/RBGridView.h"
#include "view/RBGridView/RBGridViewCell.h"
#include "viewController/intro/TeachController.h"
#include "viewController/notice/MsgCenterController.h"
#include "viewController/notice/SystemMessageDetailController.h"
#include "viewController/notice/SystemMsgSettingController.h"
#include "viewController/plugin/PlugManageViewController.h"
#include "viewController/plugin/PluginDataController.h"
#include "viewController/workcenter/workCenterController.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

class WorkScreensTest : public testsupport::ScreenFixture {
protected:
    // Waits until the navigation has finished its push or pop.
    static bool settled() {
        return advanceUntil([] {
            NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr;
            return !nav || !nav->isTransitioning();
        });
    }

    static void SetUpTestSuite() {
        // The platform first: it places the settings in the test's own folder.
        worktest::prepareWorkCentre(platform().services);
    }

    void SetUp() override {
        ScreenFixture::SetUp();
        // Each test starts from the service's list as it stands, without earlier choices.
        ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) { w.removeWhere<PluginDB>({}); }));
        bool done = false;
        ChatLogic::shared()->getPlugin(true, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done && plugin(11).has_value(); }));
    }

    void TearDown() override {
        // A test may have served the demo shop's own list.
        platform().services.setReply(u"/pluginapi/getList"_s,
                                     worktest::pluginList(platform().services.baseUrl()));
        advance(2500); // lets the toasts go
        if (NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr) {
            nav->popToRootViewControllerAnimated(false);
        }
        if (tabs()) {
            click(tabs()->tabButton(MainTabController::kConversationsTab));
        }
        ScreenFixture::TearDown();
    }

    static std::optional<PluginDB> plugin(qint64 id) {
        return agentStore()->main().findFirst(&PluginDB::pluginId, id);
    }

    static workCenterController* openWorkCentre() {
        click(tabs()->tabButton(MainTabController::kWorkCenterTab));
        return qobject_cast<workCenterController*>(topScreen());
    }

    static QStringList names(const QList<pnFuncCollectCell*>& tiles) {
        QStringList texts;
        for (pnFuncCollectCell* tile : tiles) {
            texts << tile->labelName->text();
        }
        return texts;
    }

    static QStringList names(const QList<PlugManageModel>& list) {
        QStringList texts;
        for (const PlugManageModel& model : list) {
            texts << model.iconName;
        }
        return texts;
    }

    static pnFuncCollectCell* funcTile(workCenterController* screen, const QString& name) {
        for (pnFuncCollectCell* tile : screen->funcCell->tiles()) {
            if (tile->labelName->text() == name) {
                return tile;
            }
        }
        return nullptr;
    }

    // Opens the manager from the work centre's add item.
    static PlugManageViewController* openManager(workCenterController* screen) {
        click(funcTile(screen, u"添加插件"_s));
        PlugManageViewController* manager = nullptr;
        advanceUntil([&] {
            manager = qobject_cast<PlugManageViewController*>(topScreen());
            return manager && manager->isVisible();
        });
        settled();
        if (manager) {
            waitUntil([&] { return manager->isLoaded(); });
        }
        return manager;
    }

    static void pressBack() {
        QAbstractButton* back = findButton(u"〈 返回"_s);
        ASSERT_TRUE(back);
        click(back);
    }

    static RBGridViewCell* gridItem(PlugManageViewController* manager, int section, int index) {
        const QList<RBGridViewCell*> items = manager->cells[section]->rbGridView->cells();
        return index < items.size() ? items[index] : nullptr;
    }
};

TEST_F(WorkScreensTest, TheWorkCentreShowsTheShownPluginsWithTheirValues) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    const QList<pnStaticsCollectCell*> figures = screen->staticsCell->tiles();
    ASSERT_EQ(figures.size(), 3); // two shown data plugins and one filler
    EXPECT_EQ(figures[0]->labelName->text(), u"今日咨询"_s);
    EXPECT_TRUE(waitUntil([&] { return figures[0]->labelData->text() == u"42"_s; }));
    EXPECT_TRUE(waitUntil([&] { return figures[1]->labelData->text() == u"11"_s; }));
    EXPECT_EQ(figures[2]->labelName->text(), QString());
    EXPECT_EQ(figures[2]->labelData->text(), QString());
    EXPECT_EQ(screen->staticsCell->height(), 82);

    EXPECT_EQ(names(screen->funcCell->tiles()),
              QStringList({u"订单管理"_s, u"网页插件"_s, u"外部应用"_s, u"添加插件"_s}));
    EXPECT_EQ(screen->funcCell->height(), 200);
    // Reading the lists again fills the same tiles.
    const QList<pnFuncCollectCell*> tiles = screen->funcCell->tiles();
    AnnouncerForTests::pluginsChanged();
    drain();
    EXPECT_EQ(screen->funcCell->tiles(), tiles);
    EXPECT_EQ(screen->staticsCell->tiles(), figures);
    EXPECT_TRUE(screen->labelShopName->text().startsWith(u"商铺:"_s));
    EXPECT_TRUE(screen->labelName->text().endsWith(u"]"_s)) << screen->labelName->text().toStdString();

    drain();
    const QImage picture(screenshot(u"work-centre.png"_s));
    EXPECT_FALSE(picture.isNull());

    // A tap on a figure does nothing; a filler neither.
    click(figures[0]);
    click(figures[2]);
    EXPECT_EQ(topScreen(), screen);
}

// The screen's own texts (not the teaching pictures') over which a teaching picture draws some of its
// words, as "text" entries; empty when its words lie on free room only.
QStringList textsUnderWords(TeachController* teach, QWidget* screen) {
    // The picture as its view shows it, stretched to the view.
    ImageView* view = teach->imageView();
    const QImage shown = view->image().scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QList<QPoint> drawn;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (qAlpha(shown.pixel(x, y)) > 128) {
                drawn.append(view->mapTo(screen, QPoint(x, y)));
            }
        }
    }
    QStringList under;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        bool inTeach = false;
        for (QWidget* up = label; up; up = up->parentWidget()) {
            inTeach = inTeach || qobject_cast<TeachController*>(up);
        }
        const QRect area(label->mapTo(screen, QPoint(0, 0)), label->size());
        if (!inTeach && std::ranges::any_of(drawn, [&](const QPoint& p) { return area.contains(p); })) {
            under << label->text();
        }
    }
    return under;
}

TEST_F(WorkScreensTest, TheTeachingPicturesComeOneATapAtATimeEachMarkingWhatItNames) {
    // A new agent's first work centre, built before its first layout.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(u"teachWorkCenter1"_s, false);
    defaults.setBool(u"teachWorkCenter2"_s, false);
    ASSERT_EQ(signIn(), QString());
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    settled();
    drain();
    const auto overlays = [screen] {
        QStringList shown;
        for (TeachController* teach : screen->findChildren<TeachController*>(Qt::FindDirectChildrenOnly)) {
            if (teach->isVisible() && !teach->isFading()) {
                EXPECT_EQ(teach->geometry(), screen->rect()) << teach->teachId().toStdString();
                // Its words lie within it, on the screen.
                EXPECT_TRUE(teach->rect().contains(teach->imageView()->geometry()))
                    << teach->teachId().toStdString();
                shown << teach->teachId();
            }
        }
        return shown;
    };
    // How light the window shows the middle of a tile's blank strip between its icon and its name: a
    // white tile shows white where a picture leaves it open, dark where a picture dims it.
    const auto lightness = [](QWidget* tile) {
        const QPoint at = tile->mapTo(window(), QPoint(tile->width() / 2, 63));
        return window()->grab().toImage().pixelColor(at).lightness();
    };
    const auto tile = [screen](const QString& name) -> QWidget* {
        QWidget* shown = testsupport::Person(window()).see(name, screen->funcCell);
        return shown ? shown->parentWidget() : nullptr;
    };
    QWidget* orders = tile(u"订单管理"_s);
    QWidget* add = tile(u"添加插件"_s);
    ASSERT_TRUE(orders && add);

    // The upper picture alone, naming 添加插件: that tile shows through its ring, the others are dimmed.
    ASSERT_EQ(overlays(), QStringList{u"teachWorkCenter2"_s});
    EXPECT_GT(lightness(add), 200);
    EXPECT_LT(lightness(orders), 120);
    EXPECT_FALSE(screenshot(u"work-centre-teaching-2.png"_s).isEmpty());
    const auto shownTeach = [screen](const QString& id) {
        for (TeachController* teach : screen->findChildren<TeachController*>(Qt::FindDirectChildrenOnly)) {
            if (teach->teachId() == id) {
                return teach;
            }
        }
        return static_cast<TeachController*>(nullptr);
    };
    // Its words lie on free room, over none of the screen's texts (figures, tiles, header).
    ASSERT_TRUE(shownTeach(u"teachWorkCenter2"_s));
    EXPECT_EQ(textsUnderWords(shownTeach(u"teachWorkCenter2"_s), screen), QStringList());
    // The mark follows the add item when the plugins change beneath the picture.
    const QPoint addAt = add->mapTo(window(), QPoint());
    std::optional<PluginDB> app = plugin(23);
    ASSERT_TRUE(app);
    app->load = false;
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) { w.update(*app); }));
    AnnouncerForTests::pluginsChanged();
    drain();
    QWidget* moved = tile(u"添加插件"_s);
    ASSERT_TRUE(moved);
    ASSERT_NE(moved->mapTo(window(), QPoint()), addAt);
    EXPECT_GT(lightness(moved), 200);
    add = moved;

    // A tap anywhere takes it away; the lower one, naming the plugins, marks the first of them.
    Person person(window());
    const QPoint middle = screen->mapTo(window(), screen->rect().center());
    person.tapAt(middle);
    advance(TeachController::kFadeMs + 100);
    EXPECT_TRUE(defaults.boolForKey(u"teachWorkCenter2"_s));
    EXPECT_FALSE(defaults.boolForKey(u"teachWorkCenter1"_s));
    ASSERT_EQ(overlays(), QStringList{u"teachWorkCenter1"_s});
    EXPECT_GT(lightness(orders), 200);
    EXPECT_LT(lightness(add), 120);
    EXPECT_FALSE(screenshot(u"work-centre-teaching-1.png"_s).isEmpty());
    ASSERT_TRUE(shownTeach(u"teachWorkCenter1"_s));
    EXPECT_EQ(textsUnderWords(shownTeach(u"teachWorkCenter1"_s), screen), QStringList());

    person.tapAt(middle);
    advance(TeachController::kFadeMs + 100);
    EXPECT_TRUE(defaults.boolForKey(u"teachWorkCenter1"_s));
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_GT(lightness(orders), 200);
    EXPECT_GT(lightness(add), 200);
    EXPECT_EQ(topScreen(), screen);
}

TEST_F(WorkScreensTest, WhileOfflineTheBannerSitsUnderTheHeaderAndThePluginsMakeRoom) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    settled();
    const auto inWindow = [](QWidget* w) { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); };
    const int tilesTop = inWindow(screen->funcCell).top();

    AnnouncerForTests::offlineChanged(true);
    drain();
    QLabel* tip = OfflineBanner::tipText();
    ASSERT_TRUE(tip);
    QWidget* banner = tip->parentWidget();
    ASSERT_TRUE(banner->isVisible());
    const QRect header = inWindow(screen->header);
    EXPECT_FALSE(inWindow(banner).intersects(header)) << "the banner covers the header";
    EXPECT_EQ(inWindow(banner).top(), header.bottom() + 1);
    EXPECT_EQ(inWindow(screen->funcCell).top(), tilesTop + 20);
    // What shows at the shop line of the header is that line, not the banner.
    EXPECT_EQ(window()->childAt(inWindow(screen->labelShopName).center()), screen->labelShopName);
    EXPECT_FALSE(screenshot(u"work-centre-offline.png"_s).isEmpty());

    AnnouncerForTests::offlineChanged(false);
    drain();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(inWindow(screen->funcCell).top(), tilesTop);

    // Elsewhere the banner goes back under the navigation bar.
    click(tabs()->tabButton(MainTabController::kNoticesTab));
    settled();
    EXPECT_EQ(banner->y(), NavigationController::kBarHeight);
}

// While the app signs in again by itself, the banner says why in the app's own words: "同步中..." after a
// dropped link; still "检测到网络断开..." once a lost network is back and the sign-in runs; nothing after
// the agent chose "重新登录" where the server had ended his session. Once signed in, no banner.
TEST_F(WorkScreensTest, WhileTheAppSignsInAgainTheBannerSaysWhyOrNothing) {
    LogicManager& logic = LogicManager::sharedLogicManager();
    MessageServer& server = platform().messageServer;
    Person person(window());
    const auto dropLinks = [&] {
        for (MessageServerConnection* connection : server.connections()) {
            connection->close();
        }
    };
    const auto loseTheNetworkAndGetItBack = [&] {
        environment().reachability.status = Reachability::kNotReachable;
        // What the reachability monitor's answer leads to.
        logic.handNetNoti();
        drain();
        EXPECT_TRUE(person.see(u"检测到网络断开..."_s));
        environment().reachability.status = Reachability::kViaWiFi;
        advance(5000); // the poll finds the network back; the sign-in follows 3 s later
        advance(3000);
    };
    const auto endTheSessionAndSignInAgain = [&] {
        server.push(
            QJsonObject{{u"type"_s, u"server_msg"_s},
                        {u"ver"_s, u"4.1"_s},
                        {u"body"_s, QJsonObject{{u"code"_s, 5}, {u"msgtext"_s, u"您的账号已在别处登录"_s}}}});
        FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
        ASSERT_TRUE(waitUntil([&] { return dialog->isShown(); }));
        drain();
        // Escape answers no dialog whose other button signs the agent out for good.
        person.press(Qt::Key_Escape);
        EXPECT_TRUE(dialog->isShown());
        ASSERT_TRUE(person.tap(u"重新登录"_s));
    };
    const struct {
        const char* name;
        std::function<void()> bringDown;
        QString words; // what the banner says while the sign-in runs; "" for no banner
    } rows[] = {
        {"a dropped link", dropLinks, u"同步中..."_s},
        {"a lost network, back again", loseTheNetworkAndGetItBack, u"检测到网络断开..."_s},
        {"the session the server ended, signed in again", endTheSessionAndSignInAgain, QString()},
    };
    const QStringList bannerWords = {u"同步中..."_s, u"检测到网络断开..."_s};
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.heldReplies().hold(u"auth"_s, 1);
        row.bringDown();
        ASSERT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }, 20000))
            << "the sign-in reached the server";
        drain();
        for (const QString& words : bannerWords) {
            EXPECT_EQ(person.see(words) != nullptr, words == row.words) << words.toStdString();
        }
        EXPECT_FALSE(screenshot(u"work-banner-while-signing-in-%1.png"_s.arg(++shot)).isEmpty());
        server.heldReplies().releaseAll();
        ASSERT_TRUE(waitUntil([&] { return logic.isLogined(); }, 20000));
        drain();
        for (const QString& words : bannerWords) {
            EXPECT_FALSE(person.see(words)) << words.toStdString();
        }
    }
}

// While every sign-in attempt is refused the agent is on no server: the work centre's header says "离线",
// not the presence he chose, until a sign-in succeeds.
TEST_F(WorkScreensTest, WhileEverySignInIsRefusedTheHeaderSaysOffline) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    settled();
    LogicManager& logic = LogicManager::sharedLogicManager();
    MessageServer& server = platform().messageServer;
    Person person(window());
    ASSERT_TRUE(person.see(u"在线"_s, screen->header));
    const auto attempts = [&] { return server.received(u"auth"_s).size(); };
    const qsizetype before = attempts();
    server.setSignInRefusal(500);
    for (MessageServerConnection* connection : server.connections()) {
        connection->close();
    }
    // Each refusal starts the network poll, which finds the network there: the next attempt follows 3 s
    // later.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] { return attempts() == before + attempt && !logic.isLoginning(); }, 20000));
        drain();
        EXPECT_FALSE(person.see(u"在线"_s, screen->header));
        EXPECT_TRUE(person.see(u"离线"_s, screen->header));
        if (attempt == 1) {
            EXPECT_FALSE(screenshot(u"work-centre-sign-in-refused.png"_s).isEmpty());
            advance(3000);
        }
    }
    server.setSignInRefusal(0);
    advance(3000);
    ASSERT_TRUE(waitUntil([&] { return logic.isLogined(); }, 20000));
    drain();
    EXPECT_TRUE(person.see(u"在线"_s, screen->header));
    EXPECT_FALSE(person.see(u"离线"_s, screen->header));
}

TEST_F(WorkScreensTest, EachPluginKindOpensItsTarget) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);

    click(funcTile(screen, u"订单管理"_s));
    EXPECT_TRUE(advanceUntil([&] { return topScreen() != screen && topScreen()->title() == u"订单管理"_s; }));
    settled();
    pressBack();
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    settled();

    // An app whose scheme is not allowed is taken as not installed.
    UserDefaults::standardUserDefaults().setString(workCenterController::kAppSchemesSetting, QString());
    click(funcTile(screen, u"外部应用"_s));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"请先安装对应APP"_s); }));
    EXPECT_TRUE(advanceUntil([] { return !shownHudTexts().contains(u"请先安装对应APP"_s); }, 5000));

    testsupport::UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"qwtest"_s, &catcher, "open");
    UserDefaults::standardUserDefaults().setString(workCenterController::kAppSchemesSetting,
                                                   u"other, qwtest"_s);
    click(funcTile(screen, u"外部应用"_s));
    QDesktopServices::unsetUrlHandler(u"qwtest"_s);
    UserDefaults::standardUserDefaults().setString(workCenterController::kAppSchemesSetting, QString());
    EXPECT_EQ(catcher.urls, QList<QUrl>({QUrl(u"qwtest://open?id=1"_s)}));
    drain();
    EXPECT_FALSE(shownHudTexts().contains(u"请先安装对应APP"_s));

    // Without the workbench app's address the agent is told to install it.
    screen->tapContent(6);
    auto* alert = find<AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageLabel()->text(), u"请下载安装Talvoapp"_s);
    click(alert->button(0));

    PlugManageViewController* manager = openManager(screen);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->title(), u"工作台插件"_s);
    EXPECT_EQ(manager->position_id, 1);
}

// A pull that starts on a plugin tile pulls the list, as one that starts beside the tiles does: it
// refreshes and opens nothing. A tap on the tile still opens its plugin.
TEST_F(WorkScreensTest, APullThatStartsOnAPluginTileRefreshesAndOpensNothing) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    settled();
    drain();
    Person person(window());
    pnFuncCollectCell* tile = funcTile(screen, u"订单管理"_s);
    ASSERT_TRUE(tile);
    const QPoint start = person.placeOf(tile);
    person.drag({start, start + QPoint(0, 2 * TableView::kPullThreshold)});
    EXPECT_TRUE(screen->tableView->isRefreshing());
    QWidget* header = person.see(u"正在刷新..."_s, screen->tableView);
    EXPECT_TRUE(header && person.unreachable({header}).isEmpty());
    EXPECT_FALSE(screenshot(u"work-centre-pulled-on-a-tile.png"_s).isEmpty());
    advance(200);
    EXPECT_EQ(topScreen(), screen) << "the pull opened the tile's plugin";
    ASSERT_TRUE(advanceUntil([&] { return !screen->tableView->isRefreshing(); }, 3000));

    // A drag up and back that ends where it started is no tap either.
    person.drag({start, start + QPoint(0, -40), start});
    advance(200);
    EXPECT_EQ(topScreen(), screen);

    ASSERT_TRUE(person.tap(funcTile(screen, u"订单管理"_s)));
    EXPECT_TRUE(advanceUntil([&] { return topScreen() != screen && topScreen()->title() == u"订单管理"_s; }));
    settled();
    pressBack();
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
}

TEST_F(WorkScreensTest, TheWorkbenchAppAddedInTheManagerSaysWhenItCannotBeOpened) {
    // The demo shop's own list, which offers the merchant workbench as an app plugin to add.
    platform().services.clearReplies();
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) { w.removeWhere<PluginDB>({}); }));
    bool done = false;
    ChatLogic::shared()->getPlugin(true, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    AnnouncerForTests::pluginsChanged();
    drain();
    testsupport::Person person(window());
    ASSERT_FALSE(person.see(u"商家工作台"_s, screen));
    PlugManageViewController* manager = openManager(screen);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(person.tap(person.see(u"商家工作台"_s, manager)));
    drain();
    pressBack();
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    settled();
    drain();

    // Its address has no app here: the agent is told so, and the log says which app could not be opened.
    QStringList lines;
    Log::setSink([&](const QString& line) { lines << line; });
    ASSERT_TRUE(person.tap(person.see(u"商家工作台"_s, screen)));
    Log::setSink({});
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"请先安装对应APP"_s); }));
    EXPECT_TRUE(lines.contains(u"无法打开应用 商家工作台:qwtalvo://home"_s))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(topScreen(), screen);
    EXPECT_FALSE(screenshot(u"work-centre-workbench.png"_s).isEmpty());
}

TEST_F(WorkScreensTest, ThePresenceMenuReachesTheServerAndTheHeaderFollowsTheStore) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    const qsizetype before = platform().messageServer.received(u"waiter_status_switch"_s).size();
    click(screen->viewOnlineState);
    auto* menu = find<PopupMenu>();
    ASSERT_TRUE(menu);
    click(menu->itemButton(1));
    EXPECT_EQ(screen->labelOnline->text(), u"离开"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return platform().messageServer.received(u"waiter_status_switch"_s).size() > before; }));
    const QJsonObject sent = platform().messageServer.received(u"waiter_status_switch"_s).last();
    EXPECT_EQ(sent[u"body"_s].toObject()[u"s"_s].toInteger(), 6)
        << QJsonDocument(sent).toJson().toStdString();
    EXPECT_EQ(LogicManager::sharedLogicManager().getCurrentLoginUser()->presence, 6);

    // A presence the server reports wins once stored.
    std::optional<UserDB> me = LogicManager::sharedLogicManager().getCurrentLoginUser();
    ASSERT_TRUE(me);
    ASSERT_TRUE(agentStore()->write(
        [&](store::WriteContext& w) { w.set(*me, &UserDB::presence, std::optional<qint64>(3)); }));
    AnnouncerForTests::selfStatusChanged();
    EXPECT_EQ(screen->labelOnline->text(), u"挂起"_s);
    ASSERT_TRUE(agentStore()->write(
        [&](store::WriteContext& w) { w.set(*me, &UserDB::presence, std::optional<qint64>(2)); }));
    AnnouncerForTests::selfStatusChanged();
    EXPECT_EQ(screen->labelOnline->text(), u"在线"_s);
    screen->changeOnline(1);
}

TEST_F(WorkScreensTest, TheManagerHidesShowsAndDragsThenStoresTheOrderOnLeaving) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    PlugManageViewController* manager = openManager(screen);
    ASSERT_TRUE(manager);
    EXPECT_EQ(names(manager->showPlugins()), QStringList({u"订单管理"_s, u"网页插件"_s, u"外部应用"_s}));
    EXPECT_EQ(names(manager->hidePlugins()), QStringList({u"隐藏插件"_s, u"经营概况"_s}));
    EXPECT_EQ(manager->titleViews[0]->leftLabel->text(), u"已有插件"_s);
    EXPECT_EQ(manager->titleViews[1]->leftLabel->text(), u"点击添加插件"_s);

    // Browsing: a tap on a hidden plugin shows it at the end.
    click(gridItem(manager, 1, 0));
    EXPECT_EQ(names(manager->showPlugins()),
              QStringList({u"订单管理"_s, u"网页插件"_s, u"外部应用"_s, u"隐藏插件"_s}));
    EXPECT_EQ(manager->cells[0]->height(), manager->width() / 4);

    click(manager->doneBtn);
    ASSERT_TRUE(manager->isEditMode());
    EXPECT_EQ(manager->doneBtn->text(), u"保存"_s);
    EXPECT_EQ(manager->titleViews[0]->rightLabel->text(), u"可拖动排序"_s);
    EXPECT_TRUE(gridItem(manager, 0, 0)->deleteButton()->isVisible());
    EXPECT_FALSE(gridItem(manager, 1, 0)->deleteButton()->isVisible());

    // Editing: a tap on a hidden plugin does nothing; a badge hides a shown one.
    click(gridItem(manager, 1, 0));
    EXPECT_EQ(manager->showPlugins().size(), 4);
    click(gridItem(manager, 0, 0)->deleteButton());
    drain();
    EXPECT_EQ(names(manager->hidePlugins()), QStringList({u"经营概况"_s, u"订单管理"_s}));
    EXPECT_TRUE(gridItem(manager, 0, 0)->deleteButton()->isVisible()); // still editing

    // A long press lifts the first plugin; dropped on the second they change places.
    RBGridView* grid = manager->cells[0]->rbGridView;
    const QPoint from = gridItem(manager, 0, 0)->geometry().center();
    const QPoint to = gridItem(manager, 0, 1)->geometry().center();
    Person::pressOn(grid, from);
    advance(RBGridView::kLongPressMs + 50);
    ASSERT_EQ(grid->liftedIndex(), 0);
    Person::moveOver(grid, to);
    Person::releaseOver(grid, to);
    drain();
    EXPECT_EQ(names(manager->showPlugins()), QStringList({u"外部应用"_s, u"网页插件"_s, u"隐藏插件"_s}));

    drain();
    const QImage picture(screenshot(u"plugin-manager-edit.png"_s));
    EXPECT_FALSE(picture.isNull());

    click(manager->doneBtn);
    EXPECT_EQ(manager->doneBtn->text(), u"编辑"_s);
    EXPECT_EQ(manager->titleViews[0]->rightLabel->text(), QString());
    EXPECT_FALSE(gridItem(manager, 0, 0)->deleteButton()->isVisible());

    // Outside edit mode a long press lifts nothing.
    Person::pressOn(grid, from);
    advance(RBGridView::kLongPressMs + 50);
    EXPECT_EQ(grid->liftedIndex(), -1);
    Person::releaseOver(grid, QPoint(-5, -5));

    pressBack();
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    settled();
    const std::vector<std::tuple<qint64, bool, qint64>> expected{
        {23, true, 1}, {22, true, 2}, {24, true, 3}, {25, false, 1}, {21, false, 2}};
    for (const auto& [id, load, sort] : expected) {
        const std::optional<PluginDB> row = plugin(id);
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->load, load) << id;
        EXPECT_EQ(row->sort, sort) << id;
    }
    // The work centre took the new order from the announcement.
    EXPECT_EQ(names(screen->funcCell->tiles()),
              QStringList({u"外部应用"_s, u"网页插件"_s, u"隐藏插件"_s, u"添加插件"_s}));
}

TEST_F(WorkScreensTest, AFailedSaveSaysSoAndKeepsTheManagerWithTheChoice) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    PlugManageViewController* manager = openManager(screen);
    ASSERT_TRUE(manager);
    click(gridItem(manager, 1, 0)); // shows the first hidden plugin
    const QStringList chosen = names(manager->showPlugins());
    ASSERT_EQ(chosen.size(), 4);

    // A store that refuses the write.
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(agentStore()->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db, "CREATE TRIGGER refuse BEFORE UPDATE ON PluginDB BEGIN SELECT RAISE(ABORT, 'no'); END",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    pressBack();
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"保存失败"_s); }))
        << shownHudTexts().toStdString();
    settled();
    EXPECT_EQ(topScreen(), manager);
    EXPECT_EQ(names(manager->showPlugins()), chosen);
    EXPECT_FALSE(plugin(24)->load.value_or(true)); // still hidden in the store
    EXPECT_FALSE(screenshot(u"plugin-manager-save-failed.png"_s).isEmpty());

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    advance(2500);
    pressBack();
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    EXPECT_TRUE(plugin(24)->load.value_or(false));
}

TEST_F(WorkScreensTest, LeavingTheManagerInEditModeAsksAndThenDropsTheChanges) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    PlugManageViewController* manager = openManager(screen);
    ASSERT_TRUE(manager);
    click(gridItem(manager, 1, 0)); // shows "隐藏插件", not yet stored
    click(manager->doneBtn);

    pressBack();
    auto* alert = find<AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageLabel()->text(), u"当前设置还未保存，确定要离开吗?"_s);
    click(alert->button(0)); // "取消"
    EXPECT_EQ(topScreen(), manager);
    EXPECT_TRUE(manager->isEditMode());

    pressBack();
    alert = find<AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->button(1)->text(), u"确认"_s);
    click(alert->button(1));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    settled();
    EXPECT_EQ(plugin(24)->load, false);
    EXPECT_EQ(plugin(21)->sort, 1);
    EXPECT_EQ(names(screen->funcCell->tiles()),
              QStringList({u"订单管理"_s, u"网页插件"_s, u"外部应用"_s, u"添加插件"_s}));
}

TEST_F(WorkScreensTest, DataPluginSwitchesChangeTheWorkCentresFigures) {
    workCenterController* screen = openWorkCentre();
    ASSERT_TRUE(screen);
    emit screen->openPluginData();
    PluginDataController* data = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
        data = qobject_cast<PluginDataController*>(topScreen());
        return data != nullptr;
    }));
    settled();
    ASSERT_TRUE(waitUntil([&] { return data->isLoaded(); }));
    EXPECT_EQ(data->title(), u"数据插件"_s);
    const QList<PluginDataCell*> rows = data->cells();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->labelName->text(), u"今日咨询"_s);
    EXPECT_EQ(rows[2]->labelName->text(), u"退款数"_s);
    EXPECT_TRUE(rows[0]->switchOn->isChecked());
    EXPECT_FALSE(rows[2]->switchOn->isChecked());

    click(rows[2]->switchOn);
    EXPECT_EQ(plugin(13)->load, true);
    ASSERT_EQ(screen->staticsCell->tiles().size(), 3);
    EXPECT_EQ(screen->staticsCell->tiles()[2]->labelName->text(), u"退款数"_s);
    EXPECT_EQ(screen->staticsCell->tiles()[2]->labelData->text(), u"--"_s);

    for (PluginDataCell* row : rows) {
        click(row->switchOn);
    }
    EXPECT_TRUE(screen->pluginsSArray().empty());
    EXPECT_TRUE(screen->staticsCell->isHidden());
    EXPECT_EQ(screen->funcCell->tiles().size(), 4);
}

} // namespace
