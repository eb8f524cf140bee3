#include "LoopbackPlatform.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"
#include "protocol/QwShopProtocol.h"
#include "testmain/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace testsupport {

// The temporary folder is declared before folder_, so its path exists by the time folder_ takes
// it.
TestEnvironment::TestEnvironment(int network, Time time, const QString& folder)
    : reachability(network), manualClock_(time == Time::Manual),
      folder_(folder.isEmpty() ? temporary_.path() : folder) {
    UserDefaults::setStandardPath(folder_ + QStringLiteral("/UserDefaults.ini"));
    UserStore::setRootDir(folder_ + QStringLiteral("/AppData"));
    // The singletons get plain pointers to this object's members, so it has to outlive whatever
    // uses them.
    Reachability::setInstance(&reachability);
    SecretStore::setShared(&secrets);
    if (manualClock_) {
        Clock::setInstance(&clock);
    }
}

// Takes the pointers out before the members they point to are destroyed; the clock only if it was
// put in.
TestEnvironment::~TestEnvironment() {
    if (manualClock_) {
        Clock::setInstance(nullptr);
    }
    SecretStore::setShared(nullptr);
    Reachability::setInstance(nullptr);
}

// Without a valid folder no session is begun and store stays null. The root is set before the
// store opens, so that the agent's files land in this folder.
AgentStore::AgentStore(const QString& pin) {
    if (!dir_.isValid()) {
        return;
    }
    UserStore::setRootDir(dir_.path());
    CurrentSession::begin(LogicManager::sharedLogicManager());
    store = CurrentSession::current()->openStore(pin).store;
    LogicManager::sharedLogicManager().setCurrentPin(pin);
}

AgentStore::~AgentStore() {
    // The folder is destroyed before the store member, so this reference is let go here, ahead of
    // the session's end and the folder's removal.
    store.reset();
    CurrentSession::end();
    UserStore::setRootDir(QString());
}

// Keeps the session it found, so the destructor unregisters from the same dispatcher even when
// another session has become current by then.
RegisteredHandlers::RegisteredHandlers(std::initializer_list<Entry> entries)
    : entries_(entries), session_(CurrentSession::current()) {
    if (!session_) {
        return;
    }
    for (const auto& [type, handler] : entries_) {
        regist_session_handler(session_->dispatcher(), *session_, QLatin1String(type), handler,
                               MessageModelDispatcher::Role::ordinary);
    }
}

RegisteredHandlers::~RegisteredHandlers() {
    if (!session_) {
        return;
    }
    for (const auto& [type, handler] : entries_) {
        unregist_session_handler(session_->dispatcher(), QLatin1String(type), handler);
    }
}

// Both servers listen first, since the file written below carries their addresses. The file is
// closed on return, so a caller can load it straight away.
QString LoopbackPlatform::start(const QString& folder) {
    if (!server.listen() || !services.listen()) {
        return QStringLiteral("the local platform cannot listen on loopback");
    }
    server.addAccount(kAgentPin, kAgentPassword);
    services.setMessageServer(QStringLiteral("127.0.0.1"), server.port(), false);
    QJsonObject test;
    // All the HTTP services share one base address; only the message server has its own.
    for (const char* key : {"loginToken", "locate", "jump", "report", "goods", "account", "plugin", "app"}) {
        test.insert(QString::fromLatin1(key), services.baseUrl());
    }
    test.insert(QStringLiteral("messageServer"), server.address());
    endpointsFile = folder + QStringLiteral("/endpoints.json");
    QFile file(endpointsFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("test"), test}}).toJson()) < 0) {
        return QStringLiteral("cannot write %1").arg(endpointsFile);
    }
    return QString();
}

QString pointClientAt(const QString& endpointsFile) {
    // A file that does not load leaves the settings below untouched.
    if (const QString error = Endpoints::load(endpointsFile); !error.isEmpty()) {
        return QStringLiteral("endpoints: ") + error;
    }
    UserDefaulManager::setAutoLogin(false);
    // The message server of these files speaks plain TCP.
    UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
    LogicManager::sharedLogicManager().setConnection(2);
    return QString();
}

QString LoopbackPlatform::startAndSignIn(const QString& folder) {
    QString error = start(folder);
    if (error.isEmpty()) {
        error = pointClientAt(endpointsFile);
    }
    return error.isEmpty() ? signIn() : error;
}

QString execOnStoreFile(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    QString error;
    // Opened without the create flag, so a wrong path is an error and not a new empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return error;
}

QString signIn(const QString& pin, const QString& password) {
    // One deadline covers both waits: if the answer takes 4000 ms, the store has 11000 ms left.
    const QDeadlineTimer deadline(15000);
    const auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    LogicManager& logic = LogicManager::sharedLogicManager();
    // Shared with the answer, which may come after this has given up.
    struct Answer {
        bool answered = false;
        std::optional<LogicError> error;
    };
    const auto answer = std::make_shared<Answer>();
    logic.login(pin, password, false, 1, 1, true, QString(),
                [answer](const QVariant&, const std::optional<LogicError>& e) {
                    answer->answered = true;
                    answer->error = e;
                });
    if (!waitUntil([&] { return answer->answered; }, remaining())) {
        return QStringLiteral("sign-in did not answer");
    }
    if (const std::optional<LogicError>& error = answer->error) {
        return QStringLiteral("sign-in failed: %1 %2").arg(error->code).arg(error->localizedDescription);
    }
    // An answer without an error is not enough: the facade must also count as logged in and the
    // store be open.
    if (!waitUntil([&] { return logic.isLogined() && CurrentSession::currentStore(); }, remaining())) {
        return QStringLiteral("signed in without the agent's store");
    }
    return QString();
}

QString signInSession(const MessageServer& server, const QString& pin, const QString& password) {
    const std::shared_ptr<Session> session = CurrentSession::current();
    if (!session) {
        return QStringLiteral("no session to sign in");
    }
    QwShopProtocol& protocol = session->protocol();
    SessionFacts facts;
    facts.username = pin;
    facts.password = password;
    facts.presence = QStringLiteral("1");
    facts.uuid = QStringLiteral("device-1");
    facts.authClientType = QStringLiteral("mvk_ios");
    UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
    protocol.login(server.address(), false, std::make_shared<const SessionFacts>(std::move(facts)));
    // The protocol having an aid is what counts as signed in here.
    if (!waitUntil([&] { return !protocol.aid().isEmpty(); })) {
        return QStringLiteral("the session did not sign in");
    }
    return QString();
}

// Without a session it still drains the links. The session stays current afterwards; only its link
// is ended.
bool endSession() {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->protocol().disconnect();
    }
    // The socket queue ends the link, and the hops to the main thread that the last lines made run; the
    // connection then closes.
    return drainLinks();
}

} // namespace testsupport
