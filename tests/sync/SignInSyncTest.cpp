// The data sync as the signed-in sequence runs it: a real sign-in against the
// local message server and HTTP services on loopback, on a manual clock.
#include "DemoShop.h"
#include "DemoSync.h"
#include "LoopbackPlatform.h"

#include "DBModel/PluginDB.h"
#include "DBModel/ShopDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

TEST(SignInSyncTest, SignedInSequenceStoresNoticeTypesFilterWordsPluginsAndBlacklist) {
    // The facade and its timers outlive the test, so their stand-ins live for the process.
    static auto* environment =
        new testsupport::TestEnvironment(Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    ASSERT_EQ(platform.start(environment->folder()), QString());
    DemoShop::install(server);
    DemoSync::install(server);
    ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
    ASSERT_EQ(testsupport::signIn(), QString());
    LogicManager& logic = LogicManager::sharedLogicManager();
    server.push(DemoSync::blacklistPush(DemoSync::blacklist()));

    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(waitUntil([&] {
        return store->main().count<SystemMessageGroupDB>() == 3 && store->main().count<PluginDB>() == 17 &&
               store->main().count<UserDB>(store::key(&UserDB::isBlack) == true) == 2 &&
               !logic.filterWords().isEmpty();
    }));
    EXPECT_EQ(logic.filterWords(), (QStringList{"加微信", "私下交易"}));
    EXPECT_EQ(store->main().first<ShopDB>()->systemGroupVer, QLatin1String(DemoSync::kNoticeTypesVersion));
    EXPECT_TRUE(store->main().findFirst(&UserDB::pin, QStringLiteral("blackspammer01")));

    logic.logout();
    EXPECT_TRUE(testsupport::drainQueues());
}

} // namespace
