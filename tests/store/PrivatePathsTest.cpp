// Links in place of the folders and files the app opens by name, each pointing
// outside the app's folders, as the agent's store opens at a sign-in and the app
// writes where it keeps things: what a link points at keeps its mode and its
// content; the app's own folder or journal takes the link's place where it can,
// and an agent whose store cannot open is told.
#include "SignedInTest.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "Log/QWCDDBManager.h"
#include "Log/Sandbox.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "platform/net/ImageLoader.h"
#include "platform/store/PrivateFiles.h"
#include "platform/store/Store.h"
#include "presenter/settings/ChatDataCleaner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
constexpr QFile::Permissions kOpenFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kOpenFolder = kOpenFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

QFile::Permissions mode(const QString& path) {
    return QFileInfo(path).permissions() & kModeBits;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder and a file that belong to someone else's work, outside the app's folders, open to all.
struct Elsewhere {
    explicit Elsewhere(const QString& at)
        : folder(at + QStringLiteral("/theirs")), file(at + QStringLiteral("/theirs.txt")) {
        QDir().mkpath(folder);
        for (const QString& path : {file, folder + QStringLiteral("/kept.txt")}) {
            QFile out(path);
            if (out.open(QIODevice::WriteOnly)) {
                out.write("not the app's");
            }
        }
        QFile::setPermissions(file, kOpenFile);
        QFile::setPermissions(folder + QStringLiteral("/kept.txt"), kOpenFile);
        QFile::setPermissions(folder, kOpenFolder);
    }
    // Nothing of it changed: modes, content, and no file added or taken away.
    void expectUnchanged(const char* what) const {
        EXPECT_EQ(mode(folder), kOpenFolder) << what;
        EXPECT_EQ(mode(file), kOpenFile) << what;
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' '),
                  QStringLiteral("kept.txt"))
            << what;
        EXPECT_EQ(contentOf(folder + QStringLiteral("/kept.txt")), QByteArray("not the app's")) << what;
        EXPECT_EQ(contentOf(file), QByteArray("not the app's")) << what;
    }
    QString folder;
    QString file;
};

class PrivatePathsTest : public testsupport::SignedInTest {
protected:
    void TearDown() override {
        SignedInTest::TearDown();
        UserStore::setRootDir(env->folder() + QStringLiteral("/AppData"));
    }
};

