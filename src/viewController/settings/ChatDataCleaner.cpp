/*
 * Carries out the clearing actions of the chat settings: two on the message store, each inside a
 * single write, and one on picture files. The store actions return the result of their write,
 * while the file action goes through all its steps and reports failure if any of them failed.
 */
#include "viewController/settings/ChatDataCleaner.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "platform/net/ImageLoader.h"
#include "platform/store/PrivateFiles.h"
#include "platform/store/Store.h"

#include <QDir>

bool ChatDataCleaner::clearList(store::Store& store) {
    return store.write([](store::WriteContext& w) {
        w.updateWhere<LastMessageDB>(store::key(&LastMessageDB::isHide) == false,
                                     {store::assign(&LastMessageDB::isHide, std::optional<bool>(true))});
    });
}

bool ChatDataCleaner::clearAllRecords(store::Store& store) {
    return store.write([](store::WriteContext& w) {
        // The users' links first, so that no row points at a deleted message.
        w.updateWhere<UserDB>(store::key(&UserDB::lastMessage).isNotNil(),
                              {store::assign(&UserDB::lastMessage, store::Ref<MessageDB>())});
        // An empty condition matches every row.
        w.removeWhere<LastMessageDB>({});
        w.removeWhere<MessageDB>({});
    });
}

bool ChatDataCleaner::clearPictureCache(const QString& picDir) {
    bool ok = ImageLoader::shared().clearDiskCache();
    // An empty path must be skipped: QDir takes it as the current directory, which would then be
    // deleted with all its content.
    if (!picDir.isEmpty()) {
        QDir dir(picDir);
        if (dir.exists() && !dir.removeRecursively()) {
            ok = false;
        }
        // removeRecursively deletes the folder itself too, so it is made again; a folder that was
        // missing from the start is created here as well.
        if (!store::makePrivateFolder(picDir)) {
            ok = false;
        }
    }
    return ok;
}
