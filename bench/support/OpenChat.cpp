#include "OpenChat.h"

#include "Facade/CurrentSession.h"
#include "platform/store/Store.h"
#include "viewController/Chat/ChatViewController.h"

namespace benchchat {

UserDB userOf(const QString& key) {
    return *CurrentSession::currentStore()->main().findFirst(&UserDB::pin, key);
}

std::unique_ptr<ChatViewController> openChat(const UserDB& user) {
    auto chat = std::make_unique<ChatViewController>();
    chat->setUserModel(user);
    chat->resize(375, 667);
    chat->loadViewIfNeeded();
    chat->show();
    chat->beginAppearanceTransition(true, false);
    chat->endAppearanceTransition();
    chat->scollTableviewToBottom(false);
    (void)chat->grab();
    return chat;
}

} // namespace benchchat
