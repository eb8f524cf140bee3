#pragma once

#include <QString>

#include <functional>

// Opens the addresses of chat links and goods cards in the desktop's browser:
// http and https only, anything else is refused. Tests replace the opener.
class ChatLinkOpener {
public:
    using Opener = std::function<void(const QString& address)>;

    // False (nothing opened) for an address that is not http or https.
    static bool open(const QString& address);
    // Replaces how an accepted address is opened; an empty function restores the browser.
    static void setOpener(Opener opener);

    // Launches another app by its own launch address (any scheme); false when
    // the address is empty or nothing can open it. Tests replace the launcher.
    using AppOpener = std::function<bool(const QString& address)>;
    static bool openApp(const QString& address);
    static void setAppOpener(AppOpener opener);
};
