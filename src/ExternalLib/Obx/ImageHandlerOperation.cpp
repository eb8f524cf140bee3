#include "ExternalLib/Obx/ImageHandlerOperation.h"

#include "ExternalLib/Obx/FileHandleService.h"
#include "ExternalLib/Obx/ObxManagerDelegate.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "protocol/SessionFacts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kPicturePath = QStringLiteral("/ee/tql");
const QString kBoundary = QStringLiteral("AaB03x");

// The image distribution hosts (a comma-separated setting), one picked at random per download.
QString distributionHost() {
    QStringList hosts = UserDefaults::standardUserDefaults()
                            .stringForKey(QStringLiteral("ObxImageHosts"))
                            .split(u',', Qt::SkipEmptyParts);
    if (hosts.isEmpty()) {
        for (int i = 0; i < 7; ++i) {
            hosts.append(QStringLiteral("img%1.qwshop.example").arg(10 + i));
        }
    }
    return hosts.at(QRandomGenerator::global()->bounded(int(hosts.size()))).trimmed();
}

QString uploadHost() {
    const QString host =
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ObxImageUploadHost"));
    return host.isEmpty() ? QStringLiteral("imgupload.qwshop.example") : host;
}

// The upload service's code: a whole number within int, as a number or a text. Anything else is no
// code at all; read as 0 it would count a refused upload as stored.
std::optional<int> replyCode(const QJsonValue& value) {
    if (value.isString()) {
        bool whole = false;
        const int code = value.toString().trimmed().toInt(&whole);
        return whole ? std::optional<int>(code) : std::nullopt;
    }
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(number);
}

