/*
 * Combines Qt's network information, the configured endpoint hosts and a user setting into one
 * status code. currentReachabilityStatus reads all three afresh on each call and lets counts
 * decide; only a network that counts is then told apart as cellular or Wi-Fi. The host list is
 * guarded by mutex_, and the installed monitor is an atomic pointer.
 */
#include "platform/net/Reachability.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QUrl>

#include <atomic>

namespace {

// Null selects the system monitor. shared hands out a plain reference, so an installed monitor
// must outlive its users.
std::atomic<Reachability*> installed{nullptr};

Reachability::Backend backendView() {
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) {
        return Reachability::Backend::None;
    }
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::Backend::Disconnected;
    case QNetworkInformation::Reachability::Local:
        return Reachability::Backend::Local;
    case QNetworkInformation::Reachability::Site:
        return Reachability::Backend::Site;
    case QNetworkInformation::Reachability::Online:
        return Reachability::Backend::Online;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Reachability::Backend::Unknown;
}

bool isLoopbackHost(const QString& entry) {
    QString host = entry.trimmed();
    if (host.contains(QStringLiteral("://"))) {
        host = QUrl(host).host();
    } else {
        // Without a scheme, QUrl would read "localhost:8080" as scheme "localhost"; with the
        // prefix the host is "localhost". A bare "::1" gives no valid URL and is kept as it stands
        // for QHostAddress.
        const QUrl url(QStringLiteral("tcp://") + host);
        if (url.isValid() && !url.host().isEmpty()) {
            host = url.host();
        }
    }
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    // Names are not looked up, so one other than localhost does not count as loopback.
    return !address.isNull() && address.isLoopback();
}

} // namespace

Reachability& Reachability::shared() {
    static Reachability system;
    Reachability* current = installed.load();
    return current ? *current : system;
}

void Reachability::setInstance(Reachability* reachability) {
    installed.store(reachability);
}

bool Reachability::counts(Backend backend, bool endpointsOnLoopback, bool forced) {
    if (forced || endpointsOnLoopback) {
        return true;
    }
    switch (backend) {
    case Backend::None:
    case Backend::Unknown:
    case Backend::Site:
    case Backend::Online:
        return true;
    case Backend::Disconnected:
    case Backend::Local:
        break;
    }
    return false;
}

int Reachability::currentReachabilityStatus() const {
    const bool forced =
        UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kForceReachableKey));
    if (!counts(backendView(), endpointsOnLoopback(), forced)) {
        return kNotReachable;
    }
    // Still null here when no backend is loaded, since counts accepts None; the answer is then
    // Wi-Fi.
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (info && info->transportMedium() == QNetworkInformation::TransportMedium::Cellular) {
        return kViaWWAN;
    }
    return kViaWiFi;
}

int Reachability::cellularGeneration() const {
    return 0;
}

void Reachability::queryStatus(std::function<void(int status)> completion) {
    // The status is read when the block runs, and the block holds a plain this, so the monitor
    // must live until then.
    dispatch::runOnMain(
        [this, completion = std::move(completion)] { completion(currentReachabilityStatus()); });
}

void Reachability::startNotifier() {
    dispatch::runOnMainSync([] {
        if (!QNetworkInformation::instance()) {
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        }
    });
}

void Reachability::setEndpointHosts(const QStringList& hosts) {
    QMutexLocker lock(&mutex_);
    hosts_ = hosts;
}

bool Reachability::endpointsOnLoopback() const {
    QMutexLocker lock(&mutex_);
    // Without this check an empty list would pass the loop and make a disconnected network count
    // as reachable.
    if (hosts_.isEmpty()) {
        return false;
    }
    for (const QString& host : hosts_) {
        if (!isLoopbackHost(host)) {
            return false;
        }
    }
    return true;
}
