/*
 * Finds a running control service and sends it command words over loopback HTTP. A caller first
 * fixes the target, by reading the control file or by naming port and token, and then sends; each
 * send reports through its callback once the reply has finished. Both the service's answers and
 * transport failures arrive there as the same kind of result.
 */
#include "ControlClient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qint64 kMaxControlFileBytes = 4096;

} // namespace

ControlClient::ControlClient() : network_(std::make_unique<QNetworkAccessManager>()) {}

ControlClient::~ControlClient() = default;

QString ControlClient::open(const QString& folder) {
    QFile file(QDir(folder).filePath(QLatin1String(ControlService::kControlFile)));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read %1: %2 (is the local platform running?)")
            .arg(file.fileName(), file.errorString());
    }
    QJsonParseError error;
    // At most 4096 bytes are read, so JSON that runs on past that is cut short and fails to parse.
    const QJsonObject control = QJsonDocument::fromJson(file.read(kMaxControlFileBytes), &error).object();
    const qint64 port = control.value(QStringLiteral("port")).toInteger();
    const QString token = control.value(QStringLiteral("token")).toString();
    // A missing or mistyped port reads as 0 and a missing token as empty, so both end here and the
    // earlier target stays as it was.
    if (error.error != QJsonParseError::NoError || port < 1 || port > 65535 || token.isEmpty()) {
        return QStringLiteral("%1 names no port and token").arg(file.fileName());
    }
    setTarget(quint16(port), token);
    return QString();
}

void ControlClient::setTarget(quint16 port, const QString& token) {
    port_ = port;
    token_ = token;
}

void ControlClient::send(const QStringList& words, std::function<void(const Result&)> done) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/command").arg(port_)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token_.toLatin1());
    request.setTransferTimeout(kTimeoutMs);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("words"), QJsonArray::fromStringList(words)}})
            .toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network_->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        // A refused command comes with HTTP 400 or 401, which Qt reports as an error, yet its body
        // still carries ok and text. The body is therefore looked at before the error, or the
        // service's reason would be lost.
        if (answer.contains(QStringLiteral("ok"))) {
            done({answer.value(QStringLiteral("ok")).toBool(),
                  answer.value(QStringLiteral("text")).toString()});
            return;
        }
        // Reached when nothing listens, the transfer times out, or the body holds no "ok".
        done({false, QStringLiteral("the local platform did not answer: %1").arg(reply->errorString())});
    });
}
