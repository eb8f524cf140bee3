#include "WebPages.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrl>

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QHttpServerResponse page(const QString& title, const QString& body, const QString& script = QString()) {
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                       "<body>%2%3</body></html>")
            .arg(escaped(title), body,
                 script.isEmpty() ? QString() : QStringLiteral("<script>%1</script>").arg(script));
    return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
}

QString value(const QHttpServerRequest& request, const QString& key) {
    return QUrlQuery(request.url()).queryItemValue(key, QUrl::FullyDecoded);
}

QString pathAndQuery(const QHttpServerRequest& request) {
    return request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
}

// The text as a script's string literal.
QString quoted(const QString& text) {
    QString inner = text;
    inner.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    inner.replace(u'<', QStringLiteral("\\x3c"));
    return u'"' + inner + u'"';
}

// A page titled "title" with a link (id "next") to "next" when given.
QHttpServerResponse plainPage(const QHttpServerRequest& request) {
    const QString next = value(request, QStringLiteral("next"));
    const QString link = next.isEmpty() ? QString()
                                        : QStringLiteral("<a id=\"next\" href=\"%1\">下一页</a>")
                                              .arg(escaped(QUrl(next).toString(QUrl::FullyEncoded)));
    return page(value(request, QStringLiteral("title")), link);
}

// A page titled "title" that goes on to "to" once it has loaded, by a script; with "top=1", inside a
// frame, it sends the whole page there instead of its own frame; with "meta=1" it goes by a
// <meta refresh> instead.
QHttpServerResponse goPage(const QHttpServerRequest& request) {
    const QString to = QUrl(value(request, QStringLiteral("to"))).toString(QUrl::FullyEncoded);
    const QString title = value(request, QStringLiteral("title"));
    if (value(request, QStringLiteral("meta")) == u"1") {
        return page(title,
                    QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=%1\">").arg(escaped(to)));
    }
    const QString target = value(request, QStringLiteral("top")) == u"1" ? QStringLiteral("top.location")
                                                                         : QStringLiteral("location");
    return page(title, QString(),
                QStringLiteral("window.addEventListener('load', function () { %1.href = %2; });")
                    .arg(target, quoted(to)));
}

} // namespace

WebPages::WebPages() = default;

WebPages::~WebPages() = default;

QString WebPages::thirdPartyBaseUrl() {
    // Another address of the loopback network: a host that is not the platform's.
    if (thirdPartyBaseUrl_.isEmpty()) {
        thirdPartyBaseUrl_ = listenOn(QHostAddress(QStringLiteral("127.0.0.2")));
    }
    return thirdPartyBaseUrl_;
}

QString WebPages::thirdPartyOnPlatformHostBaseUrl() {
    // The platform's services listen on this host too, at a port of their own.
    if (thirdPartyOnPlatformHostBaseUrl_.isEmpty()) {
        thirdPartyOnPlatformHostBaseUrl_ = listenOn(QHostAddress::LocalHost);
    }
    return thirdPartyOnPlatformHostBaseUrl_;
}

QString WebPages::listenOn(const QHostAddress& host) {
    const quint16 port = thirdPartySite().listen(host, 0);
    return port == 0 ? QString() : QStringLiteral("http://%1:%2").arg(host.toString()).arg(port);
}

