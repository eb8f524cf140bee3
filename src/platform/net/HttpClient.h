#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

// One HTTP exchange to send. The address is baseUrl followed directly by path
// (a path that itself begins with "http" is used alone), with the query pairs
// appended in their given order.
struct HttpRequest {
    QString baseUrl;
    QString path;
    // Sent as key=value pairs joined by "&", both percent-encoded.
    QList<std::pair<QString, QString>> query;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Measured by Clock, so tests can drive it; 0 or less waits without limit.
    qint64 timeoutMs = 30000;
    // A reply body larger than this, as it travels or decoded, ends the exchange with an error; 0 or less:
    // no cap (a compressed body is still refused where it decodes as a bomb does, see ContentDecoder).
    qint64 maxBytes = 0;
    // The address came from outside (a peer's message): it and every redirect are fetched only where
    // PeerAddress allows them, a host given by name at the address it is found at and judged by (so a
    // name cannot lead here by answering differently when the connection is made); any other fails
    // before anything connects.
    bool fromOutside = false;
    // Progress reports on the main thread (bytes done, bytes expected or -1); both optional.
    std::function<void(qint64, qint64)> uploadProgress;
    std::function<void(qint64, qint64)> downloadProgress;

    // The full address as sent.
    QUrl url() const;
};

// The outcome of one exchange. transportOk() is true when a whole HTTP reply arrived (whatever its status):
// its transfer ended where it said it would (its announced length, or its last chunk) and a compressed
// body decoded to its stream's end. Then status, headers and body (decoded) are the reply's; otherwise
// there is no body.
struct HttpResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Empty on a whole reply; otherwise what went wrong (time-out, refused, too large, cut short, ...).
    QString error;
    bool timedOut = false;
    QUrl url;

    bool transportOk() const { return error.isEmpty(); }
    bool isSuccessStatus() const { return status >= 200 && status <= 299; }
    // The first header of that name (case-insensitive), or empty.
    QByteArray header(const QByteArray& name) const;
};

// Asynchronous HTTP over one QNetworkAccessManager on the main thread. Only
// http and https addresses are ever loaded: any other scheme fails at once.
// Redirects are followed within http/https only, never from https to http.
class HttpClient {
public:
    using Id = quint64;
    using Completion = std::function<void(const HttpResponse&)>;

    static HttpClient& shared();

    // Callable from any thread; the exchange is queued to the main thread and
    // the completion runs there exactly once (never after cancel()).
    Id start(HttpRequest request, Completion completion);
    // Stops the exchange; its completion does not run. Callable from any thread.
    void cancel(Id id);

private:
    HttpClient() = default;
};
