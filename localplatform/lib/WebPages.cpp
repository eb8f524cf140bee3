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

} // namespace

WebPages::WebPages() = default;

WebPages::~WebPages() = default;

QString WebPages::thirdPartyBaseUrl() {
    if (thirdParty_) {
        return thirdPartyBaseUrl_;
    }
    thirdParty_ = std::make_unique<QHttpServer>();
    // A page that sends the browser on to "to".
    thirdParty_->route(QStringLiteral("/redirect"), [this](const QHttpServerRequest& request) {
        thirdPartyRequests_.append(pathAndQuery(request));
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", QUrl(value(request, QStringLiteral("to"))).toEncoded());
        return response;
    });
    // Another address of the loopback network: a host that is not the platform's.
    const QHostAddress host(QStringLiteral("127.0.0.2"));
    const quint16 port = thirdParty_->listen(host, 0);
    if (port != 0) {
        thirdPartyBaseUrl_ = QStringLiteral("http://%1:%2").arg(host.toString()).arg(port);
    }
    return thirdPartyBaseUrl_;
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
    // A page titled "title" with a link (id "next") to "next" when given.
    server.route(QStringLiteral("/web/page"), [](const QHttpServerRequest& request) {
        const QString next = value(request, QStringLiteral("next"));
        const QString link = next.isEmpty() ? QString()
                                            : QStringLiteral("<a id=\"next\" href=\"%1\">下一页</a>")
                                                  .arg(escaped(QUrl(next).toString(QUrl::FullyEncoded)));
        return page(value(request, QStringLiteral("title")), link);
    });
    // A page titled "title" that goes on to "to" once it has loaded; with "top=1", inside a frame, it
    // sends the whole page there instead of its own frame.
    server.route(QStringLiteral("/web/go"), [](const QHttpServerRequest& request) {
        const QString to = QUrl(value(request, QStringLiteral("to"))).toString(QUrl::FullyEncoded);
        QString quoted = to;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        const QString target = value(request, QStringLiteral("top")) == u"1" ? QStringLiteral("top.location")
                                                                             : QStringLiteral("location");
        return page(value(request, QStringLiteral("title")), QString(),
                    QStringLiteral("window.addEventListener('load', function () { %1.href = \"%2\"; });")
                        .arg(target, quoted));
    });
    // A page titled "title" that shows "src" in a frame, as a page shows a third party's content.
    server.route(QStringLiteral("/web/frame"), [](const QHttpServerRequest& request) {
        const QString src = QUrl(value(request, QStringLiteral("src"))).toString(QUrl::FullyEncoded);
        return page(value(request, QStringLiteral("title")),
                    QStringLiteral("<iframe id=\"frame\" src=\"%1\"></iframe>").arg(escaped(src)));
    });
    // The command addresses: the app takes them itself; a request that reaches the platform is counted.
    for (const QString& command : {QStringLiteral("/web/close"), QStringLiteral("/web/relogin")}) {
        server.route(command, [this](const QHttpServerRequest& request) {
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
