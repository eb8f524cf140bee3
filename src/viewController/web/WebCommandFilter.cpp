#include "viewController/web/WebCommandFilter.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "DBModel/PluginDB.h"
#include "DBModel/UserStore.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"

const QString WebCommandFilter::kReloginSetting = QStringLiteral("WebReloginCommandUrl");
const QString WebCommandFilter::kCloseSetting = QStringLiteral("WebCloseCommandUrl");
const QString WebCommandFilter::kReloginPath = QStringLiteral("/web/relogin");
const QString WebCommandFilter::kClosePath = QStringLiteral("/web/close");

namespace {

QUrl addressOf(const QString& setting, const QString& webHost, const QString& path) {
    const QString configured = UserDefaults::standardUserDefaults().stringForKey(setting);
    if (!configured.isEmpty()) {
        return QUrl(configured);
    }
    return webHost.isEmpty() ? QUrl() : QUrl(webHost + path);
}

// The leading digits' value; 0 when the text does not start with a digit.
int leadingNumber(const QString& text) {
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            break;
        }
        value = value * 10 + (c.unicode() - u'0');
        if (value > 24 * 3600) {
            return 24 * 3600; // a page cannot keep the screen longer than a day
        }
    }
    return value;
}

// The origins of the endpoints' web addresses and of the stored plugins. The message server and the
// placeholder of its list serve no web page.
QSet<QString> knownPlatformOrigins() {
    const Endpoints e = Endpoints::current();
    const QString addresses[] = {e.online.locate,  e.online.report, e.online.goods, e.online.log,
                                 e.online.account, e.online.plugin, e.online.app,   e.test.loginToken,
                                 e.test.locate,    e.test.jump,     e.test.report,  e.test.goods,
                                 e.test.account,   e.test.plugin,   e.test.app};
    QSet<QString> origins;
    for (const QString& address : addresses) {
        origins.insert(WebCommandFilter::originOf(QUrl(address)));
    }
    if (const std::shared_ptr<store::Store> store = CurrentSession::currentStore()) {
        for (const PluginDB& plugin : store->main().fetch<PluginDB>()) {
            origins.insert(WebCommandFilter::originOf(QUrl(plugin.request_url.value_or(QString()))));
        }
    }
    origins.remove(QString());
    return origins;
}

// The path as the server reads it, without its trailing "/".
QString placeOf(const QUrl& address) {
    QString path = address.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

// Whether the address reaches the command's place: its origin and path, however else it is spelt.
bool isAt(const QUrl& address, const QUrl& command) {
    const QString origin = WebCommandFilter::originOf(command);
    return !origin.isEmpty() && WebCommandFilter::originOf(address) == origin &&
           placeOf(address) == placeOf(command);
}

// The address as it is compared with a command address: its origin, then its path, query and fragment
// as the engine sends them. User information and how the scheme, host and port are spelt make no
// other address. Empty for an address that is not a web address.
QString speltOf(const QUrl& address) {
    const QString origin = WebCommandFilter::originOf(address);
    if (origin.isEmpty()) {
        return {};
    }
    return origin + address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
}

// The re-login command is its address exactly, a trailing "/" aside.
bool isRelogin(const QUrl& address, const QUrl& command) {
    const QString relogin = speltOf(command.adjusted(QUrl::StripTrailingSlash));
    return !relogin.isEmpty() && speltOf(address.adjusted(QUrl::StripTrailingSlash)) == relogin;
}

// The close command is any address that begins with its address, a path after it included.
bool isClose(const QUrl& address, const QUrl& command) {
    const QString close = speltOf(command);
    return !close.isEmpty() && speltOf(address).startsWith(close);
}

// The close command's delay, read from what follows the close address: the number right after
// "?delay=", else the number one character further on (where a page puts a "/" before the query), else
// 1 s when the address is too short to hold one.
int delayOf(const QUrl& address, const QUrl& command) {
    static const QString kDelay = QStringLiteral("?delay=");
    const QString rest = speltOf(address).mid(speltOf(command).size());
    if (rest.startsWith(kDelay)) {
        return leadingNumber(rest.mid(kDelay.size()));
    }
    if (rest.size() > kDelay.size()) {
        return leadingNumber(rest.mid(kDelay.size() + 1));
    }
    return 1;
}

} // namespace

WebCommandFilter WebCommandFilter::fromSettings(const QString& webHost) {
    return WebCommandFilter(addressOf(kReloginSetting, webHost, kReloginPath),
                            addressOf(kCloseSetting, webHost, kClosePath), knownPlatformOrigins());
}

QString WebCommandFilter::originOf(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    const int defaultPort = scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1;
    QString host = address.host(QUrl::FullyEncoded).toLower();
    // A name's absolute form ("web.example.") names the same host.
    if (host.endsWith(u'.')) {
        host.chop(1);
    }
    if (defaultPort == -1 || host.isEmpty()) {
        return {};
    }
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(address.port(defaultPort));
}

WebCommandFilter::Command WebCommandFilter::commandFor(const QUrl& address, bool mainFrame,
                                                       const QList<QUrl>& broughtBy) const {
    if (address.toString(QUrl::FullyEncoded) == u"about:blank") {
        return {};
    }
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return {Action::Refuse};
    }
    const bool trusted = mainFrame && !broughtBy.isEmpty() && !outsiderOf(broughtBy);
    if (!trusted) {
        // Refused in any spelling of either command, its path's own included, so that no one else can
        // have the engine ask the platform for a command address.
        const bool command = isAt(address, relogin_) || isAt(address, close_) || isClose(address, close_);
        return {command ? Action::Foreign : Action::Load};
    }
    if (isRelogin(address, relogin_)) {
        return {Action::Relogin};
    }
    if (isClose(address, close_)) {
        return {Action::Close, delayOf(address, close_)};
    }
    return {};
}

std::optional<QUrl> WebCommandFilter::outsiderOf(const QList<QUrl>& broughtBy) const {
    for (const QUrl& party : broughtBy) {
        if (!platformOrigins_.contains(originOf(party))) {
            return party;
        }
    }
    return std::nullopt;
}
