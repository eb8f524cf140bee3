#include "platform/net/PeerAddress.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>

#include <algorithm>
#include <utility>

namespace {

struct NamedHost {
    QString host; // an address in its usual form, or a lower-case name
    int port = -1;
};

QMutex mutex;
QList<NamedHost>& namedHosts() {
    static QList<NamedHost> hosts;
    return hosts;
}

// A host as compared: a literal address in its usual form (IPv4 for a mapped one), a name in lower case
// without a trailing dot.
QString normalHost(QString host) {
    if (host.endsWith(u'.')) {
        host.chop(1);
    }
    QHostAddress address(host);
    if (address.isNull()) {
        return host.toLower();
    }
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : address.toString();
}

int defaultPort(const QString& scheme) {
    return scheme == u"https" ? 443 : 80;
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// Whether the endpoints name the host (as compared) with the address's port.
bool isNamed(const QString& host, const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(defaultPort(scheme));
    QMutexLocker lock(&mutex);
    return std::any_of(namedHosts().begin(), namedHosts().end(), [&](const NamedHost& named) {
        return named.host == host && (named.port == port || (named.port < 0 && port == defaultPort(scheme)));
    });
}

} // namespace

bool PeerAddress::isPrivateHost(const QString& host) {
    const QString normal = normalHost(host);
    if (normal == u"localhost" || normal.endsWith(u".localhost")) {
        return true;
    }
    const QHostAddress address(normal);
    if (address.isNull()) {
        return false;
    }
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
        address.isSiteLocal() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6) {
        return true;
    }
    // 0.0.0.0/8 reaches this machine too; 100.64.0.0/10 is the shared address space a carrier numbers
    // its customers' networks from (RFC 6598), no more public than the rest, which are RFC 1918's.
    static const std::pair<QHostAddress, int> privateV4[] = {
        {QHostAddress(QStringLiteral("0.0.0.0")), 8},
        {QHostAddress(QStringLiteral("10.0.0.0")), 8},
        {QHostAddress(QStringLiteral("100.64.0.0")), 10},
        {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.168.0.0")), 16}};
    return std::any_of(std::begin(privateV4), std::end(privateV4),
                       [&](const auto& subnet) { return address.isInSubnet(subnet.first, subnet.second); });
}

bool PeerAddress::mayFetch(const QUrl& url) {
    if (!isWebAddress(url)) {
        return false;
    }
    return !isPrivateHost(url.host()) || isNamed(normalHost(url.host()), url);
}

bool PeerAddress::needsLookup(const QUrl& url) {
    const QString host = normalHost(url.host());
    return isWebAddress(url) && QHostAddress(host).isNull() && !isPrivateHost(host) && !isNamed(host, url);
}

bool PeerAddress::mayConnect(const QUrl& url, const QList<QHostAddress>& addresses) {
    return !addresses.isEmpty() &&
           std::all_of(addresses.begin(), addresses.end(), [&](const QHostAddress& a) {
               QUrl literal = url;
               literal.setHost(a.toString());
               return mayFetch(literal);
           });
}

void PeerAddress::setNamedHosts(const QStringList& hosts) {
    QList<NamedHost> named;
    for (const QString& entry : hosts) {
        const QString text = entry.trimmed();
        const QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("tcp://") + text);
        if (url.isValid() && !url.host().isEmpty()) {
            named.append({normalHost(url.host()), url.port()});
        }
    }
    QMutexLocker lock(&mutex);
    namedHosts() = std::move(named);
}
