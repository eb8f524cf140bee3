#pragma once

#include "platform/store/Store.h"

#include <QString>
#include <QStringList>

// Where the per-user store lies: one file per agent under the app-data folder,
// and the agent's media folders beside it. The session that signs the agent in
// opens the store and holds it.
class UserStore {
public:
    static const store::Schema& schema();

    // The app-data folder everything lies under; tests point it at a temporary folder.
    static QString rootDir();
    static void setRootDir(const QString& dir);

    // Lower-case hex MD5 of the pin exactly as given.
    static QString pinToDirName(const QString& pin);
    // "160901_<pinToDirName>/yq_tradeDesk.s", or "160901_default/yq_tradeDesk.s" for an empty pin.
    static QString storeRelativePath(const QString& pin);

    // Opens the pin's store file, creating it when missing. The agent's folders (the store's and the
    // media's) and all in them are made the owner's alone first, as an earlier build may have left them,
    // unless the data root was brought into line already and is still the owner's alone.
    static store::Store::OpenResult open(const QString& pin);

    // Makes the app's own folders (the data root, the cache and the settings, with the organisation's
    // folder above each) and all in them the owner's alone: an earlier build may have left them open to
    // other users. Run at every start; each folder is walked once and stamped, since what this build
    // makes is private from its creation and the picture folders only grow, and walked again when the
    // folder or its stamp has been opened to others since (a copy put back, a chmod).
    static void makeAppFoldersPrivate();
    // The folders that hold one agent's store and media.
    static QStringList accountDirs(const QString& pin);
    static QString picDir(const QString& pin);
    static QString voiceDir(const QString& pin);
    // Creates both media folders when missing.
    static void createPath(const QString& pin);
    // A new file path in the folder, named after a new guid; nothing is created.
    static QString guidJpgFilePath(const QString& pin);
    static QString guidWavPath(const QString& pin);
};
