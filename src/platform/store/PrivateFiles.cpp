#include "platform/store/PrivateFiles.h"

#include "platform/log/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace store {

namespace {
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
// The bits of the mode: owner, group and others (Qt's "user" bits are the owner's, seen by this process).
constexpr QFile::Permissions kEveryUser = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// The path without a trailing "/": with one, the system resolves a link at its end as it checks it.
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isLink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

// Removes a link that stands in the place of one of the app's files or folders; what it points at is
// left as it is.
bool removeLink(const QString& path, const char* replacedBy) {
    Log::info(
        QStringLiteral("%1 is a link: replaced by %2 of the app's own").arg(path, QLatin1String(replacedBy)));
    if (!QFile::remove(path)) {
        Log::info(QStringLiteral("cannot remove the link %1").arg(path));
        return false;
    }
    return true;
}

} // namespace

bool makePrivateFolder(const QString& path) {
    const QString folder = cleanAbsolute(path);
    if (isLink(folder) && !removeLink(folder, "a folder")) {
        return false;
    }
    // The missing folders, nearest to the root last. A dangling link is there: creating a folder in its
    // place fails.
    QStringList missing;
    QString at = folder;
    while (!QFileInfo::exists(at) && !isLink(at)) {
        missing.append(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        if (!QDir().mkdir(*it, kOwnerFolder) && !QFileInfo(*it).isDir()) {
            Log::info(QStringLiteral("cannot create the folder %1").arg(*it));
            return false;
        }
    }
    if (!QFileInfo(folder).isDir() || isLink(folder) || !QFile::setPermissions(folder, kOwnerFolder)) {
        Log::info(QStringLiteral("cannot make the folder %1 private").arg(folder));
        return false;
    }
    return true;
}

bool makePrivateFile(const QString& path) {
    if (isLink(path)) {
        Log::info(QStringLiteral("%1 is a link: refused, and what it points at is left alone").arg(path));
        return false;
    }
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // Made with its mode at once, so no other user can open it in between.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) && !QFileInfo::exists(path)) {
            Log::info(QStringLiteral("cannot create %1").arg(path));
            return false;
        }
    }
    if (isLink(path) || !QFile::setPermissions(path, kOwnerFile)) {
        Log::info(QStringLiteral("cannot make %1 private").arg(path));
        return false;
    }
    return true;
}

bool makePrivateTree(const QString& folder) {
    const QFileInfo top(folder);
    if (!top.exists() || top.isSymLink() || !top.isDir()) {
        return true;
    }
    bool all = true;
    const auto secure = [&all](const QFileInfo& entry) {
        if (entry.isSymLink()) {
            return;
        }
        const QFile::Permissions wanted = entry.isDir() ? kOwnerFolder : kOwnerFile;
        // Only what differs is changed: a large picture cache costs a read of its folder, not a write per
        // file.
        if ((entry.permissions() & kEveryUser) != wanted &&
            !QFile::setPermissions(entry.absoluteFilePath(), wanted)) {
            Log::info(QStringLiteral("cannot make %1 private").arg(entry.absoluteFilePath()));
            all = false;
        }
    };
    secure(top);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        secure(it.fileInfo());
    }
    return all;
}

bool writePrivateFile(const QString& path, const QByteArray& data) {
    // QSaveFile writes through a link to the file it points at; the link goes first, and the file written
    // takes its place.
    if (isLink(path) && !removeLink(path, "a file")) {
        return false;
    }
    QSaveFile file(path);
    // The file is written under another name and renamed over the old one at the commit: its mode is
    // set before the first byte, on what is written, not on the file it replaces.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerFile) ||
        file.write(data) != data.size() || !file.commit()) {
        Log::info(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

bool removePrivateFolder(const QString& path) {
    const QString folder = cleanAbsolute(path);
    if (isLink(folder)) {
        // Removing a folder's content through a link would empty the folder it points at.
        Log::info(QStringLiteral("%1 is a link: removed, and what it points at is left alone").arg(folder));
        return QFile::remove(folder);
    }
    return !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
}

} // namespace store
