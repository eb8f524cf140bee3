#include "viewController/web/WebCommandFilter.h"
#include "LogicManager/Session.h"

#include "DBModel/PluginDB.h"
#include "DBModel/UserStore.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"

#include <QUrlQuery>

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

// The host of a base address ("scheme://host:port") or of a server address ("host:port").
QString hostOf(const QString& address) {
    if (address.contains(u"://")) {
        return QUrl(address).host();
    }
    return QUrl(QStringLiteral("tcp://") + address).host();
}

QSet<QString> knownPlatformHosts() {
    const Endpoints e = Endpoints::current();
    const QString addresses[] = {e.online.locate,  e.online.report, e.online.goods,       e.online.log,
                                 e.online.account, e.online.plugin, e.online.app,         e.test.loginToken,
                                 e.test.locate,    e.test.jump,     e.test.messageServer, e.test.report,
                                 e.test.goods,     e.test.account,  e.test.plugin,        e.test.app,
                                 e.placeholderHost};
    QSet<QString> hosts;
    for (const QString& address : addresses) {
        hosts.insert(hostOf(address));
    }
    if (const std::shared_ptr<store::Store> store = Session::currentStore()) {
        for (const PluginDB& plugin : store->main().fetch<PluginDB>()) {
            hosts.insert(QUrl(plugin.request_url.value_or(QString())).host());
        }
    }
    hosts.remove(QString());
    return hosts;
}

} // namespace

WebCommandFilter WebCommandFilter::fromSettings(const QString& webHost) {
    return WebCommandFilter(addressOf(kReloginSetting, webHost, kReloginPath),
                            addressOf(kCloseSetting, webHost, kClosePath), knownPlatformHosts());
}

WebCommandFilter::Command WebCommandFilter::commandFor(const QUrl& address, bool mainFrame,
                                                       const QList<QUrl>& broughtBy) const {
    const QString text = address.toString(QUrl::FullyEncoded);
    if (text == u"about:blank") {
        return {};
    }
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return {Action::Refuse};
    }
    const bool trusted = mainFrame && !broughtBy.isEmpty() && !outsiderOf(broughtBy);
    if (relogin_.isValid() && !relogin_.isEmpty() &&
        address.adjusted(QUrl::StripTrailingSlash) == relogin_.adjusted(QUrl::StripTrailingSlash)) {
        return {trusted ? Action::Relogin : Action::Foreign};
    }
    const QString close = close_.toString(QUrl::FullyEncoded);
    if (!close.isEmpty() && text.startsWith(close)) {
        if (!trusted) {
            return {Action::Foreign};
        }
        const QUrlQuery query(address);
        if (!query.hasQueryItem(QStringLiteral("delay"))) {
            return {Action::Close, 1};
        }
        return {Action::Close, leadingNumber(query.queryItemValue(QStringLiteral("delay")))};
    }
    return {};
}

std::optional<QUrl> WebCommandFilter::outsiderOf(const QList<QUrl>& broughtBy) const {
    for (const QUrl& party : broughtBy) {
        if (!platformHosts_.contains(party.host())) {
            return party;
        }
    }
    return std::nullopt;
}