// One row for each name the app opens: where the link stands (under the data root), and what the app does
// there once the agent's store has opened, as a sign-in opens it.
TEST_F(PrivatePathsTest, ALinkInPlaceOfAPrivatePathChangesNothingWhereItPoints) {
    const QString pin = QStringLiteral("linkedagent");
    const QString media = UserStore::pinToDirName(pin);
    const QString store = UserStore::storeRelativePath(pin);
    LogicManager& logic = LogicManager::sharedLogicManager();
    const auto writePicture = [&] {
        EXPECT_TRUE(store::writePrivateFile(logic.getGuidJpgFilePath(), "jpg"));
    };
    const auto writeVoice = [&] { EXPECT_TRUE(store::writePrivateFile(logic.getGuidWavPath(), "wav")); };
    const auto saveRow = [] {
        UserDB user;
        user.pin = QStringLiteral("vu.ruocustomer");
        const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->write([&](store::WriteContext& w) { w.insert(user); }));
    };
    const auto writeScreenshot = [] {
        EXPECT_TRUE(store::writePrivateFile(Sandbox::tmpPath() + QStringLiteral("/screen.png"), "png"));
    };
    const auto writeLog = [] {
        EXPECT_TRUE(QWCDDBManager::sharedInstance().createEntity(
            {QDateTime::currentDateTime(), QStringLiteral("test"), QStringLiteral("links"), 0,
             QStringLiteral("x")}));
    };
    const auto logRefused = [] {
        EXPECT_FALSE(QWCDDBManager::sharedInstance().createEntity(
            {QDateTime::currentDateTime(), QStringLiteral("test"), QStringLiteral("links"), 0,
             QStringLiteral("x")}));
    };
    enum class Target { Folder, File };
    // What stands where the link stood afterwards.
    enum class After { OwnFolder, OwnFileOrNone, TheLink };
    const struct {
        const char* what;
        QString link; // under the data root
        Target target;
        std::function<void()> use;
        bool storeOpens;
        After after;
        bool storeKept = false; // the agent's store was there already, from an earlier sign-in
    } rows[] = {
        {"picture folder", media + QStringLiteral("/picPath"), Target::Folder, writePicture, true,
         After::OwnFolder},
        {"voice folder", media + QStringLiteral("/voicePath"), Target::Folder, writeVoice, true,
         After::OwnFolder},
        {"agent's media folder", media, Target::Folder, writePicture, true, After::OwnFolder},
        {"store's folder", QFileInfo(store).path(), Target::Folder, saveRow, true, After::OwnFolder},
        {"store's log", store + QStringLiteral("-wal"), Target::File, saveRow, true, After::OwnFileOrNone},
        {"kept store's log", store + QStringLiteral("-wal"), Target::File, saveRow, true,
         After::OwnFileOrNone, true},
        {"store's shared memory", store + QStringLiteral("-shm"), Target::File, saveRow, true,
         After::OwnFileOrNone},
        {"store file", store, Target::File, [] {}, false, After::TheLink},
        {"console's folder", QStringLiteral("Library/tmp"), Target::Folder, writeScreenshot, true,
         After::OwnFolder},
        {"Library", QStringLiteral("Library"), Target::Folder, writeScreenshot, true, After::OwnFolder},
        {"log store's folder", QStringLiteral("Documents"), Target::Folder, writeLog, true, After::OwnFolder},
        {"log store file", QStringLiteral("Documents/1111_log.s"), Target::File, logRefused, true,
         After::TheLink},
    };
    int n = 0;
    for (const auto& row : rows) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Elsewhere elsewhere(dir.filePath(QStringLiteral("elsewhere")));
        const QString root = dir.filePath(QStringLiteral("AppData%1").arg(++n));
        const QString link = root + QLatin1Char('/') + row.link;
        UserStore::setRootDir(root);
        if (row.storeKept) {
            ASSERT_TRUE(UserStore::open(pin).store) << row.what;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath())) << row.what;
        ASSERT_TRUE(QFile::link(row.target == Target::Folder ? elsewhere.folder : elsewhere.file, link))
            << row.what;

        logic.initUserDBWithPin(pin);
        std::shared_ptr<Session> session = CurrentSession::current();
        ASSERT_TRUE(session) << row.what;
        QStringList told;
        QObject::connect(session.get(), &Session::dialogRequested,
                         [&told](const SessionDialog& dialog) { told.append(dialog.text); });
        EXPECT_EQ(CurrentSession::currentStore() != nullptr, row.storeOpens) << row.what;
        row.use();
        // The store is tried once more a little later; only then is the agent told.
        env->clock.advance(1000);
        ASSERT_TRUE(testsupport::drainQueues());
        EXPECT_EQ(CurrentSession::currentStore() != nullptr, row.storeOpens) << row.what;
        EXPECT_EQ(told.join(u'|'), row.storeOpens ? QString() : QStringLiteral("本地聊天记录无法打开"))
            << row.what;

        elsewhere.expectUnchanged(row.what);
        const QFileInfo now(link);
        switch (row.after) {
        case After::OwnFolder:
            EXPECT_TRUE(now.isDir() && !now.isSymLink()) << row.what;
            EXPECT_EQ(mode(link), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) << row.what;
            break;
        case After::OwnFileOrNone:
            EXPECT_FALSE(now.isSymLink()) << row.what;
            break;
        case After::TheLink:
            EXPECT_TRUE(now.isSymLink()) << row.what << ": refused, and left as it is";
            break;
        }
        logic.logout();
        ASSERT_TRUE(testsupport::drainQueues());
    }
}

