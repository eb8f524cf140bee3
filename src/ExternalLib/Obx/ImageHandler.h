#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <memory>

class ImageHandlerOperation;
class ObxManagerDelegate;
struct SessionFacts;

// The process-wide queue of picture transfers: downloads from the image
// distribution hosts in a size variant, uploads to the image-upload service.
// Transfers run side by side without limit.
class ImageHandler {
public:
    static ImageHandler& sharedImageHandler();

    // The upload goes as the session with those facts. Each answers the transfer it started.
    std::shared_ptr<ImageHandlerOperation> startUpLoad(const SessionFacts& facts, const QString& name,
                                                       const QByteArray& data, ObxManagerDelegate* delegate,
                                                       const QString& tag, int mid);
    std::shared_ptr<ImageHandlerOperation>
    startDownload(const QString& url, QSizeF size, ObxManagerDelegate* delegate, const QString& tag, int mid);
};
