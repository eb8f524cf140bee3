/*
 * Opens an address through the system's handler, or through a replacement function if one is set,
 * after turning away addresses that are empty, invalid or without a scheme.
 */
#include "viewController/Chat/ChatLinkOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

ChatLinkOpener::AppOpener& appOpener() {
    static ChatLinkOpener::AppOpener instance;
    return instance;
}

} // namespace

bool ChatLinkOpener::openApp(const QString& address) {
    const QUrl url(address.trimmed());
    if (address.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    if (appOpener()) {
        return appOpener()(address.trimmed());
    }
    return QDesktopServices::openUrl(url);
}

// Setting an empty function brings the system's handler back.
void ChatLinkOpener::setAppOpener(AppOpener replacement) {
    appOpener() = std::move(replacement);
}
