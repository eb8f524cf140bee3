#include "viewController/Chat/ChatLinkOpener.h"

#include "platform/log/Log.h"
#include "viewController/Chat/ChatRules.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

ChatLinkOpener::Opener& opener() {
    static ChatLinkOpener::Opener instance;
    return instance;
}

ChatLinkOpener::AppOpener& appOpener() {
    static ChatLinkOpener::AppOpener instance;
    return instance;
}

} // namespace

bool ChatLinkOpener::open(const QString& address) {
    if (!ChatRules::isOpenableLink(address)) {
        Log::info(QStringLiteral("chat: not opening a link that is not http or https"));
        return false;
    }
    if (opener()) {
        opener()(address.trimmed());
        return true;
    }
    return QDesktopServices::openUrl(QUrl(address.trimmed()));
}

void ChatLinkOpener::setOpener(Opener replacement) {
    opener() = std::move(replacement);
}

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

void ChatLinkOpener::setAppOpener(AppOpener replacement) {
    appOpener() = std::move(replacement);
}
