#pragma once

#include "ExternalLib/Obx/CancellableExchange.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <utility>

class ObxManagerDelegate;
struct SessionFacts;

// One picture transfer: a download from a distribution host or a multipart
// upload to the image-upload service. It begins one second after start() and
// reports progress and exactly one end to its delegate on the main thread.
class ImageHandlerOperation : public std::enable_shared_from_this<ImageHandlerOperation> {
public:
    using Fields = QList<std::pair<QString, QString>>;

    static constexpr qint64 kMaxDownloadBytes = 32LL * 1024 * 1024;

    static std::shared_ptr<ImageHandlerOperation> initWithDownload(const QString& url, double width,
                                                                   double height, const QString& tag, int mid,
                                                                   ObxManagerDelegate* delegate);
    // The upload goes as the session with those facts (its agent and session id).
    static std::shared_ptr<ImageHandlerOperation> initWithUpLoad(const SessionFacts& facts,
                                                                 const QString& name, const QByteArray& data,
                                                                 ObxManagerDelegate* delegate,
                                                                 const QString& tag, int mid);

    void start();
    // Stops the transfer, begun or not: it reports nothing more to its delegate, which may go from now on.
    void cancel();

    // The address a download fetches from the host: the size variant
    // "/ee/s<w>x<h>_tql..." or, for a zero width or height, the stored size
    // "/ee/tql...". Pictures ending in "gif" and addresses without "/ee/tql" stay unchanged.
    static QString downloadUrl(const QString& url, double width, double height, const QString& host);
    // The multipart body of an upload: the picture part, then one text part per field.
    static QByteArray formData(const QByteArray& picture, const QString& fileName, const Fields& fields,
                               const QString& boundary);

private:
    void willDownLoad();
    void willUpLoad();

    enum State : qint64 { Download = 0, Upload = 1 };

    State state_ = Download;
    QString url_;
    QString fileName_;
    ObxManagerDelegate* delegate_ = nullptr;
    QString tag_;
    QSizeF downloadSize_;
    QByteArray cacheData_;
    // The upload's text parts: who sends it.
    Fields fields_;
    // The picture's one exchange, which reports nothing once cancelled.
    CancellableExchange exchange_;
};
