#include "Facade/LogicManager.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/HttpDnsManager.h"
#include "LogicManager/LoginTrakerManager.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SessionHelpers.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/ConnectionManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {

const QString kWaiterStatusKey = QStringLiteral("kWaiterStatus");
const QString kDeviceIdKey = QStringLiteral("DeviceUUID");

std::shared_ptr<store::Store> openStore() {
    return CurrentSession::currentStore();
}

} // namespace

// ---- Presence ----

void LogicManager::sendWaiterStatusSwitch(int presence) {
    Log::info(QStringLiteral("在线状态改变:%1").arg(presence));
    UserDefaulManager::UpdateLastLoginPresence(presence);
    if (const auto store = openStore()) {
        if (std::optional<UserDB> me = getCurrentLoginUser(); me && me->id != 0) {
            if (!store->write([&](store::WriteContext& context) {
                    context.set(*me, &UserDB::presence, std::optional<qint64>(presence));
                })) {
                Log::info(QStringLiteral("error: own presence not saved"));
            }
        }
    }
    // While signed out the change stays local.
    if (!getAid().isEmpty()) {
        protocal().sendWaiterStatusSwitch(presence);
    }
    UserDefaults::standardUserDefaults().setInteger(kWaiterStatusKey, presence);
}

int LogicManager::getWaiterStatus() const {
    const QVariant status = UserDefaults::standardUserDefaults().objectForKey(kWaiterStatusKey);
    return status.isValid() ? status.toInt() : 1;
}

void LogicManager::status_one(const UserDB& user) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->status_one(user);
    }
}

void LogicManager::status_subSomeBody(const QList<StatusSubItem>& items) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->status_subSomeBody(items);
    }
}

void LogicManager::sendStatusSubForTransfer(const QList<StatusSubItem>& items, Block block) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->sendStatusSubForTransfer(items, std::move(block));
        return;
    }
    // Between sessions the idle link answers with its time-out.
    qwProtocal().sendStatusSubForTransfer(items, std::move(block));
}

void LogicManager::clear_sub_status_array() {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->clearSubscribed();
    }
}

void LogicManager::broadcast(const QList<PresencePush>& pushes) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->broadcast(pushes);
    }
}

QString LogicManager::statusImageName(int presence) {
    switch (presence) {
    case 0:
        return QStringLiteral("status_offline");
    case 2:
    case 3:
    case 4:
        return QStringLiteral("status_huangup");
    case 6:
        return QStringLiteral("status_away");
    case 7:
        return QString();
    default:
        return QStringLiteral("status_online");
    }
}

void LogicManager::upMeInfo() {
    QwShopProtocol& qw = qwProtocal();
    qw.getUserInfo();
    qw.sendGetWaiterInfo();
    StatusUserItem me;
    me.pin = currentPin();
    me.app = QString::fromLatin1(kMateAppId);
    qw.sendStatus({me});
}

// ---- Users ----

QString LogicManager::getAppPin(const QString& pin, const QString& app) {
    return sessionhelpers::getAppPin(pin, app);
}

std::optional<UserDB> LogicManager::getUserWithPin(const QString& key, bool isMate) {
    const auto store = openStore();
    if (!store) {
        return std::nullopt;
    }
    return getUserWithPin(key, isMate, store->main());
}

std::optional<UserDB> LogicManager::getUserWithPin(const QString& key, bool, const store::Context& context) {
    if (key.isEmpty()) {
        Log::info(QStringLiteral("error pin:%1").arg(key));
        return std::nullopt;
    }
    if (auto user = context.findFirst(&UserDB::pin, key)) {
        return user;
    }
    Log::info(QStringLiteral("User not find,please check:%1").arg(key));
    UserDB user;
    user.pin = key;
    user.nick = key;
    return user;
}

