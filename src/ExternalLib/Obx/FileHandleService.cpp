#include "ExternalLib/Obx/FileHandleService.h"

#include "ExternalLib/Obx/Class/ToolKits.h"
#include "ExternalLib/Obx/ObxManagerDelegate.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"

#include <QRegularExpression>

namespace {

// Links carry the access key and signature in their query; neither reaches the log.
QString redacted(const QString& text) {
    static const QRegularExpression secrets(QStringLiteral("(AccessKey|Signature)=[^&\\s]*"));
    QString out = text;
    return out.replace(secrets, QStringLiteral("\\1=***"));
}

} // namespace

int FileHandleService::percentOf(qint64 done, qint64 total) {
    return total > 0 ? int(float(done) / float(total) * 100.0f) : 0;
}

void FileHandleService::deliverDownload(ObxManagerDelegate* delegate, const HttpResponse& response,
                                        const QString& tag) {
    if (!response.transportOk()) {
        Log::info(QStringLiteral("download failed: %1").arg(redacted(response.error)));
        delegate->obxManagerDownLoadError(delegate, ObxError::DownloadFailed, tag);
        return;
    }
    Log::info(QStringLiteral("httpResponse.statusCode:%1").arg(response.status));
    if (response.status != 200) {
        delegate->obxManagerDownLoadError(delegate, response.status, tag);
        return;
    }
    // The client hands over only a whole reply: its transfer ended where it said, a compressed one decoded
    // to its end (the length it announced is the compressed one's, never the file's).
    delegate->obxManagerDownLoadComplete(delegate, response.body, tag);
}

std::shared_ptr<FileHandleService> FileHandleService::createUpLoadFileHandleService(
    const QString& url, const QByteArray& data, const RequestHelper::Headers& params,
    ObxManagerDelegate* delegate, int timerout, int fileextensions,
    std::shared_ptr<const NSObxModel> obxModel, const QString& tag) {
    auto service = std::make_shared<FileHandleService>();
    service->inDelegate_ = delegate;
    service->timeOut_ = timerout;
    service->fileExtensionType_ = fileextensions;
    service->obxModel_ = std::move(obxModel);
    service->tag_ = tag;
    service->startUpLoad(url, params, data);
    return service;
}

std::shared_ptr<FileHandleService>
FileHandleService::createDownLoadFileHandleService(const QString& url, ObxManagerDelegate* delegate,
                                                   const QString& tag, int fileextensions,
                                                   std::shared_ptr<const NSObxModel> obxModel) {
    auto service = std::make_shared<FileHandleService>();
    service->inDelegate_ = delegate;
    service->fileExtensionType_ = fileextensions;
    service->obxModel_ = std::move(obxModel);
    service->tag_ = tag;
    service->startDwonload(url);
    return service;
}

QString FileHandleService::encodeLastPathSegment(const QString& url) {
    const qsizetype slash = url.lastIndexOf(u'/');
    return url.left(slash + 1) + ToolKits::urlEncode(url.mid(slash + 1));
}

void FileHandleService::startUpLoad(const QString& url, const RequestHelper::Headers& params,
                                    const QByteArray& data) {
    uploadFileName_ = url;
    HttpRequest request;
    request.path = encodeLastPathSegment(url);
    request.method = "PUT";
    request.headers = params;
    request.body = data;
    request.timeoutMs = qint64(timeOut_ > 0 ? timeOut_ : kDefaultTimeoutSeconds) * 1000;
    auto self = shared_from_this();
    request.uploadProgress = [self](qint64 sent, qint64 total) {
        self->inDelegate_->obxManagerUpLoadWithPercent(self->inDelegate_, percentOf(sent, total), self->tag_);
    };
    exchange_.start(std::move(request), [self](const HttpResponse& response) {
        ObxManagerDelegate* delegate = self->inDelegate_;
        if (!response.transportOk()) {
            Log::info(QStringLiteral("upload failed: %1").arg(redacted(response.error)));
            delegate->obxManagerUpLoadError(delegate, ObxError::UploadFailed, self->tag_);
            return;
        }
        Log::info(QStringLiteral("httpResponse.statusCode:%1").arg(response.status));
        if (response.status != 200) {
            delegate->obxManagerUpLoadError(delegate, response.status, self->tag_);
            return;
        }
        const QString objectName = self->uploadFileName_.mid(self->uploadFileName_.lastIndexOf(u'/') + 1);
        // 360 days.
        const QString link =
            RequestHelper::createOutLink(*self->obxModel_, objectName, 31104000.0, self->fileExtensionType_);
        delegate->obxManagerUpLoadComplete(delegate, link, self->tag_);
    });
}

void FileHandleService::startDwonload(const QString& url) {
    HttpRequest request;
    request.path = url;
    // The address of a message's picture or voice clip, as its sender gave it.
    request.fromOutside = true;
    request.timeoutMs = qint64(kDefaultTimeoutSeconds) * 1000;
    request.maxBytes = kMaxDownloadBytes;
    auto self = shared_from_this();
    request.downloadProgress = [self](qint64 received, qint64 total) {
        self->inDelegate_->obxManagerDownLoadWithPercent(self->inDelegate_, percentOf(received, total),
                                                         self->tag_);
    };
    exchange_.start(std::move(request), [self](const HttpResponse& response) {
        deliverDownload(self->inDelegate_, response, self->tag_);
    });
}

void FileHandleService::cancel() {
    exchange_.cancel();
}
