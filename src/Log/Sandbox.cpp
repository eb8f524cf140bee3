#include "Log/Sandbox.h"

#include "DBModel/UserStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString libraryPath(const QString& sub) {
    const QString path = UserStore::rootDir() + QStringLiteral("/Library/") + sub;
    Sandbox::touch(path);
    return path;
}

} // namespace

QString Sandbox::tmpPath() {
    return libraryPath(QStringLiteral("tmp"));
}

QString Sandbox::libCachePath() {
    return libraryPath(QStringLiteral("Caches"));
}

QString Sandbox::libPrefPath() {
    return libraryPath(QStringLiteral("Preference"));
}

QString Sandbox::docPath() {
    return UserStore::rootDir() + QStringLiteral("/Documents");
}

QString Sandbox::appPath() {
    return QDir::homePath() + u'/' + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
           QStringLiteral(".app");
}

bool Sandbox::touch(const QString& path) {
    return QFileInfo::exists(path) || QDir().mkpath(path);
}

bool Sandbox::touchFile(const QString& path) {
    if (QFileInfo::exists(path)) {
        return true;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

bool Sandbox::remove(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}
