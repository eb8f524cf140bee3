#include "ObjectStorage.h"

#include "platform/dispatch/Clock.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QHttpServerRouterRule>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QUrlQuery>

#include <cstdio>

namespace {

// A route that takes the requests its predicate claims, whatever their path.
class ClaimRule : public QHttpServerRouterRule {
public:
    ClaimRule(std::function<bool(const QHttpServerRequest&)> claims, RouterHandler handler)
        : QHttpServerRouterRule(QStringLiteral("/"), std::move(handler)), claims_(std::move(claims)) {}

protected:
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch*) const override {
        return claims_(request);
    }

private:
    std::function<bool(const QHttpServerRequest&)> claims_;
};

QString header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(value);
        }
    }
    return QString();
}

QString objectName(const QHttpServerRequest& request) {
    return request.url().path(QUrl::FullyDecoded).mid(1);
}

bool sameText(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size()) {
        return false;
    }
    char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        diff |= char(x[i] ^ y[i]);
    }
    return diff == 0;
}

} // namespace

ObjectStorage::ObjectStorage(QString accessKey, QString secretKey)
    : accessKey_(std::move(accessKey)), secretKey_(std::move(secretKey)) {}

ObjectStorage::~ObjectStorage() = default;

QByteArray ObjectStorage::digest(const QByteArray& key, const QByteArray& text) {
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha1);
}

QString ObjectStorage::sign(const QString& secretKey, const QString& text) {
    return QString::fromLatin1(digest(secretKey.toUtf8(), text.toUtf8()).toBase64());
}

// A request's responder with its link; the link may close before the answer is written.
struct ObjectStorage::Held {
    explicit Held(QHttpServerResponder&& r) : responder(std::move(r)), socket(responder.socket()) {}

    bool linkOpen() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }

    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
};

void ObjectStorage::install(QHttpServer& server) {
    server.route<ClaimRule>([this](const QHttpServerRequest& request) { return claims(request); },
                            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                                serve(request, std::move(responder));
                            });
}

void ObjectStorage::serve(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    ++requests_;
    switch (fault_) {
    case Fault::Refuse:
        responder.write(QByteArrayLiteral("storage fault"), QByteArrayLiteral("text/plain"),
                        QHttpServerResponder::StatusCode(faultStatus_));
        return;
    case Fault::Hang:
        held_.push_back(std::make_unique<Held>(std::move(responder)));
        return;
    case Fault::Delay: {
        auto held = std::make_shared<Held>(std::move(responder));
        auto response = std::make_shared<QHttpServerResponse>(answer(request));
        // Owns what it answers, so it may run after the storage or its server has gone.
        Clock::instance().schedule(faultDelayMs_, [held, response] {
            if (held->linkOpen()) {
                response->write(std::move(held->responder));
            }
        });
        return;
    }
    case Fault::None:
        break;
    }
    answer(request).write(std::move(responder));
}

QHttpServerResponse ObjectStorage::answer(const QHttpServerRequest& request) {
    const QString name = objectName(request);
    if (request.method() == QHttpServerRequest::Method::Put) {
        if (!verifyPut(request, name)) {
            return QHttpServerResponse("bad signature", QHttpServerResponse::StatusCode::Forbidden);
        }
        QMutexLocker lock(&mutex_);
        objects_.insert(name, Object{request.body(), false});
        return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
    }
    const bool isSigned = request.query().hasQueryItem(QStringLiteral("Signature"));
    QMutexLocker lock(&mutex_);
    const auto it = objects_.constFind(name);
    if (isSigned ? !verifyGet(request, name) : (it == objects_.cend() || !it->isPublic)) {
        return QHttpServerResponse("refused", QHttpServerResponse::StatusCode::Forbidden);
    }
    if (it == objects_.cend()) {
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    }
    return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), it->bytes);
}

void ObjectStorage::setFault(Fault fault, int httpStatus, qint64 delayMs) {
    fault_ = fault;
    faultStatus_ = httpStatus;
    faultDelayMs_ = delayMs;
    if (fault == Fault::Hang) {
        return;
    }
    // The held requests end unanswered: their clients see the link close.
    for (const auto& held : held_) {
        if (held->linkOpen()) {
            held->socket->disconnectFromHost();
        }
    }
    held_.clear();
}

bool ObjectStorage::claims(const QHttpServerRequest& request) const {
    if (request.method() == QHttpServerRequest::Method::Put) {
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        return false;
    }
    if (request.query().hasQueryItem(QStringLiteral("Signature"))) {
        return true;
    }
    QMutexLocker lock(&mutex_);
    return objects_.contains(objectName(request));
}

bool ObjectStorage::verifyPut(const QHttpServerRequest& request, const QString& name) const {
    const QString authorization = header(request, "Authorization");
    const QString prefix = QStringLiteral("kelvarin ") + accessKey_ + u':';
    if (!authorization.startsWith(prefix)) {
        refuse(QStringLiteral("PUT without this storage's access key"));
        return false;
    }
    const QString text = QStringLiteral("PUT\n\n") + header(request, "Content-Type") + u'\n' +
                         header(request, "Date") + QStringLiteral("\n/") + header(request, "Host") + u'/' +
                         name;
    if (header(request, "Date").isEmpty() ||
        !sameText(authorization.mid(prefix.size()), sign(secretKey_, text))) {
        refuse(QStringLiteral("PUT with a bad signature"));
        return false;
    }
    return true;
}

bool ObjectStorage::verifyGet(const QHttpServerRequest& request, const QString& name) const {
    const QUrlQuery query = request.query();
    const QString expires = query.queryItemValue(QStringLiteral("Expires"), QUrl::FullyDecoded);
    const QString key = query.queryItemValue(QStringLiteral("AccessKey"), QUrl::FullyDecoded);
    const QString signature = query.queryItemValue(QStringLiteral("Signature"), QUrl::FullyDecoded);
    bool ok = false;
    const qint64 until = expires.toLongLong(&ok);
    if (!ok || until < Clock::instance().now().toSecsSinceEpoch()) {
        refuse(QStringLiteral("GET link expired or without expiry"));
        return false;
    }
    const QString text =
        QStringLiteral("GET\n\n\n") + expires + QStringLiteral("\n/") + header(request, "Host") + u'/' + name;
    if (key != accessKey_ || !sameText(signature, sign(secretKey_, text))) {
        refuse(QStringLiteral("GET with a bad signature"));
        return false;
    }
    return true;
}

void ObjectStorage::refuse(const QString& why) const {
    ++refused_;
    std::fprintf(stderr, "object storage: refused %s\n", why.toUtf8().constData());
}

void ObjectStorage::putPublicObject(const QString& name, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    objects_.insert(name, Object{bytes, true});
}

bool ObjectStorage::hasObject(const QString& name) const {
    QMutexLocker lock(&mutex_);
    return objects_.contains(name);
}

QByteArray ObjectStorage::object(const QString& name) const {
    QMutexLocker lock(&mutex_);
    return objects_.value(name).bytes;
}

int ObjectStorage::refusedCount() const {
    return refused_;
}
