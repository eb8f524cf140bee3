/*
 * Answers each address question in two steps: a public getter takes one copy of the address table
 * and hands it to a protected virtual method, where a derived provider picks its entry. The host
 * picks made here answer with no value, and the addresses built from a host are then missing too.
 * The session facts are filled through the same picks, and the static methods at the end find and
 * load the endpoints file that changes the table.
 */
#include "NetManager/ConnectionManager.h"

#include "NetManager/ConnectionOnlineManager.h"
#include "NetManager/ConnectionTestManager.h"
#include "Utility/NSString_Extensions.h"
#include "platform/defaults/UserDefaults.h"
#include "protocol/QwShopProtocolUtils.h"
#include "request/HttpSessionRequests.h"

std::optional<QString> ConnectionManager::getValideUrlHost() const {
    return valideUrlHost(Endpoints::current());
}

std::optional<QString> ConnectionManager::getTrackerHost() const {
    return trackerHost(Endpoints::current());
}

QString ConnectionManager::getLoginTokenSer() const {
    return loginTokenSer(Endpoints::current());
}

std::optional<QString> ConnectionManager::getHttpDomainUrl(qint64 kind) const {
    return httpDomainUrl(Endpoints::current(), kind);
}

std::optional<QString> ConnectionManager::getRealNameIdentifyUrl() const {
    return realNameIdentifyUrl(Endpoints::current());
}

std::optional<QString> ConnectionManager::getTcpDomain(const ServerList& nextListed) const {
    return tcpDomain(Endpoints::current(), nextListed);
}

std::optional<QString> ConnectionManager::valideUrlHost(const Endpoints&) const {
    return std::nullopt;
}

std::optional<QString> ConnectionManager::trackerHost(const Endpoints&) const {
    return std::nullopt;
}

QString ConnectionManager::loginTokenSer(const Endpoints& endpoints) const {
    return endpoints.test.loginToken;
}

std::optional<QString> ConnectionManager::getTrackerUrl(const QString& pin, const QString& cVersion) const {
    const std::optional<QString> host = getTrackerHost();
    if (!host) {
        return std::nullopt;
    }
    return HttpRequestClientDomainList::locateUrl(*host, pin, cVersion);
}

// No value comes back when the environment has no jump host. All five texts go into one arg()
// call, which substitutes them in a single pass: an escaped target holds sequences such as "%3A",
// and in chained calls a later arg() would take the "%3" for a place marker.
std::optional<QString> ConnectionManager::getUrlValideUrl(const QString& url,
                                                          const SessionFacts& facts) const {
    const std::optional<QString> host = getValideUrlHost();
    if (!host) {
        return std::nullopt;
    }
    // The target travels as one query value, so it is escaped whole: its own
    // "&" and "=" would otherwise end up as arguments of the jump address.
    return QStringLiteral("%1/auth/jump?appId=%2&ct=ios&pin=%3&aid=%4&url=%5")
        .arg(*host, QStringLiteral("vu.ruvozi"), NSString_Extensions::UrlUtf8(facts.pin), facts.aidText(),
             NSString_Extensions::URLEncodedString(url));
}

QString ConnectionManager::getTrakcerPin(const QString& pin) {
    return QwShopProtocolUtils::createTrackerPin(pin);
}

// The caller owns the provider and must test it for null: kind 0 or 3, for example, yields none.
std::unique_ptr<ConnectionManager> ConnectionManager::createConnManager(qint64 kind) {
    switch (kind) {
    case 1:
        return std::make_unique<ConnectionOnlineManager>();
    case 2:
        return std::make_unique<ConnectionTestManager>();
    default:
        return nullptr;
    }
}

std::optional<QString> ConnectionManager::httpDomainUrl(const Endpoints&, qint64) const {
    return std::nullopt;
}

std::optional<QString> ConnectionManager::realNameIdentifyUrl(const Endpoints&) const {
    return std::nullopt;
}

std::optional<QString> ConnectionManager::tcpDomain(const Endpoints&, const ServerList&) const {
    return std::nullopt;
}

void ConnectionManager::fillEndpoints(SessionFacts& facts) const {
    // One reading of the table: the facts never mix two versions of it.
    const Endpoints endpoints = Endpoints::current();
    // A kind without an address is written as the empty text, so a value left from an earlier
    // environment does not survive in its slot.
    for (int kind = 0; kind < SessionFacts::kServiceKinds; ++kind) {
        facts.servers[size_t(kind)] = httpDomainUrl(endpoints, kind).value_or(QString());
    }
    facts.loginTokenSer = loginTokenSer(endpoints);
    facts.trackerHost = trackerHost(endpoints).value_or(QString());
}

// The command line wins over the settings. For the arguments "app", "--endpoints", "a.json" the
// option is at 1 and 2 < 3, so "a.json" is returned; an option that comes last has no path after
// it and the settings are asked instead.
QString ConnectionManager::configuredEndpointsFile(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QLatin1String(kEndpointsOption));
    if (at >= 0 && at + 1 < arguments.size()) {
        return arguments[at + 1];
    }
    return UserDefaults::standardUserDefaults().stringForKey(QLatin1String(kEndpointsFileKey));
}

QString ConnectionManager::loadEndpointsFile(const QString& path) {
    return Endpoints::load(path);
}
