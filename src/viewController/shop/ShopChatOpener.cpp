/*
 * Leads from a customer's pin to a chat screen on the current navigation stack. openCustomerChat
 * has customerRow settle the application id and create the user, then passes the user to openChat,
 * or shows a notice when there is none. A caller that already has a user can go to openChat
 * directly. No state is kept between calls.
 */
#include "viewController/shop/ShopChatOpener.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/ChatToOpen.h"

std::optional<UserDB> ShopChatOpener::customerRow(const QString& customerPin, const QString& replyApp) {
    QString app = replyApp.trimmed();
    QString nick;
    if (const std::shared_ptr<store::Store> store = CurrentSession::currentStore()) {
        // Takes the first stored row that is no colleague's and has an application id. With an
        // empty reply id any such row supplies both id and nick; with reply id "a" only a row
        // under "a" matches. Without a match "a" is kept and the nick stays empty.
        for (const UserDB& row :
             store->main().fetch<UserDB>(store::key(&UserDB::rawPin) == customerPin.toLower())) {
            const QString storedApp = row.appID.value_or(QString());
            if (!row.isMate() && !storedApp.isEmpty() && (app.isEmpty() || app == storedApp)) {
                app = storedApp;
                nick = row.nick.value_or(QString());
                break;
            }
        }
    }
    // Checked after the lookup, because a stored row may have filled in an id the reply lacked.
    if (customerPin.isEmpty() || app.isEmpty() || app == QLatin1String(LogicManager::kMateAppId)) {
        Log::info(QStringLiteral("no application id known for customer %1: the chat is not opened")
                      .arg(customerPin));
        return std::nullopt;
    }
    UserDB user = LogicManager::sharedLogicManager().createUserWithPin(customerPin, nick, 0, app, nullptr);
    if (!user.pin) {
        return std::nullopt; // not saved: logged by the session core
    }
    return user;
}

void ShopChatOpener::openCustomerChat(const QString& customerPin, const QString& replyApp) {
    if (const std::optional<UserDB> user = customerRow(customerPin, replyApp)) {
        openChat(*user);
        return;
    }
    CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("无法识别该客户,不能发起会话"), 1);
}

void ShopChatOpener::openChat(const UserDB& user) {
    // Tested before a screen is created, so none is left over when there is no shell to push it
    // on.
    AppShell* shell = AppShell::shared();
    if (!shell) {
        return;
    }
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    if (auto* chat = dynamic_cast<ChatToOpen*>(screen)) {
        // The user is set before the push, so the chat knows its partner by the time it is shown.
        chat->setUserModel(user);
    } else if (!screen) {
        // Until the chat screen is built, an empty screen titled with the partner stands in for it.
        screen = new QWBaseController();
        screen->setTitle(user.nick.value_or(user.rawPin.value_or(QString())));
        screen->setObjectName(QStringLiteral("chatController"));
    }
    shell->currentNavPush(screen);
}
