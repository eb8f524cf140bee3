/*
 * Carries out the clearing actions of the chat settings and tells the agent the outcome. The
 * public slots-like actions take the store or picture folder from the session, pass it to the
 * static functions that do the work, and hand the result to report(), which emits one toast.
 */
#include "presenter/settings/ChatDataCleaner.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/Session.h"
#include "platform/log/Log.h"
#include "platform/net/ImageLoader.h"
#include "platform/store/PrivateFiles.h"
#include "platform/store/Store.h"

ChatDataCleaner::ChatDataCleaner(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

void ChatDataCleaner::clearChatList() {
    Log::info(QStringLiteral("用户清空聊天列表"));
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    // Without a store the static function is not called and the result is a failure.
    report(store && clearList(*store), QStringLiteral("清空聊天列表成功"), QStringLiteral("清空聊天列表"));
}

void ChatDataCleaner::clearAllMsg() {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    report(store && clearAllRecords(*store), QStringLiteral("清空所有聊天记录成功"),
           QStringLiteral("清空所有聊天记录"));
}

void ChatDataCleaner::clearCache() {
    Log::info(QStringLiteral("用户清空本地缓存"));
    // Without a session the folder is empty, so only the image loader's disk cache is cleared, and
    // that alone decides the outcome.
    report(clearPictureCache(session_ ? session_->getPicDir() : QString()),
           QStringLiteral("清空本地缓存成功"), QStringLiteral("清空本地缓存"));
}

// what is the action's name and is put into the failure text: 清空聊天列表 gives 清空聊天列表失败，请稍后重试.
void ChatDataCleaner::report(bool ok, const QString& success, const QString& what) {
    if (ok) {
        emit toast(success);
        return;
    }
    Log::info(QStringLiteral("error: %1 failed").arg(what));
    emit toast(QStringLiteral("%1失败，请稍后重试").arg(what));
}

bool ChatDataCleaner::clearList(store::Store& store) {
    return store.write([](store::WriteContext& w) { LastMessageDB::hideAll(w); });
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
    // An empty path means no folder is known, and nothing must be removed for it.
    if (!picDir.isEmpty()) {
        if (!store::removePrivateFolder(picDir)) {
            ok = false;
        }
        // Tried even when the removal failed, so that pictures have a folder to go to; ok keeps
        // the earlier failure.
        if (!store::makePrivateFolder(picDir)) {
            ok = false;
        }
    }
    return ok;
}