QString shortest(double value) {
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

std::shared_ptr<ImageHandlerOperation> ImageHandlerOperation::initWithDownload(const QString& url,
                                                                               double width, double height,
                                                                               const QString& tag, int,
                                                                               ObxManagerDelegate* delegate) {
    auto operation = std::make_shared<ImageHandlerOperation>();
    operation->state_ = Download;
    operation->url_ = url;
    operation->delegate_ = delegate;
    operation->tag_ = tag;
    operation->downloadSize_ = QSizeF(width, height);
    return operation;
}

std::shared_ptr<ImageHandlerOperation>
ImageHandlerOperation::initWithUpLoad(const SessionFacts& facts, const QString& name, const QByteArray& data,
                                      ObxManagerDelegate* delegate, const QString& tag, int) {
    auto operation = std::make_shared<ImageHandlerOperation>();
    operation->state_ = Upload;
    operation->cacheData_ = data;
    operation->delegate_ = delegate;
    operation->fileName_ = name;
    operation->tag_ = tag;
    operation->fields_ = {{QStringLiteral("pin"), facts.pin},
                          {QStringLiteral("aid"), facts.aidText()},
                          {QStringLiteral("appId"), QStringLiteral("vu.ruvozi")},
                          {QStringLiteral("clientType"), QStringLiteral("ios")}};
    return operation;
}

void ImageHandlerOperation::start() {
    // Every picture transfer begins a second after it was queued.
    Clock::instance().schedule(1000, [self = shared_from_this()] {
        if (self->exchange_.cancelled()) {
            return;
        }
        if (self->state_ == Upload) {
            self->willUpLoad();
        } else {
            self->willDownLoad();
        }
    });
}

void ImageHandlerOperation::cancel() {
    exchange_.cancel();
}

QString ImageHandlerOperation::downloadUrl(const QString& url, double width, double height,
                                           const QString& host) {
    // Animated pictures always come in their stored size.
    if (url.right(3).toLower() == u"gif") {
        return url;
    }
    const qsizetype at = url.indexOf(kPicturePath);
    if (at < 0) {
        return url;
    }
    const QString prefix =
        width == 0 || height == 0
            ? QStringLiteral("http://%1/ee/tql").arg(host)
            : QStringLiteral("http://%1/ee/s%2x%3_tql").arg(host, shortest(width), shortest(height));
    return prefix + url.mid(at + kPicturePath.size());
}

QByteArray ImageHandlerOperation::formData(const QByteArray& picture, const QString& fileName,
                                           const Fields& fields, const QString& boundary) {
    QByteArray body;
    body += QStringLiteral("--%1\r\n").arg(boundary).toUtf8();
    body += QStringLiteral("Content-Disposition: form-data; name=\"upload\"; filename=\"%1\"\r\n")
                .arg(fileName)
                .toUtf8();
    body += "Content-Type: image/pjpeg\r\n\r\n";
    body += picture;
    for (const auto& [name, value] : fields) {
        body += QStringLiteral("\r\n--%1\r\nContent-Disposition: form-data; name=\"%2\"\r\n\r\n%3\r\n")
                    .arg(boundary, name, value)
                    .toUtf8();
    }
    body += QStringLiteral("\r\n--%1--").arg(boundary).toUtf8();
    return body;
}

void ImageHandlerOperation::willDownLoad() {
    HttpRequest request;
    request.path = downloadUrl(url_, downloadSize_.width(), downloadSize_.height(), distributionHost());
    // An address not moved to a picture host of ours is fetched as the peer gave it.
    request.fromOutside = request.path == url_;
    request.timeoutMs = 60000;
    request.maxBytes = kMaxDownloadBytes;
    auto self = shared_from_this();
    request.downloadProgress = [self](qint64 received, qint64 total) {
        self->delegate_->obxManagerDownLoadWithPercent(
            self->delegate_, FileHandleService::percentOf(received, total), self->tag_);
    };
    exchange_.start(std::move(request), [self](const HttpResponse& response) {
        FileHandleService::deliverDownload(self->delegate_, response, self->tag_);
    });
}

void ImageHandlerOperation::willUpLoad() {
    url_ = QStringLiteral("http://%1/file/uploadFile.action").arg(uploadHost());
    HttpRequest request;
    request.path = url_;
    request.method = "POST";
    request.body = formData(cacheData_, fileName_, fields_, kBoundary);
    request.timeoutMs = 30000;
    request.headers = {
        {"Content-Type", QStringLiteral("multipart/form-data; boundary=%1").arg(kBoundary).toUtf8()},
        {"Pragma", "no-cache"},
        {"Cache-Control", "no-cache"},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"},
        {"Connection", "Keep-Alive"},
        {"Accept", "*/*"},
        {"Content-Length", QByteArray::number(request.body.size())},
    };
    auto self = shared_from_this();
    request.uploadProgress = [self](qint64 sent, qint64 total) {
        self->delegate_->obxManagerUpLoadWithPercent(self->delegate_,
                                                     FileHandleService::percentOf(sent, total), self->tag_);
    };
    exchange_.start(std::move(request), [self](const HttpResponse& response) {
        ObxManagerDelegate* delegate = self->delegate_;
        if (!response.transportOk()) {
            Log::info(QStringLiteral("picture upload failed: %1").arg(response.error));
            delegate->obxManagerUpLoadError(delegate, ObxError::UploadFailed, self->tag_);
            return;
        }
        Log::info(QStringLiteral("图片传输收到 statusCode:%1").arg(response.status));
        if (response.status != 200) {
            delegate->obxManagerUpLoadError(delegate, response.status, self->tag_);
            return;
        }
        // The reply is judged once, on the whole body; a reply without a readable code is an error.
        const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
        const std::optional<int> code = replyCode(reply.value(QStringLiteral("code")));
        if (!code) {
            Log::info(QStringLiteral("picture upload: unreadable reply"));
            delegate->obxManagerUpLoadError(delegate, ObxError::UploadFailed, self->tag_);
        } else if (*code == 0) {
            delegate->obxManagerUpLoadComplete(delegate, reply.value(QStringLiteral("path")).toString(),
                                               self->tag_);
        } else {
            Log::info(QStringLiteral("失败原因:%1").arg(reply.value(QStringLiteral("desc")).toString()));
            delegate->obxManagerUpLoadError(delegate, *code, self->tag_);
        }
    });
}
