// The data sync as the signed-in sequence runs it: a real sign-in against the
// local message server and HTTP services on loopback, on a manual clock.
#include "DemoShop.h"
#include "DemoSync.h"
#include "HttpServices.h"
#include "MessageServer.h"

#include "DBModel/PluginDB.h"
#include "DBModel/ShopDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/net/Reachability.h"
#include "platform/secrets/MemorySecretStore.h"
#include "platform/store/Store.h"
#include "testmain/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using testsupport::waitUntil;

namespace {

const QString kPin = QStringLiteral("agent01");
const QString kPassword = QStringLiteral("secret-1");

class WiFi : public Reachability {
public:
    int currentReachabilityStatus() const override { return kViaWiFi; }
};

TEST(SignInSyncTest, SignedInSequenceStoresNoticeTypesFilterWordsPluginsAndBlacklist) {
    // The facade and its timers outlive the test, so their stand-ins live for the process.
    static auto* dirHolder = new QTemporaryDir();
    static auto* clock = new ManualClock();
    static auto* reachability = new WiFi();
    static auto* secrets = new MemorySecretStore();
    const QTemporaryDir& dir = *dirHolder;
    ASSERT_TRUE(dir.isValid());
    UserDefaults::setStandardPath(dir.path() + QStringLiteral("/UserDefaults.ini"));
    UserStore::setRootDir(dir.path() + QStringLiteral("/AppData"));
    Clock::setInstance(clock);
    Reachability::setInstance(reachability);
    SecretStore::setShared(secrets);

    MessageServer server;
    HttpServices services;
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(services.listen());
    server.addAccount(kPin, kPassword);
    DemoShop::install(server);
    DemoSync::install(server);
    services.setMessageServer(QStringLiteral("127.0.0.1"), server.port(), false);
    QJsonObject test;
    for (const char* key : {"loginToken", "locate", "jump", "report", "goods", "account", "plugin", "app"}) {
        test.insert(QString::fromLatin1(key), services.baseUrl());
    }
    test.insert(QStringLiteral("messageServer"), server.address());
    const QString path = dir.path() + QStringLiteral("/endpoints.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("test"), test}}).toJson());
    file.close();
    ASSERT_EQ(Endpoints::load(path), QString());
    UserDefaulManager::setAutoLogin(false);

    LogicManager& logic = LogicManager::sharedLogicManager();
    logic.setConnection(2);
    std::atomic<int> calls = 0;
    std::optional<LogicError> error;
    logic.login(kPin, kPassword, false, 1, 1, true, QString(),
                [&](const QVariant&, const std::optional<LogicError>& e) {
                    error = e;
                    ++calls;
                });
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }, 10000));
    ASSERT_FALSE(error) << error->localizedDescription.toStdString();
    server.push(DemoSync::blacklistPush(DemoSync::blacklist()));

    auto store = UserStore::current();
    ASSERT_TRUE(store);
    ASSERT_TRUE(waitUntil([&] {
        return store->main().count<SystemMessageGroupDB>() == 3 && store->main().count<PluginDB>() == 4 &&
               store->main().count<UserDB>(store::key(&UserDB::isBlack) == true) == 2 &&
               !logic.filterWords().isEmpty();
    }));
    EXPECT_EQ(logic.filterWords(), (QStringList{"加微信", "私下交易"}));
    EXPECT_EQ(store->main().first<ShopDB>()->systemGroupVer, QLatin1String(DemoSync::kNoticeTypesVersion));
    EXPECT_TRUE(store->main().findFirst(&UserDB::pin, QStringLiteral("blackspammer01")));

    logic.logout();
    testsupport::spin(50);
}

} // namespace