// A store that opens only when it is tried again gets what one that opens at once gets: the agent's row and
// his stored settings, so that a setting he then changes is saved beside his own, not beside the defaults.
TEST_F(PrivatePathsTest, AStoreThatOpensOnItsRetryHasTheAgentsRowAndSettings) {
    const QString pin = QStringLiteral("retriedagent");
    LogicManager& logic = LogicManager::sharedLogicManager();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Elsewhere elsewhere(dir.filePath(QStringLiteral("elsewhere")));
    UserStore::setRootDir(dir.filePath(QStringLiteral("AppData")));
    const QString store = UserStore::rootDir() + QLatin1Char('/') + UserStore::storeRelativePath(pin);
    const auto setSwitches = [](SystemSetting& setting, bool on) {
        setting.setShakeNoitce(on);
        setting.setKeepOnline(on);
        setting.setGetRemoteMsg(on);
        setting.setOrderNotice(on);
    };
    const auto switches = [](const SystemSetting& setting) {
        return QList<bool>{setting.shakeNoitce(), setting.keepOnline(), setting.getRemoteMsg(),
                           setting.orderNotice()};
    };
    const QList<bool> off{false, false, false, false};
    // An earlier sign-in kept four switches off.
    logic.initUserDBWithPin(pin);
    ASSERT_TRUE(CurrentSession::currentStore());
    setSwitches(CurrentSession::current()->settings(), false);
    ASSERT_TRUE(CurrentSession::current()->settings().saveSetting());
    logic.logout();
    ASSERT_TRUE(testsupport::drainQueues());

    // The first open meets a link in the store's place and is refused; by the retry the store is back.
    const QStringList files{store, store + QStringLiteral("-wal"), store + QStringLiteral("-shm")};
    for (const QString& file : files) {
        if (QFileInfo::exists(file)) {
            ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".aside")));
        }
    }
    ASSERT_TRUE(QFile::link(elsewhere.file, store));
    logic.initUserDBWithPin(pin);
    const std::shared_ptr<Session> session = CurrentSession::current();
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->store());
    ASSERT_TRUE(QFile::remove(store));
    for (const QString& file : files) {
        if (QFileInfo::exists(file + QStringLiteral(".aside"))) {
            ASSERT_TRUE(QFile::rename(file + QStringLiteral(".aside"), file));
        }
    }
    QStringList told;
    QObject::connect(session.get(), &Session::dialogRequested,
                     [&told](const SessionDialog& dialog) { told.append(dialog.text); });
    env->clock.advance(1000);
    ASSERT_TRUE(testsupport::drainQueues());
    ASSERT_TRUE(session->store());
    EXPECT_EQ(told, QStringList());
    EXPECT_TRUE(logic.getCurrentLoginUser()) << "the agent's own row";
    EXPECT_EQ(switches(session->settings()), off);

    // He changes one setting: the others stay his.
    session->settings().setVoice(2);
    ASSERT_TRUE(session->settings().saveSetting());
    logic.logout();
    ASSERT_TRUE(testsupport::drainQueues());
    logic.initUserDBWithPin(pin);
    ASSERT_TRUE(CurrentSession::current() && CurrentSession::currentStore());
    EXPECT_EQ(switches(CurrentSession::current()->settings()), off);
    EXPECT_EQ(CurrentSession::current()->settings().voice(), 2u);
    elsewhere.expectUnchanged("the link's target");
    logic.logout();
    ASSERT_TRUE(testsupport::drainQueues());
}

// Clearing the pictures empties the app's folders: through a link in their place it would empty
// someone else's.
TEST_F(PrivatePathsTest, ClearingThePicturesThroughALinkEmptiesNothingElsewhere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Elsewhere pictures(dir.filePath(QStringLiteral("pictures")));
    const Elsewhere cache(dir.filePath(QStringLiteral("cache")));
    const QString picDir = dir.filePath(QStringLiteral("AppData/agent/picPath/"));
    const QString cacheDir = dir.filePath(QStringLiteral("cache/images"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("AppData/agent"))));
    ASSERT_TRUE(QFile::link(pictures.folder, QDir::cleanPath(picDir)));
    ASSERT_TRUE(QFile::link(cache.folder, cacheDir));
    const QString savedCache = ImageLoader::shared().cacheDir();
    ImageLoader::shared().setCacheDir(cacheDir);

    EXPECT_TRUE(ChatDataCleaner::clearPictureCache(picDir));
    ImageLoader::shared().setCacheDir(savedCache);

    pictures.expectUnchanged("picture folder");
    cache.expectUnchanged("picture cache");
    EXPECT_FALSE(QFileInfo(cacheDir).exists() || QFileInfo(cacheDir).isSymLink());
    EXPECT_TRUE(QFileInfo(picDir).isDir() && !QFileInfo(QDir::cleanPath(picDir)).isSymLink());
}

} // namespace
