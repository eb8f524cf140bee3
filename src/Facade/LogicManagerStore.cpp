#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"

#include "DBModel/DBHelper.h"
#include "DBModel/UserStore.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"

namespace {

constexpr qint64 kStoreRetryMs = 500;
const QString kStoreNotOpened = QStringLiteral("本地聊天记录无法打开");

// Opens the pin's store in the session; when it cannot be opened, tries once more a little later.
std::shared_ptr<store::Store> openUserStore(const std::shared_ptr<Session>& session, const QString& pin) {
    if (!session) {
        return nullptr;
    }
    const store::Store::OpenResult result = session->openStore(pin);
    if (result.store) {
        return result.store;
    }
    Log::info(QStringLiteral("store not opened: %1").arg(result.error));
    dispatch::runOnMainAfter(kStoreRetryMs, [weak = std::weak_ptr<Session>(session), pin] {
        const std::shared_ptr<Session> still = weak.lock();
        if (!still || still->ended()) {
            return;
        }
        const store::Store::OpenResult retry = still->openStore(pin);
        if (!retry.store) {
            Log::info(QStringLiteral("store not opened: %1").arg(retry.error));
            // Without his store the agent's chats are neither shown nor kept: he is to know.
            Session::showDialog({kStoreNotOpened, QStringLiteral("确定"), nullptr, QString(), nullptr});
        }
    });
    return nullptr;
}

} // namespace

void LogicManager::initUserDBWithPin(const QString& pin) {
    dispatch::runOnMainSync([this, pin] {
        // The store and the pin are the session's: those of the one that signed in.
        Session& session = *Session::begin(*this);
        setCurrentPin(pin);
        const std::shared_ptr<store::Store> store = openUserStore(session.shared_from_this(), pin);
        createPath();
        if (store) {
            if (const std::optional<UserDB> me = DBHelper::createMeWithPin(*store, pin, currentAppPin())) {
                session.setAgentRow(me->id);
            }
        }
        // The settings are the session's, from its store.
        SystemSetting& setting = session.settings();
        setting.loadSetting();
        session.setFilterWords(UserDefaulManager::getFilters());
        // A download the dropped link cut never ends: each sign-in may start it again.
        session.clearDownloading();
        getCurrentShop();
        sendSetPushApns(setting.keepOnline());
    });
}

SystemSetting& LogicManager::settings() {
    const std::shared_ptr<Session> session = Session::current();
    return session ? session->settings() : *idleSettings_;
}

bool LogicManager::dataBaseIsReady() const {
    return Session::currentStore() != nullptr;
}

QString LogicManager::pinToDirName() const {
    return UserStore::pinToDirName(currentPin());
}

void LogicManager::createPath() const {
    UserStore::createPath(currentPin());
}

QString LogicManager::getPicDir() const {
    return UserStore::picDir(currentPin());
}

QString LogicManager::getVoiceDir() const {
    return UserStore::voiceDir(currentPin());
}

QString LogicManager::getGuidJpgFilePath() const {
    return UserStore::guidJpgFilePath(currentPin());
}

QString LogicManager::getGuidWavPath() const {
    return UserStore::guidWavPath(currentPin());
}
