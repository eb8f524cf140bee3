#include "Log/Sandbox.h"

#include "DBModel/UserStore.h"
#include "platform/store/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The Library folders hold the agent's files (the console's screenshot among
// them): the owner's alone, like the rest of the app-data folder, also when an
// earlier run left them open to others.
QString libraryPath(const QString& sub) {
    const QString library = UserStore::rootDir() + QStringLiteral("/Library");
    const QString path = library + u'/' + sub;
    // What fails is logged by the helper; the path is answered all the same.
    [[maybe_unused]] const bool made = store::makePrivateFolder(library) && store::makePrivateFolder(path);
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
