#include "Log/QWCDDBManager.h"

#include <QDir>
#include <QStandardPaths>

QWCDDBManager& QWCDDBManager::sharedInstance() {
    static QWCDDBManager manager;
    return manager;
}

QWCDDBManager::QWCDDBManager() {
    const QString documents =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Documents");
    QDir().mkpath(documents);
    storePath_ = documents + QStringLiteral("/1111_log.s");
}
