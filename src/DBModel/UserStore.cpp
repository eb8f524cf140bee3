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
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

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

void UserStore::makeAppFoldersPrivate() {
    for (QString folder : {rootDir(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                           QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)}) {
        // The organisation's folder above the app's holds this app's files alone.
        const QFileInfo app(folder);
        if (!QCoreApplication::organizationName().isEmpty() &&
            app.dir().dirName() == QCoreApplication::organizationName()) {
            folder = app.absolutePath();
        }
        if (!store::makePrivateTree(folder)) {
            Log::info(QStringLiteral("the folder %1 is not wholly private").arg(folder));
        }
    }
}

QStringList UserStore::accountDirs(const QString& pin) {
    return {QFileInfo(rootDir() + QLatin1Char('/') + storeRelativePath(pin)).absolutePath(),
            rootDir() + QLatin1Char('/') + pinToDirName(pin)};
}

store::Store::OpenResult UserStore::open(const QString& pin) {
    for (const QString& folder : accountDirs(pin)) {
        if (!store::makePrivateTree(folder)) {
            Log::info(QStringLiteral("the folder %1 is not wholly private").arg(folder));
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
    for (const QString& folder : {picDir(pin), voiceDir(pin)}) {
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