UserDB LogicManager::createUserWithPin(const QString& pin, const QString& nick, qint64 gid,
                                       const QString& appid, store::WriteContext* withManager) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        return session->createUserWithPin(pin, nick, gid, appid, withManager);
    }
    // Between sessions nothing is stored: the row as it would be.
    UserDB user;
    user.pin = getAppPin(pin, appid);
    user.appID = appid.isEmpty() ? QString::fromLatin1(kMateAppId) : appid;
    user.rawPin = pin.toLower();
    user.orgGroupId = gid;
    user.nick = nick.isEmpty() ? pin.toLower() : nick;
    return user;
}

void LogicManager::getUserInfo(const QString& pin, const QString& appid) {
    protocal().GetCard(pin, appid);
}

std::optional<UserDB> LogicManager::getCurrentLoginUser() {
    Q_ASSERT(dispatch::isMainThread());
    const auto store = openStore();
    if (!store) {
        return std::nullopt;
    }
    return getCurrentLoginUserInContext(store->main());
}

AgentView LogicManager::agentView() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->agentView() : AgentView();
}

std::optional<UserDB> LogicManager::getCurrentLoginUserInContext(const store::Context& context) {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->me(context) : std::nullopt;
}

void LogicManager::setCurrentPin(const QString& pin) {
    const QString appPin = getAppPin(pin, QString::fromLatin1(kMateAppId));
    updateSessionFacts([&](SessionFacts& facts) {
        facts.pin = pin;
        facts.appPin = appPin;
    });
}

ShopDB LogicManager::getCurrentShop() {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->getCurrentShop() : ShopDB();
}

// ---- Identifiers, addresses and helpers ----

QString LogicManager::getAid() const {
    return sessionFacts()->aid;
}

QString LogicManager::getUUID() const {
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QString id = defaults.stringForKey(kDeviceIdKey);
    if (id.isEmpty()) {
        id = QwShopProtocolUtils::createUUID();
        defaults.setString(kDeviceIdKey, id);
    }
    return id;
}

QString LogicManager::getVersion() const {
    return QCoreApplication::applicationVersion();
}

QString LogicManager::getBuilder() const {
    return QStringLiteral(QW_BUILD_NUMBER);
}

std::optional<QString> LogicManager::getTcpServerIp() {
    ConnectionManager* provider = connManager_;
    const std::optional<QString> address =
        provider
            ? provider->getTcpDomain([] { return TrackerManager::sharedTrackerManager().getServerAddr(); })
            : std::nullopt;
    Log::info(QStringLiteral("connectTcp:%1").arg(address.value_or(QString())));
    return address;
}

std::optional<QString> LogicManager::getHttpServerIp(int kind) const {
    ConnectionManager* provider = connManager_;
    return provider ? provider->getHttpDomainUrl(kind) : std::nullopt;
}

QString LogicManager::getLoginTokenSer() const {
    ConnectionManager* provider = connManager_;
    return provider ? provider->getLoginTokenSer() : QString();
}

std::optional<QString> LogicManager::getPluginUrl(const QString& url) const {
    ConnectionManager* provider = connManager_;
    return provider ? provider->getUrlValideUrl(url, *sessionFacts()) : std::nullopt;
}

std::optional<QString> LogicManager::getRealNameIdentifyUrl() const {
    ConnectionManager* provider = connManager_;
    return provider ? provider->getRealNameIdentifyUrl() : std::nullopt;
}

std::optional<QString> LogicManager::getTrackUrl(const QString& pin, const QString& clientV) const {
    ConnectionManager* provider = connManager_;
    return provider ? provider->getTrackerUrl(pin, clientV) : std::nullopt;
}

QString LogicManager::getNetWorkType() const {
    if (reachability_->currentReachabilityStatus() == Reachability::kViaWiFi) {
        return QStringLiteral("wifi");
    }
    switch (reachability_->cellularGeneration()) {
    case 1:
        return QStringLiteral("3G");
    case 3:
        return QStringLiteral("2G");
    default:
        return QStringLiteral("4G");
    }
}

void LogicManager::getSystemMessageType(const QString& version, Block block) {
    qwProtocal().GetSysMsgType(version, std::move(block));
}

