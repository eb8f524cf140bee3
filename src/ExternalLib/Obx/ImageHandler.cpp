#include "ExternalLib/Obx/ImageHandler.h"

#include "ExternalLib/Obx/ImageHandlerOperation.h"

ImageHandler& ImageHandler::sharedImageHandler() {
    static ImageHandler handler;
    return handler;
}

std::shared_ptr<ImageHandlerOperation> ImageHandler::startUpLoad(const SessionFacts& facts,
                                                                 const QString& name, const QByteArray& data,
                                                                 ObxManagerDelegate* delegate,
                                                                 const QString& tag, int mid) {
    auto operation = ImageHandlerOperation::initWithUpLoad(facts, name, data, delegate, tag, mid);
    operation->start();
    return operation;
}

std::shared_ptr<ImageHandlerOperation> ImageHandler::startDownload(const QString& url, QSizeF size,
                                                                   ObxManagerDelegate* delegate,
                                                                   const QString& tag, int mid) {
    auto operation =
        ImageHandlerOperation::initWithDownload(url, size.width(), size.height(), tag, mid, delegate);
    operation->start();
    return operation;
}