QHttpServer& WebPages::thirdPartySite() {
    if (thirdParty_) {
        return *thirdParty_;
    }
    thirdParty_ = std::make_unique<QHttpServer>();
    // A page that sends the browser on to "to".
    thirdParty_->route(QStringLiteral("/redirect"), [this](const QHttpServerRequest& request) {
        thirdPartyRequests_.append(pathAndQuery(request));
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", QUrl(value(request, QStringLiteral("to"))).toEncoded());
        return response;
    });
    // The platform's own kinds of pages, served by the third party.
    thirdParty_->route(QStringLiteral("/page"), [this](const QHttpServerRequest& request) {
        thirdPartyRequests_.append(pathAndQuery(request));
        return plainPage(request);
    });
    thirdParty_->route(QStringLiteral("/go"), [this](const QHttpServerRequest& request) {
        thirdPartyRequests_.append(pathAndQuery(request));
        return goPage(request);
    });
    // A page titled "title" that steps back through the history once it has loaded.
    thirdParty_->route(QStringLiteral("/back"), [this](const QHttpServerRequest& request) {
        thirdPartyRequests_.append(pathAndQuery(request));
        return page(value(request, QStringLiteral("title")), QString(),
                    QStringLiteral("window.addEventListener('load', function () { history.back(); });"));
    });
    // An address that answers a page titled "title" the first time and 302 to "to" from then on. Half a
    // second after the page has loaded, with "then=back" it goes on to a page of its own that steps back
    // to it; with "then=reload" it reloads itself.
    thirdParty_->route(QStringLiteral("/once"), [this](const QHttpServerRequest& request) {
        const QString address = pathAndQuery(request);
        thirdPartyRequests_.append(address);
        if (thirdPartyRequests_.count(address) > 1) {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.setHeader("Location", QUrl(value(request, QStringLiteral("to"))).toEncoded());
            return response;
        }
        const QString title = value(request, QStringLiteral("title"));
        const QString then = value(request, QStringLiteral("then"));
        QString step;
        if (then == u"back") {
            step =
                QStringLiteral("location.href = %1;")
                    .arg(quoted(QStringLiteral("/back?title=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(title + QStringLiteral("-2")))));
        } else if (then == u"reload") {
            step = QStringLiteral("location.reload();");
        }
        QHttpServerResponse response =
            page(title, QString(),
                 QStringLiteral("window.addEventListener('load', function () { setTimeout(function () { "
                                "%1 }, 500); });")
                     .arg(step));
        // Asked for again, from the history too, it is asked of the site, not of the browser's cache.
        response.setHeader("Cache-Control", "no-store");
        return response;
    });
    return *thirdParty_;
}

void WebPages::install(QHttpServer& server) {
    server.route(QStringLiteral("/auth/jump"), [this](const QHttpServerRequest& request) {
        const QUrlQuery query(request.url());
        jumps_.append(query);
        const QUrl target(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded));
        if (!target.isValid() || target.isEmpty()) {
            return QHttpServerResponse("text/plain", "no target",
                                       QHttpServerResponse::StatusCode::BadRequest);
        }
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", target.toEncoded());
        return response;
    });
    server.route(QStringLiteral("/web/page"),
                 [](const QHttpServerRequest& request) { return plainPage(request); });
    server.route(QStringLiteral("/web/go"),
                 [](const QHttpServerRequest& request) { return goPage(request); });
    // A page titled "title" that shows "src" in a frame, as a page shows a third party's content.
    server.route(QStringLiteral("/web/frame"), [](const QHttpServerRequest& request) {
        const QString src = QUrl(value(request, QStringLiteral("src"))).toString(QUrl::FullyEncoded);
        return page(value(request, QStringLiteral("title")),
                    QStringLiteral("<iframe id=\"frame\" src=\"%1\"></iframe>").arg(escaped(src)));
    });
    // The command addresses, and the addresses one step below them: the app takes the commands itself;
    // a request that reaches the platform is counted.
    for (const QString& command : {QStringLiteral("/web/close"), QStringLiteral("/web/relogin")}) {
        server.route(command, [this](const QHttpServerRequest& request) {
            commandRequests_.append(pathAndQuery(request));
            return page(QStringLiteral("command"), QString());
        });
        server.route(command + QStringLiteral("/<arg>"),
                     [this](const QString&, const QHttpServerRequest& request) {
                         commandRequests_.append(pathAndQuery(request));
                         return page(QStringLiteral("command"), QString());
                     });
    }
    // A plugin's page: its title is the query it was opened with.
    server.route(QStringLiteral("/web/plugin"), [](const QHttpServerRequest& request) {
        const QString query = request.url().query(QUrl::FullyEncoded);
        return page(query, QStringLiteral("<p>%1</p>").arg(escaped(query)));
    });
}