void LogicManager::getLastMsgList() {
    qwProtocal().chat_session_log();
}

void LogicManager::sendSetApnsToken(const QString& token) {
    Log::info(QStringLiteral("设置远程Token:%1").arg(Log::mask(token)));
    protocal().sendSetApnsToken(token);
}

void LogicManager::sendSetPushApns(bool on) {
    Log::info(QStringLiteral("开启后台在线:%1").arg(on ? 1 : 0));
    protocal().sendSetPushApns(on);
}

LogicError LogicManager::createErr(const QString& text) {
    return sessionhelpers::createErr(text);
}

LogicError LogicManager::createErrWithCode(qint64 code, const QString& text) {
    return sessionhelpers::createErrWithCode(code, text);
}

QString LogicManager::decodedHtmlString(const QString& text) {
    return sessionhelpers::decodedHtmlString(text);
}

void LogicManager::copyToPaste(const QString& text) {
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

// ---- Properties ----

ConnectionManager* LogicManager::connManager() const {
    return connManager_;
}

ProtocalAdaptor& LogicManager::protocal() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->adaptor() : *idleAdaptor_;
}

QwShopProtocol& LogicManager::qwProtocal() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->protocol() : *idleProtocol_;
}

Reachability& LogicManager::qWreachbility() const {
    return *reachability_;
}

bool LogicManager::isLogined() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session && session->isLogined();
}

bool LogicManager::isLoginning() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session && session->isLoginning();
}

QString LogicManager::currentPin() const {
    return sessionFacts()->pin;
}

QString LogicManager::currentAppPin() const {
    return sessionFacts()->appPin;
}

store::ObjectId LogicManager::managerObjId() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->agentRow() : 0;
}

void LogicManager::setManagerObjId(store::ObjectId id) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->setAgentRow(id);
    }
}

QStringList LogicManager::filterWords() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->filterWords() : QStringList();
}

void LogicManager::setFilterWords(const QStringList& words) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->setFilterWords(words);
    }
}

QString LogicManager::currentChatPin() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->shownChat() : QString();
}

void LogicManager::setCurrentChatPin(const QString& pin) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->setShownChat(pin);
    }
}

QSet<QString> LogicManager::downloadingUrl() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->downloading() : QSet<QString>();
}

bool LogicManager::addDownloadingUrl(const QString& url) {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session && session->addDownloading(url);
}

void LogicManager::removeDownloadingUrl(const QString& url) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->removeDownloading(url);
    }
}

QSet<QString> LogicManager::subStatusPins() const {
    const std::shared_ptr<Session> session = CurrentSession::current();
    return session ? session->subscribed() : QSet<QString>();
}

// ---- Session facts ----

std::shared_ptr<const SessionFacts> LogicManager::sessionFacts() const {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        return session->facts().snapshot();
    }
    return deviceFacts_->snapshot();
}

RequestContext LogicManager::requestContext() const {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        return session->requestContext();
    }
    return RequestContext(deviceFacts_->snapshot());
}

void LogicManager::updateSessionFacts(const std::function<void(SessionFacts&)>& f) {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->facts().update(f);
    }
}

std::shared_ptr<const SessionFacts> LogicManager::deviceFacts() const {
    return deviceFacts_->snapshot();
}

void LogicManager::updateDeviceFacts(const std::function<void(SessionFacts&)>& f) {
    deviceFacts_->update(f);
    // The host resolver tells its service the device's identifiers and network with each query.
    HttpDnsManager::sharedHttpDnsManager().setDeviceFacts(deviceFacts_->snapshot());
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->facts().update(f);
    }
}

QString LogicManager::currentShopId() const {
    return sessionFacts()->shopId;
}

void LogicManager::refreshDeviceFacts() {
    updateDeviceFacts(
        [uuid = getUUID(), version = getVersion(), network = getNetWorkType()](SessionFacts& facts) {
            facts.uuid = uuid;
            facts.version = version;
            facts.netWorkType = network;
        });
}
