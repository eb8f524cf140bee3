#include "platform/net/HttpClient.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/ContentDecoder.h"
#include "platform/net/PeerAddress.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>
#include <map>
#include <memory>

namespace {

struct Pending {
    // The running exchange; none while the host of an address from outside is looked up.
    QNetworkReply* reply = nullptr;
    HttpClient::Completion completion;
    Clock::TimerId timer = 0;
    qint64 maxBytes = 0;
    QString abortReason;
    bool timedOut = false;
    // What each hop sends. An address from outside is followed hop by hop, every hop judged
    // (PeerAddress) before anything connects; url is the current hop's address as given.
    HttpRequest request;
    QUrl url;
    int redirects = 0;
    // The current hop's body as read so far: its bytes as they travelled, counted against the length the
    // reply announced, and what they decode to where they came compressed.
    QByteArray body;
    qint64 wireBytes = 0;
    bool bodyStarted = false;
    std::unique_ptr<ContentDecoder> decoder;
};

// As many as QNetworkAccessManager follows by itself.
constexpr int kMaxRedirects = 50;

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

// Qt reports an error status (400 and above) as an error of its own, of the content or the server kind,
// and the reply is still complete. Any other error, and any error with a lower status, is the exchange's
// failure: a content error may also say that the body itself went wrong.
bool isStatusOwnError(QNetworkReply::NetworkError error, int status) {
    const int code = int(error);
    return status >= 400 && ((code >= 201 && code <= 299 && error != QNetworkReply::ContentReSendError) ||
                             (code >= 401 && code <= 499));
}

// Whether a reply of that status to that method carries a body at all: a HEAD, 1xx, 204 or 304 reply
// has none, whatever length it names.
bool hasBody(const QByteArray& method, int status) {
    return method != "HEAD" && !(status >= 100 && status <= 199) && status != 204 && status != 304;
}

// Whether the hop's reply moves the exchange on to another address (followRedirect), its own body
// unread.
bool followsOn(const Pending& p, QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return p.request.fromOutside && p.abortReason.isEmpty() && redirect &&
           !reply.rawHeader("Location").isEmpty();
}

// Takes what has arrived of the hop's body: counted as it travelled, then decoded where it came
// compressed. Answers why the body cannot be read whole, or nothing.
QString takeBody(Pending& p) {
    QNetworkReply* reply = p.reply;
    if (reply == nullptr || !reply->isOpen() || followsOn(p, *reply)) {
        return {};
    }
    const QByteArray piece = reply->readAll();
    if (piece.isEmpty()) {
        return {};
    }
    if (!p.bodyStarted) {
        p.bodyStarted = true;
        switch (ContentDecoder::codingOf(reply->rawHeader("Content-Encoding"))) {
        case ContentDecoder::Coding::Identity:
            break;
        case ContentDecoder::Coding::Compressed:
            p.decoder = std::make_unique<ContentDecoder>(p.maxBytes);
            break;
        case ContentDecoder::Coding::Unreadable:
            return QStringLiteral("a reply in a content coding this client does not read");
        }
    }
    p.wireBytes += piece.size();
    if (!p.decoder) {
        p.body += piece;
        return {};
    }
    switch (p.decoder->feed(piece, p.body)) {
    case ContentDecoder::Result::Decoding:
        return {};
    case ContentDecoder::Result::TooLarge:
        return p.maxBytes > 0 && p.body.size() > p.maxBytes
                   ? QStringLiteral("reply larger than %1 bytes").arg(p.maxBytes)
                   : QStringLiteral("a compressed reply that decodes to far more than it is");
    case ContentDecoder::Result::Corrupt:
        return QStringLiteral("a compressed reply that does not decode");
    }
    return {};
}

// Why a reply that arrived without an error is still not whole, or nothing. Its transfer must have ended
// where it said: at the length it announced, which a chunked reply must not contradict either (Qt reads
// one to its last chunk, and may report an error status's own error rather than an early close); and a
// compressed body must have reached its stream's end, which also catches one cut short without a length.
QString notWhole(const Pending& p, QNetworkReply& reply, int status) {
    if (!hasBody(p.request.method, status)) {
        return {};
    }
    bool announced = false;
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (announced && p.wireBytes < length) {
        return QStringLiteral("the reply ended before its announced length");
    }
    if (announced && p.wireBytes != length) {
        return QStringLiteral("the reply is longer than its announced length");
    }
    if (p.decoder && !p.decoder->ended()) {
        return QStringLiteral("the compressed reply ended before its stream did");
    }
    return {};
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
    // An address from outside is reported as given (its hops connect to the address judged).
    response.url = reply != nullptr && !p.request.fromOutside ? reply->url() : p.url;
    response.timedOut = p.timedOut;
    if (reply != nullptr) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        response.status = status.isValid() ? status.toInt() : 0;
        for (const auto& pair : reply->rawHeaderPairs()) {
            response.headers.append({pair.first, pair.second});
        }
        if (p.abortReason.isEmpty()) {
            p.abortReason = takeBody(p);
        }
    }
    if (!p.abortReason.isEmpty()) {
        response.error = p.abortReason;
    } else if (reply != nullptr && reply->error() != QNetworkReply::NoError &&
               !isStatusOwnError(reply->error(), response.status)) {
        response.error = reply->errorString();
    } else if (response.status == 0) {
        response.error = QStringLiteral("no HTTP reply");
    } else {
        response.error = notWhole(p, *reply, response.status);
    }
    if (response.transportOk()) {
        response.body = std::move(p.body);
    }
    if (reply != nullptr) {
        reply->deleteLater();
    }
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
    if (it->second.reply != nullptr) {
        it->second.reply->abort();
    } else {
        finish(id);
    }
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

void send(HttpClient::Id id, const QUrl& target);
void startHop(HttpClient::Id id);

// A reply that moves the exchange on: the hop it leads to is judged as the address itself was, and
// never goes from https down to http.
void followRedirect(HttpClient::Id id, Pending& p, const QByteArray& location) {
    const QUrl target = p.url.resolved(QUrl::fromEncoded(location));
    const bool downgrade = p.url.scheme().toLower() == u"https" && target.scheme().toLower() != u"https";
    // The reply has finished: it is ended with the reason rather than aborted.
    if (downgrade || !PeerAddress::mayFetch(target)) {
        p.abortReason = QStringLiteral("a redirect to an address that may not be fetched");
        finish(id);
        return;
    }
    if (++p.redirects > kMaxRedirects) {
        p.abortReason = QStringLiteral("too many redirects");
        finish(id);
        return;
    }
    const int status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 303 || ((status == 301 || status == 302) && p.request.method == "POST")) {
        p.request.method = "GET";
        p.request.body.clear();
    }
    p.reply->deleteLater();
    p.reply = nullptr;
    p.url = target;
    startHop(id);
}

