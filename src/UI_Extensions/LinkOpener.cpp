#include "UI_Extensions/LinkOpener.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/log/Log.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace {

// "tel:" and the number alone: an optional "+", then digits and dashes. Nothing else (no ";ext=",
// no "?", no "#"), so the dialler gets nothing but a number.
bool isTelephoneAddress(const QString& address) {
    const QLatin1String scheme("tel:");
    if (!address.startsWith(scheme, Qt::CaseInsensitive)) {
        return false;
    }
    QStringView number = QStringView(address).sliced(scheme.size());
    if (number.startsWith(u'+')) {
        number = number.sliced(1);
    }
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    return std::any_of(number.begin(), number.end(), isDigit) &&
           std::all_of(number.begin(), number.end(), [&](QChar c) { return isDigit(c) || c == u'-'; });
}

} // namespace

bool LinkOpener::canOpen(const QString& address) {
    if (isTelephoneAddress(address)) {
        return true;
    }
    // As written, percent escapes and all: an address with a space in it or around it is not one.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

bool LinkOpener::open(const QString& address) {
    if (!canOpen(address)) {
        Log::info(
            QStringLiteral("link: not opening an address that is not a web page or a telephone number"));
        return false;
    }
    if (QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode))) {
        return true;
    }
    Log::info(QStringLiteral("link: the desktop could not open the address"));
    CDQWProgressHUD::showAutoDissmissHUDByText(cannotOpenText());
    return false;
}
