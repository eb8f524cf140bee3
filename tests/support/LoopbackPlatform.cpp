#include "LoopbackPlatform.h"

#include "DBModel/UserStore.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/SerialQueue.h"
#include "protocol/QwShopProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <functional>

namespace testsupport {

namespace {

// Runs the main loop until the predicate holds or the time runs out. Benchmarks
// use this library too, so it cannot borrow the test main's helper.
bool waitFor(const std::function<bool()>& predicate, QDeadlineTimer deadline) {
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace

TestEnvironment::TestEnvironment(int network, Time time, const QString& folder)
    : reachability(network), manualClock_(time == Time::Manual),
      folder_(folder.isEmpty() ? temporary_.path() : folder) {
    UserDefaults::setStandardPath(folder_ + QStringLiteral("/UserDefaults.ini"));
    UserStore::setRootDir(folder_ + QStringLiteral("/AppData"));
    Reachability::setInstance(&reachability);
    SecretStore::setShared(&secrets);
    if (manualClock_) {
        Clock::setInstance(&clock);
    }
}

TestEnvironment::~TestEnvironment() {
    if (manualClock_) {
        Clock::setInstance(nullptr);
    }
    SecretStore::setShared(nullptr);
    Reachability::setInstance(nullptr);
}

AgentStore::AgentStore(const QString& pin) {
    if (!dir_.isValid()) {
        return;
    }
    UserStore::setRootDir(dir_.path());
    Session::begin(LogicManager::sharedLogicManager());
    store = Session::current()->openStore(pin).store;
    LogicManager::sharedLogicManager().setCurrentPin(pin);
}

AgentStore::~AgentStore() {
    store.reset();
    Session::end();
    UserStore::setRootDir(QString());
}

RegisteredHandlers::RegisteredHandlers(std::initializer_list<Entry> entries)
    : entries_(entries), session_(Session::current()) {
    if (!session_) {
        return;
    }
    for (const auto& [type, handler] : entries_) {
        regist_session_handler(session_->dispatcher(), *session_, QLatin1String(type), handler);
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

QString LoopbackPlatform::start(const QString& folder) {
    if (!server.listen() || !services.listen()) {
        return QStringLiteral("the local platform cannot listen on loopback");
    }
    server.addAccount(kAgentPin, kAgentPassword);
    services.setMessageServer(QStringLiteral("127.0.0.1"), server.port(), false);
    QJsonObject test;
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
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return error;
}

QString signIn(const QString& pin, const QString& password) {
    const QDeadlineTimer deadline(15000);
    LogicManager& logic = LogicManager::sharedLogicManager();
    bool answered = false;
    std::optional<LogicError> error;
    logic.login(pin, password, false, 1, 1, true, QString(),
                [&](const QVariant&, const std::optional<LogicError>& e) {
                    answered = true;
                    error = e;
                });
    if (!waitFor([&] { return answered; }, deadline)) {
        return QStringLiteral("sign-in did not answer");
    }
    if (error) {
        return QStringLiteral("sign-in failed: %1 %2").arg(error->code).arg(error->localizedDescription);
    }
    if (!waitFor([&] { return logic.isLogined() && Session::currentStore(); }, deadline)) {
        return QStringLiteral("signed in without the agent's store");
    }
    return QString();
}

QString signInSession(const MessageServer& server, const QString& pin, const QString& password) {
    const std::shared_ptr<Session> session = Session::current();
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
    if (!waitFor([&] { return !protocol.aid().isEmpty(); }, QDeadlineTimer(5000))) {
        return QStringLiteral("the session did not sign in");
    }
    return QString();
}

void endSession() {
    if (const std::shared_ptr<Session> session = Session::current()) {
        session->protocol().disconnect();
    }
    std::atomic<bool> drained = false;
    SerialQueue::socketQueue().async([&] { drained = true; });
    waitFor([&] { return drained.load(); }, QDeadlineTimer(5000));
    // Lets the hops to the main thread that the last lines made run.
    waitFor([] { return false; }, QDeadlineTimer(20));
}

} // namespace testsupport
