/*
 * Keeps the process-wide pointer to the session facts and the plain-value implementation that
 * answers until another is installed. Requests read through shared(), while setters may run on
 * another thread, so each getter and setter of SessionFactsValues holds mutex_ and getters return
 * copies. Two getter calls in a row are two locks: a setter can come between them.
 */
#include "request/SessionFacts.h"

#include <QUrl>

#include <atomic>

namespace {
std::atomic<SessionFacts*> installed{nullptr};
}

SessionFacts& SessionFacts::shared() {
    // One load serves both the test and the return, so an install(nullptr) in between cannot yield
    // a null reference. The caller holds a plain reference: the installed object must outlive its
    // use.
    if (SessionFacts* facts = installed.load()) {
        return *facts;
    }
    static SessionFactsValues empty;
    return empty;
}

void SessionFacts::install(SessionFacts* facts) {
    installed.store(facts);
}

QString SessionFactsValues::currentPin() const {
    QMutexLocker lock(&mutex_);
    return pin_;
}

QString SessionFactsValues::getAid() const {
    QMutexLocker lock(&mutex_);
    // A null id comes out as the empty, non-null text.
    return aid_.isNull() ? QStringLiteral("") : aid_;
}

std::optional<QString> SessionFactsValues::getHttpServerIp(int kind) const {
    QMutexLocker lock(&mutex_);
    // The range is checked before indexing: with seven slots, -1 and 7 give nothing, and so does a
    // kind whose address is empty.
    if (kind < 0 || kind >= int(servers_.size()) || servers_[size_t(kind)].isEmpty()) {
        return std::nullopt;
    }
    return servers_[size_t(kind)];
}

QString SessionFactsValues::getLoginTokenSer() const {
    QMutexLocker lock(&mutex_);
    return loginTokenSer_;
}

QString SessionFactsValues::getTrackUrl(const QString& pin, const QString& clientV) const {
    QMutexLocker lock(&mutex_);
    // The four texts go into a single arg() call on purpose: an encoded pin such as "a%20b" holds
    // "%20", which a chained arg() would take for a placeholder.
    return QStringLiteral("%1/locate?aesEncryptUid=%2&clientVer=%3&clientType=%4")
        .arg(trackBase_, QString::fromLatin1(QUrl::toPercentEncoding(pin)),
             QString::fromLatin1(QUrl::toPercentEncoding(clientV)), QStringLiteral("mvk_ios"));
}

QString SessionFactsValues::getTrackHost() const {
    QMutexLocker lock(&mutex_);
    return trackBase_;
}

QString SessionFactsValues::getUUID() const {
    QMutexLocker lock(&mutex_);
    return uuid_;
}

QString SessionFactsValues::getVersion() const {
    QMutexLocker lock(&mutex_);
    return version_;
}

QString SessionFactsValues::getNetWorkType() const {
    QMutexLocker lock(&mutex_);
    return netWorkType_;
}

QString SessionFactsValues::currentShopId() const {
    QMutexLocker lock(&mutex_);
    return shopId_;
}

LoginTrackFacts SessionFactsValues::loginTracker() const {
    QMutexLocker lock(&mutex_);
    return tracker_;
}

void SessionFactsValues::setCurrentPin(const QString& pin) {
    QMutexLocker lock(&mutex_);
    pin_ = pin;
}

void SessionFactsValues::setAid(const QString& aid) {
    QMutexLocker lock(&mutex_);
    aid_ = aid;
}

void SessionFactsValues::setAllServers(const QString& baseUrl) {
    // One lock covers all the addresses, so no reader sees them half changed.
    QMutexLocker lock(&mutex_);
    servers_.fill(baseUrl);
    loginTokenSer_ = baseUrl;
    trackBase_ = baseUrl;
}

void SessionFactsValues::setHttpServerIp(int kind, const QString& baseUrl) {
    QMutexLocker lock(&mutex_);
    // A kind outside 0-6 is ignored.
    if (kind >= 0 && kind < int(servers_.size())) {
        servers_[size_t(kind)] = baseUrl;
    }
}

void SessionFactsValues::setLoginTokenSer(const QString& baseUrl) {
    QMutexLocker lock(&mutex_);
    loginTokenSer_ = baseUrl;
}

void SessionFactsValues::setTrackBase(const QString& trackBase) {
    QMutexLocker lock(&mutex_);
    trackBase_ = trackBase;
}

void SessionFactsValues::setUUID(const QString& uuid) {
    QMutexLocker lock(&mutex_);
    uuid_ = uuid;
}

void SessionFactsValues::setVersion(const QString& version) {
    QMutexLocker lock(&mutex_);
    version_ = version;
}

void SessionFactsValues::setNetWorkType(const QString& type) {
    QMutexLocker lock(&mutex_);
    netWorkType_ = type;
}

void SessionFactsValues::setCurrentShopId(const QString& shopId) {
    QMutexLocker lock(&mutex_);
    shopId_ = shopId;
}

void SessionFactsValues::setLoginTracker(const LoginTrackFacts& facts) {
    QMutexLocker lock(&mutex_);
    tracker_ = facts;
}
