#include "UI_Extensions/LinkOpener.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/log/Log.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace {

bool isTelephoneNumber(const QString& number) {
    static const QString allowed = QStringLiteral("+-0123456789");
    return !number.isEmpty() &&
           std::all_of(number.begin(), number.end(), [](QChar c) { return allowed.contains(c); });
}

} // namespace

bool LinkOpener::canOpen(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        return !url.host().isEmpty();
    }
    // Only the number itself: no parameters, no host.
    return scheme == QStringLiteral("tel") && isTelephoneNumber(url.path());
}

bool LinkOpener::open(const QString& address) {
    if (!canOpen(address)) {
        Log::info(
            QStringLiteral("link: not opening an address that is not a web page or a telephone number"));
        return false;
    }
    if (QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode))) {
        return true;
    }
    Log::info(QStringLiteral("link: the desktop could not open the address"));
    CDQWProgressHUD::showAutoDissmissHUDByText(cannotOpenText());
    return false;
}
