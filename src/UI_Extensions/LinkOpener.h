#pragma once

#include <QString>

// The one way an address from outside (a link in a chat text or a notice, a
// goods card) leaves the app: web pages (http, https with a host) go to the
// desktop's browser and telephone numbers (tel) to whatever calls them, both
// through the desktop's URL handlers. No other scheme opens, so a peer's text
// cannot start a program or reach a file. When the desktop cannot open an
// address, the agent is told rather than left waiting.
class LinkOpener {
public:
    // The toast shown when the desktop could not open the address.
    static QString cannotOpenText() { return QStringLiteral("无法打开链接"); }

    // Whether the address, exactly as written (percent escapes stay escapes), is of a kind that may
    // open: "http" or "https" with a host, or "tel:" and a number with nothing after it.
    static bool canOpen(const QString& address);
    // Opens the address as written; false when it may not open (logged, nothing shown) or when the desktop
    // could not open it (the toast).
    static bool open(const QString& address);
};
