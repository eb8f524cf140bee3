#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/dispatch/Dispatch.h"

namespace {

const QString kStoreNotOpened = QStringLiteral("本地聊天记录无法打开");
const DialogKind kStoreNotOpenedNotice{"the store cannot open"};

} // namespace

void LogicManager::initUserDBWithPin(const QString& pin, std::function<void()> afterOpen) {
    dispatch::runOnMainSync([this, pin, afterOpen = std::move(afterOpen)]() mutable {
        // The store and the pin are the session's: those of the one that signed in.
        Session& session = *CurrentSession::begin(*this);
        setCurrentPin(pin);
        session.setFilterWords(UserDefaulManager::getFilters());
        // A download the dropped link cut never ends: each sign-in may start it again.
        session.clearDownloading();
        // The session opens its store, once however many ask; what follows the sign-in works in the store,
        // so it follows the opening, with the store or without it.
        session.prepareStore(pin, std::move(afterOpen));
    });
}

void LogicManager::followStore(Session& session) {
    QObject::connect(&session, &Session::storeNotOpened, &session, [] {
        CurrentSession::showDialog(
            {kStoreNotOpened, QStringLiteral("确定"), nullptr, QString(), nullptr, &kStoreNotOpenedNotice});
    });
    // A store that opened after all, at a later sign-in, makes the notice untrue: it goes, whichever session
    // asked for it.
    QObject::connect(&session, &Session::storeOpened, &session,
                     [&session] { emit session.dialogWithdrawn(&kStoreNotOpenedNotice); });
}

SystemSetting& LogicManager::settings() {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->settings() : *idleSettings_;
}

bool LogicManager::dataBaseIsReady() const {
    return CurrentSession::currentStore() != nullptr;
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