void hopFinished(HttpClient::Id id, QNetworkReply* reply) {
    auto it = state().pending.find(id);
    if (it == state().pending.end() || it->second.reply != reply) {
        return;
    }
    Pending& p = it->second;
    if (followsOn(p, *reply)) {
        followRedirect(id, p, reply->rawHeader("Location"));
        return;
    }
    finish(id);
}

// One hop of an address from outside: a name is looked up first (off the main thread) and the hop
// goes to the address judged, so what connects is what was judged, whatever the name answers later.
void startHop(HttpClient::Id id) {
    Pending& p = state().pending.at(id);
    const QUrl url = p.url;
    if (!PeerAddress::needsLookup(url)) {
        send(id, url);
        return;
    }
    QHostInfo::lookupHost(url.host(), &manager(), [id, url](const QHostInfo& info) {
        auto it = state().pending.find(id);
        if (it == state().pending.end() || it->second.reply != nullptr || it->second.url != url) {
            return; // cancelled, timed out or moved on meanwhile
        }
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            abortWith(id, QStringLiteral("host not found: %1").arg(info.errorString()), false);
        } else if (!PeerAddress::mayConnect(url, info.addresses())) {
            abortWith(id, QStringLiteral("an address on this machine or its network"), false);
        } else {
            QUrl target = url;
            target.setHost(info.addresses().first().toString());
            send(id, target);
        }
    });
}

// Sends the current hop to target: its own address, or the address its host was judged at.
void send(HttpClient::Id id, const QUrl& target) {
    Pending& p = state().pending.at(id);
    const HttpRequest& request = p.request;
    QNetworkRequest netRequest(target);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    bool codingAsked = false;
    for (const auto& [name, value] : request.headers) {
        netRequest.setRawHeader(name, value);
        codingAsked = codingAsked || name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
    }
    if (!codingAsked) {
        // Asked for here, Qt leaves the body as it travelled: its length is checked against the one
        // announced and a compressed one is decoded to its stream's end (takeBody).
        netRequest.setRawHeader("Accept-Encoding", "gzip, deflate");
    }
    if (request.fromOutside) {
        // Redirects are followed here, each hop judged (hopFinished).
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    }
    if (target.host() != p.url.host()) {
        // To the server the request is for its name: the Host header, and for https the name the
        // certificate is checked against (and told in the handshake). HTTP/2 would name the address.
        const QByteArray host = p.url.host(QUrl::FullyEncoded).toUtf8();
        netRequest.setRawHeader("Host",
                                p.url.port() < 0 ? host : host + ':' + QByteArray::number(p.url.port()));
        if (target.scheme().toLower() == u"https") {
            netRequest.setPeerVerifyName(p.url.host());
        }
        netRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    QNetworkReply* reply = request.method == "GET" && request.body.isEmpty()
                               ? manager().get(netRequest)
                               : manager().sendCustomRequest(netRequest, request.method, request.body);
    p.reply = reply;
    p.body.clear();
    p.wireBytes = 0;
    p.bodyStarted = false;
    p.decoder.reset();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [id, reply] {
        auto it = state().pending.find(id);
        if (it == state().pending.end() || it->second.reply != reply) {
            return;
        }
        const QString fault = takeBody(it->second);
        if (!fault.isEmpty()) {
            abortWith(id, fault, false);
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [id, reply] {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok) {
            checkSize(id, 0, length);
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [id](qint64 received, qint64 total) {
        checkSize(id, received, total);
        auto it = state().pending.find(id);
        if (it != state().pending.end() && it->second.request.downloadProgress) {
            it->second.request.downloadProgress(received, total);
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [id](qint64 sent, qint64 total) {
        auto it = state().pending.find(id);
        if (it != state().pending.end() && it->second.request.uploadProgress) {
            it->second.request.uploadProgress(sent, total);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [id, reply] { hopFinished(id, reply); });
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
    Pending& p = state().pending[id];
    p.completion = std::move(completion);
    p.maxBytes = request.maxBytes;
    p.url = url;
    p.request = std::move(request);
    if (p.request.timeoutMs > 0) {
        p.timer = Clock::instance().schedule(p.request.timeoutMs, [id] {
            auto it = state().pending.find(id);
            if (it != state().pending.end()) {
                it->second.timer = 0;
                abortWith(id, QStringLiteral("timed out"), true);
            }
        });
    }
    if (p.request.fromOutside) {
        startHop(id);
    } else {
        send(id, url);
    }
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
        if (p.reply != nullptr) {
            p.reply->disconnect();
            p.reply->abort();
            p.reply->deleteLater();
        }
    });
}
