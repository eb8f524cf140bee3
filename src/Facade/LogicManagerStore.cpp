#include "Facade/CurrentSession.h"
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

// Opens the pin's store in the session and hands `then` the session once the store has opened, at once or on
// one more try a little later, or once that try failed too (then without a store, and the agent is told).
// Until the try, what the server sends waits for the store; if the try fails too, it is dropped
// unacknowledged and the server sends it again at the next sign-in. Nothing follows for a session that has
// ended, or that is no longer the current one, by the time of the try.
void openUserStore(const std::shared_ptr<Session>& session, const QString& pin,
                   std::function<void(Session&)> then) {
    const store::Store::OpenResult result = session->openStore(pin);
    if (result.store) {
        then(*session);
        return;
    }
    Log::info(QStringLiteral("store not opened: %1").arg(result.error));
    session->awaitStore();
    dispatch::runOnMainAfter(kStoreRetryMs,
                             [weak = std::weak_ptr<Session>(session), pin, then = std::move(then)] {
                                 const std::shared_ptr<Session> still = weak.lock();
                                 if (!still || still->ended() || CurrentSession::current() != still) {
                                     return;
                                 }
                                 const store::Store::OpenResult retry = still->openStore(pin);
                                 if (!retry.store) {
                                     Log::info(QStringLiteral("store not opened: %1").arg(retry.error));
                                     // Without his store the agent's chats are neither shown nor kept: he is
                                     // to know.
                                     if (still->storeRefused()) {
                                         CurrentSession::showDialog({kStoreNotOpened, QStringLiteral("确定"),
                                                                     nullptr, QString(), nullptr});
                                     }
                                 }
                                 then(*still);
                             });
}

} // namespace

void LogicManager::initUserDBWithPin(const QString& pin, std::function<void()> afterOpen) {
    dispatch::runOnMainSync([this, pin, afterOpen = std::move(afterOpen)]() mutable {
        // The store and the pin are the session's: those of the one that signed in.
        Session& session = *CurrentSession::begin(*this);
        setCurrentPin(pin);
        session.setFilterWords(UserDefaulManager::getFilters());
        // A download the dropped link cut never ends: each sign-in may start it again.
        session.clearDownloading();
        // What depends on the store waits for it: a store that opens on its retry gets the agent's row and
        // settings as one that opens at once, or the first setting changed would save the defaults over his.
        openUserStore(session.shared_from_this(), pin,
                      [this, pin, afterOpen = std::move(afterOpen)](Session& opened) {
                          createPath();
                          if (const std::shared_ptr<store::Store> store = opened.store()) {
                              if (const std::optional<UserDB> me =
                                      DBHelper::createMeWithPin(*store, pin, currentAppPin())) {
                                  opened.setAgentRow(me->id);
                              }
                          }
                          // The settings are the session's, from its store.
                          SystemSetting& setting = opened.settings();
                          setting.loadSetting();
                          opened.getCurrentShop();
                          sendSetPushApns(setting.keepOnline());
                          if (afterOpen) {
                              afterOpen();
                          }
                          // What came while the store was still closed follows, as the lines after a
                          // sign-in follow its steps.
                          opened.storeReady();
                      });
    });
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
