#pragma once

#include <QList>
#include <QString>
#include <QUrlQuery>

class QHttpServer;

// The web pages of the platform that the app shows in its web page: the
// authenticated jump (a redirect to its target), plain pages to browse, pages
// that go on to another address (a command address, say) once loaded, pages
// that show another page in a frame, and a plugin page whose title is the
// query it was called with. Runs on the main thread.
class WebPages {
public:
    // Routes on the services' server: /auth/jump, /web/page, /web/go, /web/frame, /web/plugin.
    void install(QHttpServer& server);

    // The queries the jump address was called with, oldest first.
    QList<QUrlQuery> jumps() const { return jumps_; }
    void clearJumps() { jumps_.clear(); }

private:
    QList<QUrlQuery> jumps_;
};
