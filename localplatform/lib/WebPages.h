#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <memory>

class QHostAddress;
class QHttpServer;

// The web pages of the platform that the app shows in its web page: the
// authenticated jump (a redirect to its target), plain pages to browse, pages
// that go on to another address (a command address, say) once loaded, pages
// that show another page in a frame, and a plugin page whose title is the
// query it was called with. The two command addresses answer a plain page and
// are counted, so that a caller can tell whether a command's own load reached
// the platform. Beside them, on a host of its own, a third party's site whose
// pages send the browser elsewhere. Runs on the main thread.
class WebPages {
public:
    WebPages();
    ~WebPages();

    // Routes on the services' server: /auth/jump, /web/page?title=&next=, /web/go?title=&to=&top=&meta=
    // (a page that goes on to "to" once loaded: by a script of its own or of the page it is a frame of
    // with "top=1", by a <meta refresh> with "meta=1"), /web/frame?title=&src=, /web/plugin,
    // /web/close, /web/relogin and one step below either (/web/close/done, say).
    void install(QHttpServer& server);

    // The requests of the command addresses and those below them (path and query), oldest first.
    QStringList commandRequests() const { return commandRequests_; }

    // "http://127.0.0.2:port" of a third party's site on another loopback host, started on the
    // first call ("" when it cannot listen). Its /redirect?to=<address> answers 302 to the address;
    // /page and /go are the platform's /web/page and /web/go; /back?title= steps back through the
    // history once loaded; /once?title=&to=&then= answers a page the first time and 302 to "to" from
    // then on, and the page goes on to a page that steps back to it ("then=back") or reloads itself
    // ("then=reload").
    QString thirdPartyBaseUrl();
    // "http://127.0.0.1:port" of the same site at another port of the platform's own host: the
    // platform's host, another origin. Started on the first call ("" when it cannot listen).
    QString thirdPartyOnPlatformHostBaseUrl();
    // The requests the third party's site got at either address (path and query), oldest first.
    QStringList thirdPartyRequests() const { return thirdPartyRequests_; }

    // The queries the jump address was called with, oldest first.
    QList<QUrlQuery> jumps() const { return jumps_; }
    void clearJumps() { jumps_.clear(); }

private:
    // The third party's site with its routes, made on the first call; it listens nowhere yet.
    QHttpServer& thirdPartySite();
    // "http://host:port" of the site listening on the host ("" when it cannot).
    QString listenOn(const QHostAddress& host);

    QList<QUrlQuery> jumps_;
    QStringList commandRequests_;
    QStringList thirdPartyRequests_;
    std::unique_ptr<QHttpServer> thirdParty_;
    QString thirdPartyBaseUrl_;
    QString thirdPartyOnPlatformHostBaseUrl_;
};
