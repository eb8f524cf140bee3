#include "platform/net/HttpClient.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/PeerAddress.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>
#include <map>

namespace {

struct Pending {
    QNetworkReply* reply = nullptr;
    HttpClient::Completion completion;
    Clock::TimerId timer = 0;
    qint64 maxBytes = 0;
    QString abortReason;
    bool timedOut = false;
};

// Touched on the main thread only.
struct ClientState {
    QNetworkAccessManager* manager = nullptr;
    std::map<HttpClient::Id, Pending> pending;
};

// Exchanges handed to the main thread but not begun yet, with their cancelled flag.
QMutex queuedMutex;
std::map<HttpClient::Id, bool> queued;

ClientState& state() {
    static ClientState s;
    return s;
}

// The manager's HTTP thread must end while the application still delivers its
// events: as a child of the application it would be deleted after that ended.
void deleteManager() {
    ClientState& s = state();
    s.pending.clear();
    delete s.manager;
    s.manager = nullptr;
}

QNetworkAccessManager& manager() {
    ClientState& s = state();
    if (s.manager == nullptr) {
        s.manager = new QNetworkAccessManager;
        s.manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        qAddPostRoutine(deleteManager);
    }
    return *s.manager;
}

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// An HTTP error status still is a complete reply; only link-level errors are transport failures.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

void finish(HttpClient::Id id) {
    ClientState& s = state();
    auto it = s.pending.find(id);
    if (it == s.pending.end()) {
        return;
    }
    Pending p = std::move(it->second);
    s.pending.erase(it);
    if (p.timer != 0) {
        Clock::instance().cancel(p.timer);
    }
    QNetworkReply* reply = p.reply;
    HttpResponse response;
    response.url = reply->url();
    response.timedOut = p.timedOut;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.status = status.isValid() ? status.toInt() : 0;
    for (const auto& pair : reply->rawHeaderPairs()) {
        response.headers.append({pair.first, pair.second});
    }
    if (reply->isOpen()) {
        response.body = reply->readAll();
    }
    if (!p.abortReason.isEmpty()) {
        response.error = p.abortReason;
    } else if (reply->error() != QNetworkReply::NoError &&
               !(response.status > 0 && isHttpStatusError(reply->error()))) {
        response.error = reply->errorString();
    } else if (response.status == 0) {
        response.error = QStringLiteral("no HTTP reply");
    }
    if (!response.transportOk()) {
        response.body.clear();
    }
    reply->deleteLater();
    if (p.completion) {
        p.completion(response);
    }
}

void abortWith(HttpClient::Id id, const QString& reason, bool timedOut) {
    ClientState& s = state();
    auto it = s.pending.find(id);
    if (it == s.pending.end()) {
        return;
    }
    it->second.abortReason = reason;
    it->second.timedOut = timedOut;
    it->second.reply->abort();
}

void checkSize(HttpClient::Id id, qint64 received, qint64 total) {
    ClientState& s = state();
    auto it = s.pending.find(id);
    if (it == s.pending.end() || it->second.maxBytes <= 0) {
        return;
    }
    if (received > it->second.maxBytes || total > it->second.maxBytes) {
        abortWith(id, QStringLiteral("reply larger than %1 bytes").arg(it->second.maxBytes), false);
    }
}

void failAtOnce(HttpClient::Completion completion, const QUrl& url, const QString& error) {
    HttpResponse response;
    response.url = url;
    response.error = error;
    if (completion) {
        completion(response);
    }
}

void startOnMain(HttpClient::Id id, HttpRequest request, HttpClient::Completion completion) {
    {
        QMutexLocker lock(&queuedMutex);
        const bool cancelled = queued[id];
        queued.erase(id);
        if (cancelled) {
            return;
        }
    }
    ClientState& s = state();
    const QUrl url = request.url();
    if (!isWebScheme(url)) {
        // Reported from the loop, like every other outcome, never from inside start().
        dispatch::runOnMain([completion = std::move(completion), url] {
            failAtOnce(completion, url, QStringLiteral("not an http or https address"));
        });
        return;
    }
    if (request.fromOutside && !PeerAddress::mayFetch(url)) {
        dispatch::runOnMain([completion = std::move(completion), url] {
            failAtOnce(completion, url, QStringLiteral("an address on this machine or its network"));
        });
        return;
    }
    QNetworkRequest netRequest(url);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : request.headers) {
        netRequest.setRawHeader(name, value);
    }
    if (request.fromOutside) {
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    QNetworkReply* reply = request.method == "GET" && request.body.isEmpty()
                               ? manager().get(netRequest)
                               : manager().sendCustomRequest(netRequest, request.method, request.body);
    Pending& p = s.pending[id];
    p.reply = reply;
    p.completion = std::move(completion);
    p.maxBytes = request.maxBytes;
    if (request.timeoutMs > 0) {
        p.timer = Clock::instance().schedule(request.timeoutMs, [id] {
            auto it = state().pending.find(id);
            if (it != state().pending.end()) {
                it->second.timer = 0;
                abortWith(id, QStringLiteral("timed out"), true);
            }
        });
    }
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [id, reply] {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok) {
            checkSize(id, 0, length);
        }
    });
    if (request.fromOutside) {
        // Followed only to where the address itself could have been, and never from https down to http.
        QObject::connect(reply, &QNetworkReply::redirected, reply, [id, reply](const QUrl& target) {
            const bool downgrade =
                reply->url().scheme().toLower() == u"https" && target.scheme().toLower() != u"https";
            if (downgrade || !PeerAddress::mayFetch(target)) {
                abortWith(id, QStringLiteral("a redirect to an address that may not be fetched"), false);
                return;
            }
            emit reply->redirectAllowed();
        });
    }
    auto download = std::move(request.downloadProgress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [id, download](qint64 received, qint64 total) {
                         checkSize(id, received, total);
                         if (download && state().pending.count(id) > 0) {
                             download(received, total);
                         }
                     });
    if (request.uploadProgress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [id, upload = std::move(request.uploadProgress)](qint64 sent, qint64 total) {
                             if (state().pending.count(id) > 0) {
                                 upload(sent, total);
                             }
                         });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [id] { finish(id); });
}

} // namespace

QUrl HttpRequest::url() const {
    QString text = path.startsWith(u"http") ? path : baseUrl + path;
    if (!query.isEmpty()) {
        QString pairs;
        for (const auto& [key, value] : query) {
            if (!pairs.isEmpty()) {
                pairs += u'&';
            }
            pairs += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        text += (text.contains(u'?') ? u'&' : u'?') + pairs;
    }
    return QUrl(text, QUrl::StrictMode);
}

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::Id HttpClient::start(HttpRequest request, Completion completion) {
    static std::atomic<Id> nextId{1};
    const Id id = nextId++;
    {
        QMutexLocker lock(&queuedMutex);
        queued[id] = false;
    }
    dispatch::runOnMain([id, request = std::move(request), completion = std::move(completion)]() mutable {
        startOnMain(id, std::move(request), std::move(completion));
    });
    return id;
}

void HttpClient::cancel(Id id) {
    {
        QMutexLocker lock(&queuedMutex);
        auto it = queued.find(id);
        if (it != queued.end()) {
            it->second = true;
            return;
        }
    }
    dispatch::runOnMain([id] {
        ClientState& s = state();
        auto it = s.pending.find(id);
        if (it == s.pending.end()) {
            return;
        }
        Pending p = std::move(it->second);
        s.pending.erase(it);
        if (p.timer != 0) {
            Clock::instance().cancel(p.timer);
        }
        p.reply->disconnect();
        p.reply->abort();
        p.reply->deleteLater();
    });
}
