#include "ExternalLib/Obx/ImageHandler.h"

#include "ExternalLib/Obx/ImageHandlerOperation.h"

ImageHandler& ImageHandler::sharedImageHandler() {
    static ImageHandler handler;
    return handler;
}

void ImageHandler::startUpLoad(const SessionFacts& facts, const QString& name, const QByteArray& data,
                               ObxManagerDelegate* delegate, const QString& tag, int mid) {
    ImageHandlerOperation::initWithUpLoad(facts, name, data, delegate, tag, mid)->start();
}

void ImageHandler::startDownload(const QString& url, QSizeF size, ObxManagerDelegate* delegate,
                                 const QString& tag, int mid) {
    ImageHandlerOperation::initWithDownload(url, size.width(), size.height(), tag, mid, delegate)->start();
}
