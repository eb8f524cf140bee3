#include "viewController/shop/ShopChatOpener.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/AppShell.h"
#include "LogicManager/ChatScreen.h"
#include "LogicManager/LogicManager.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/store/Store.h"
#include "platform/ui/Storyboard.h"

UserDB ShopChatOpener::customerRow(const QString& customerPin) {
    QString app;
    QString nick;
    if (const std::shared_ptr<store::Store> store = UserStore::current()) {
        for (const UserDB& row :
             store->main().fetch<UserDB>(store::key(&UserDB::rawPin) == customerPin.toLower())) {
            if (!row.isMate()) {
                app = row.appID.value_or(QString());
                nick = row.nick.value_or(QString());
                break;
            }
        }
    }
    return LogicManager::sharedLogicManager().createUserWithPin(customerPin, nick, 0, app, nullptr);
}

void ShopChatOpener::openChat(const UserDB& user) {
    AppShell* shell = AppShell::shared();
    if (!shell) {
        return;
    }
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    if (auto* chat = dynamic_cast<ChatScreen*>(screen)) {
        chat->setUserModel(user);
    } else if (!screen) {
        // Until the chat screen is built, an empty screen titled with the partner stands in for it.
        screen = new QWBaseController();
        screen->setTitle(user.nick.value_or(user.rawPin.value_or(QString())));
        screen->setObjectName(QStringLiteral("chatController"));
    }
    shell->currentNavPush(screen);
}
