#include "DBModel/UserStore.h"

#include "DBModel/LastFace.h"
#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/OrgGroupDB.h"
#include "DBModel/PluginDB.h"
#include "DBModel/RecommendationGoodsDB.h"
#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "DBModel/ShopDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/SystemSettingDB.h"
#include "DBModel/UserDB.h"
#include "platform/log/Log.h"
#include "platform/store/PrivateFiles.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex& storeMutex() {
    static QMutex mutex;
    return mutex;
}

QString& rootOverride() {
    static QString dir;
    return dir;
}

QString newGuid() {
    return QwShopProtocolUtils::createUUID();
}

} // namespace

const store::Schema& UserStore::schema() {
    static const store::Schema schema{1,
                                      {
                                          &UserDB::info().meta,
                                          &MessageDB::info().meta,
                                          &LastMessageDB::info().meta,
                                          &MessageExtendInfoDB::info().meta,
                                          &MessageTipDB::info().meta,
                                          &OrgGroupDB::info().meta,
                                          &ShopDB::info().meta,
                                          &SystemSettingDB::info().meta,
                                          &SystemMessageGroupDB::info().meta,
                                          &SystemMessageDB::info().meta,
                                          &ShortReplyGroupDB::info().meta,
                                          &ShortReplyDB::info().meta,
                                          &ReplyFirstDB::info().meta,
                                          &ReplyLeaveDB::info().meta,
                                          &ReplyHuangDB::info().meta,
                                          &PluginDB::info().meta,
                                          &RecommendationGoodsDB::info().meta,
                                          &LastFace::info().meta,
                                      }};
    return schema;
}

QString UserStore::rootDir() {
    QMutexLocker lock(&storeMutex());
    if (!rootOverride().isEmpty()) {
        return rootOverride();
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void UserStore::setRootDir(const QString& dir) {
    QMutexLocker lock(&storeMutex());
    rootOverride() = dir;
}

QString UserStore::pinToDirName(const QString& pin) {
    return QString::fromLatin1(QCryptographicHash::hash(pin.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString UserStore::storeRelativePath(const QString& pin) {
    const QString folder = pin.isEmpty() ? QStringLiteral("default") : pinToDirName(pin);
    return QStringLiteral("160901_%1/yq_tradeDesk.s").arg(folder);
}

namespace {

// Marks a folder that has been brought into line once: every folder and file in it was made the owner's
// alone. What this build makes is private from its creation, so the walk over folders that only grow (the
// pictures, the picture cache) is needed once, not at every start.
const QString kPrivateStamp = QStringLiteral(".private-modes");

// The folder of the app's files that start-up brings into line: the organisation's folder above the app's
// folder, which holds this app's files alone, or else the app's folder itself.
QString appFolder(const QString& folder) {
    const QFileInfo app(folder);
    if (!QCoreApplication::organizationName().isEmpty() &&
        app.dir().dirName() == QCoreApplication::organizationName()) {
        return app.absolutePath();
    }
    return folder;
}

// The entry is of the type, this user's, and closed to the group and to others. A link in the stamp's
// place is not the app's stamp: it is looked at itself, not followed.
bool ownersAlone(const QString& path, mode_t type, bool followLink) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if ((followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0) {
        return false;
    }
    return (status.st_mode & S_IFMT) == type && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The stamp holds while the folder and the stamp are still the owner's alone: a tree put back from a copy,
// copied, or opened with chmod since it was walked shows it on them, and is walked again. Two looks at the
// system, whatever the folder holds.
bool broughtIntoLine(const QString& folder) {
    return ownersAlone(folder, S_IFDIR, true) &&
           ownersAlone(folder + QLatin1Char('/') + kPrivateStamp, S_IFREG, false);
}

} // namespace

void UserStore::makeAppFoldersPrivate() {
    for (const QString& location :
         {rootDir(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
          QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)}) {
        const QString folder = appFolder(location);
        // A folder not there yet is made private when it is made.
        if (broughtIntoLine(folder) || !QFileInfo(folder).isDir()) {
            continue;
        }
        if (!store::makePrivateTree(folder)) {
            Log::info(QStringLiteral("the folder %1 is not wholly private").arg(folder));
        }
        // Also after a file that refused its mode: walking every file again at each start would not mend it.
        if (!store::writePrivateFile(folder + QLatin1Char('/') + kPrivateStamp, QByteArrayLiteral("1\n"))) {
            Log::info(QStringLiteral("the folder %1 will be brought into line again").arg(folder));
        }
    }
}

QStringList UserStore::accountDirs(const QString& pin) {
    return {QFileInfo(rootDir() + QLatin1Char('/') + storeRelativePath(pin)).absolutePath(),
            rootDir() + QLatin1Char('/') + pinToDirName(pin)};
}

store::Store::OpenResult UserStore::open(const QString& pin) {
    // Once the app's folders were brought into line, the agent's are too.
    if (!broughtIntoLine(appFolder(rootDir()))) {
        for (const QString& folder : accountDirs(pin)) {
            if (!store::makePrivateTree(folder)) {
                Log::info(QStringLiteral("the folder %1 is not wholly private").arg(folder));
            }
        }
    }
    return store::Store::open(rootDir() + QLatin1Char('/') + storeRelativePath(pin), schema());
}

QString UserStore::picDir(const QString& pin) {
    return rootDir() + QLatin1Char('/') + pinToDirName(pin) + QStringLiteral("/picPath/");
}

QString UserStore::voiceDir(const QString& pin) {
    return rootDir() + QLatin1Char('/') + pinToDirName(pin) + QStringLiteral("/voicePath/");
}

void UserStore::createPath(const QString& pin) {
    Log::info(QStringLiteral("图片文件路径:%1").arg(picDir(pin)));
    Log::info(QStringLiteral("声音文件路径:%1").arg(voiceDir(pin)));
    // The agent's folder first: each folder the app names is made (or a link in its place replaced) on
    // its own, so that nothing is made through a link.
    for (const QString& folder :
         {rootDir() + QLatin1Char('/') + pinToDirName(pin), picDir(pin), voiceDir(pin)}) {
        if (!store::makePrivateFolder(folder)) {
            Log::info(QStringLiteral("媒体文件夹无法创建:%1").arg(folder));
        }
    }
}

QString UserStore::guidJpgFilePath(const QString& pin) {
    return picDir(pin) + QStringLiteral("/%1.jpg").arg(newGuid());
}

QString UserStore::guidWavPath(const QString& pin) {
    return voiceDir(pin) + QStringLiteral("/%1.wav").arg(newGuid());
}
