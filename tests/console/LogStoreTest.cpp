/*
 * Checks the log store through its shared instance, on real files under the fixture's app-data
 * folder. Records go in through addLog and come back through a predicate of level and text, a sort
 * direction and a limit; a configuration record is kept beside them. The instance is shared, so
 * what it finds depends on the root folder set at the time of the call.
 */
#include "ConsoleFixture.h"

#include "DBModel/UserStore.h"
#include "Log/QWCDDBManager.h"
#include "Log/Sandbox.h"

#include <QFileInfo>

namespace {

// A fetch that gives no value reads as an empty list here, so it fails against the non-empty lists
// expected below.
QStringList contents(const std::optional<QList<LogRecord>>& records) {
    QStringList out;
    for (const LogRecord& record : records.value_or(QList<LogRecord>())) {
        out << record.content;
    }
    return out;
}

} // namespace

class LogStoreTest : public ConsoleFixture {};

TEST_F(LogStoreTest, LivesInTheDocumentsFolderOfTheAppDataFolder) {
    EXPECT_EQ(QWCDDBManager::storePath(), folder().path() + QStringLiteral("/Documents/1111_log.s"));
    EXPECT_TRUE(QFileInfo::exists(QWCDDBManager::storePath()));
    EXPECT_EQ(Sandbox::tmpPath(), folder().path() + QStringLiteral("/Library/tmp"));
    EXPECT_TRUE(QFileInfo(Sandbox::tmpPath()).isDir());
}

TEST_F(LogStoreTest, FetchesFilterSortLimitCountAndDelete) {
    addLog(0, QStringLiteral("alpha one"), 1);
    addLog(1, QStringLiteral("beta 50% off"), 2);
    addLog(2, QStringLiteral("gamma a_b"), 3);
    // Differs from the beta record in one character: a search for "50%" would find both if "%"
    // stood for any text.
    addLog(2, QStringLiteral("delta 50x off"), 4);
    QWCDDBManager& store = QWCDDBManager::sharedInstance();

    EXPECT_EQ(contents(store.getDataWithPredicate({}, false, 0)),
              (QStringList{"delta 50x off", "gamma a_b", "beta 50% off", "alpha one"}));
    // Sorted before it is cut: the first two added, not the last two turned round.
    EXPECT_EQ(contents(store.getDataWithPredicate({}, true, 2)), (QStringList{"alpha one", "beta 50% off"}));
    EXPECT_EQ(contents(store.getDataWithPredicate({2, {}}, false, 0)),
              (QStringList{"delta 50x off", "gamma a_b"}));
    // "%" and "_" match themselves, not any text.
    EXPECT_EQ(contents(store.getDataWithPredicate({std::nullopt, QStringLiteral("50%")}, false, 0)),
              QStringList{"beta 50% off"});
    EXPECT_EQ(contents(store.getDataWithPredicate({std::nullopt, QStringLiteral("a_b")}, false, 0)),
              QStringList{"gamma a_b"});
    // Both conditions must hold: "off" alone is in beta and delta, and level 2 leaves delta.
    EXPECT_EQ(contents(store.getDataWithPredicate({2, QStringLiteral("off")}, false, 0)),
              QStringList{"delta 50x off"});
    EXPECT_EQ(store.getCountWithPredicate({}), 4);
    // A level matches exactly: as a minimum, 1 would count three records, as a maximum two.
    EXPECT_EQ(store.getCountWithPredicate({1, {}}), 1);

    ASSERT_TRUE(store.deleteAllObjects());
    EXPECT_EQ(store.getCountWithPredicate({}), 0);
}

TEST_F(LogStoreTest, TheConfigurationRecordIsReplacedAndSurvivesAnotherFolder) {
    QWCDDBManager& store = QWCDDBManager::sharedInstance();
    ASSERT_TRUE(store.saveToDB({true, QStringLiteral("10.0.0.1:5222")}));
    ASSERT_TRUE(store.saveToDB({false, QStringLiteral("10.0.0.2:5222")}));
    const std::optional<ServerConfig> config = store.getSingleDataWithPredicate();
    ASSERT_TRUE(config);
    EXPECT_FALSE(config->localServer);
    EXPECT_EQ(config->serverip, QStringLiteral("10.0.0.2:5222"));

    // Another app-data folder is another store; coming back finds the record again.
    QTemporaryDir other;
    // The same store reference now reads below the new root, where nothing was saved.
    UserStore::setRootDir(other.path());
    EXPECT_FALSE(store.getSingleDataWithPredicate());
    UserStore::setRootDir(folder().path());
    EXPECT_TRUE(store.getSingleDataWithPredicate());
}
