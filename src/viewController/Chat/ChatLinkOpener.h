#pragma once

#include <QString>

#include <functional>

// Launches another app by its own launch address (any scheme). Addresses from
// peers never come here: they open through LinkOpener.
class ChatLinkOpener {
public:
    // False when the address is empty or nothing can open it. Tests replace the launcher.
    using AppOpener = std::function<bool(const QString& address)>;
    static bool openApp(const QString& address);
    static void setAppOpener(AppOpener opener);
};
