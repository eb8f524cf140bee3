#include "ExternalLib/Obx/ObxManager.h"

#include "ExternalLib/Obx/Class/RequestHelper.h"
#include "ExternalLib/Obx/FileHandleService.h"
#include "ExternalLib/Obx/ImageHandler.h"
#include "platform/log/Log.h"

namespace {
const QString kPicturePath = QStringLiteral("/ee/tql");

// Stands in for a missing delegate: every report is optional.
ObxManagerDelegate* orIgnore(ObxManagerDelegate* delegate) {
    static ObxManagerDelegate ignore;
    return delegate != nullptr ? delegate : &ignore;
}
} // namespace

ObxManager& ObxManager::sharedObxManager() {
    static ObxManager manager;
    return manager;
}

void ObxManager::setObxParams(std::shared_ptr<const NSObxModel> model) {
    QMutexLocker lock(&mutex_);
    if (model && !model->hasKeys() && obxModel_ && obxModel_->hasKeys()) {
        // Downloads install the keyless shared record; uploads must keep signing with the sign-in keys.
        return;
    }
    obxModel_ = std::move(model);
}

std::shared_ptr<const NSObxModel> ObxManager::obxModel() const {
    QMutexLocker lock(&mutex_);
    return obxModel_;
}

bool ObxManager::addBlock(Table table, const QString& tag, Block block) {
    QMutexLocker lock(&mutex_);
    QHash<QString, Block>& blocks = table == Table::Upload ? UpLoadInfo_ : DownInfo_;
    if (tag.isEmpty() || blocks.contains(tag)) {
        return false;
    }
    blocks.insert(tag, std::move(block));
    return true;
}

ObxManager::Block ObxManager::blockFor(Table table, const QString& tag, bool ended) {
    QMutexLocker lock(&mutex_);
    QHash<QString, Block>& blocks = table == Table::Upload ? UpLoadInfo_ : DownInfo_;
    return ended ? blocks.take(tag) : blocks.value(tag);
}

void ObxManager::startUpLoad(const QString& name, int fileExtension, const QByteArray& data,
                             const QString& tag, qint64 mid, Block block) {
    if (!addBlock(Table::Upload, tag, block)) {
        // The transfer under that tag keeps its block; this caller learns at once that nothing started.
        Log::info(QStringLiteral("已存在上传数据:%1").arg(tag));
        if (block) {
            block(false, QVariant(), true, false, 0);
        }
        return;
    }
    startUpLoad(name, fileExtension, data, this, tag, mid);
}

void ObxManager::startUpLoad(const QString& name, int fileExtension, const QByteArray& data,
                             ObxManagerDelegate* delegate, const QString& tag, qint64 mid) {
    delegate = orIgnore(delegate);
    if (fileExtension == 0) {
        ImageHandler::sharedImageHandler().startUpLoad(name, data, delegate, tag, int(mid));
        return;
    }
    if (!obxModel()) {
        delegate->obxManagerUpLoadError(delegate, ObxError::NoCredentials, tag);
        return;
    }
    if (data.isEmpty()) {
        delegate->obxManagerUpLoadError(delegate, ObxError::NoData, tag);
        return;
    }
    createUploadRequest(name, data, delegate, tag, fileExtension);
}

void ObxManager::startDownLoad(const QString& url, int fileExtension, const QString& tag, QSizeF size,
                               qint64 mid, Block block) {
    if (!addBlock(Table::Download, tag, block)) {
        Log::info(QStringLiteral("下载地址正在下载:%1").arg(tag));
        if (block) {
            block(false, QVariant(), true, false, 0);
        }
        return;
    }
    startDownLoad(url, this, fileExtension, tag, size, mid);
}

void ObxManager::startDownLoad(const QString& url, ObxManagerDelegate* delegate, int fileExtension,
                               const QString& tag, QSizeF size, qint64 mid) {
    delegate = orIgnore(delegate);
    if (fileExtension == 0 && url.contains(kPicturePath)) {
        ImageHandler::sharedImageHandler().startDownload(url, size, delegate, tag, int(mid));
        return;
    }
    if (!obxModel()) {
        delegate->obxManagerDownLoadError(delegate, ObxError::NoCredentials, tag);
        return;
    }
    if (url.isEmpty()) {
        delegate->obxManagerDownLoadError(delegate, ObxError::NoAddress, tag);
        return;
    }
    createDownloadRequest(url, delegate, tag, fileExtension);
}

void ObxManager::createUploadRequest(const QString& name, const QByteArray& data,
                                     ObxManagerDelegate* delegate, const QString& tag, int fileExtension) {
    const std::shared_ptr<const NSObxModel> model = obxModel();
    FileHandleService::createUpLoadFileHandleService(
        RequestHelper::createUploadUrl(*model, name, fileExtension), data,
        RequestHelper::createUploadParams(*model, name, data, fileExtension), delegate,
        model->obxTimeout().toInt(), fileExtension, model, tag);
}

void ObxManager::createDownloadRequest(const QString& url, ObxManagerDelegate* delegate, const QString& tag,
                                       int fileExtension) {
    FileHandleService::createDownLoadFileHandleService(url, delegate, tag, fileExtension, obxModel());
}

void ObxManager::obxManagerUpLoadComplete(ObxManagerDelegate*, const QString& url, const QString& tag) {
    if (Block block = blockFor(Table::Upload, tag, true)) {
        block(true, url, false, false, 0);
    } else {
        Log::info(QStringLiteral("上传没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerUpLoadError(ObxManagerDelegate*, int, const QString& tag) {
    if (Block block = blockFor(Table::Upload, tag, true)) {
        block(false, QVariant(), true, false, 0);
    } else {
        Log::info(QStringLiteral("上传没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerUpLoadWithPercent(ObxManagerDelegate*, int per, const QString& tag) {
    if (Block block = blockFor(Table::Upload, tag, false)) {
        block(false, QVariant(), false, true, per);
    } else {
        Log::info(QStringLiteral("上传没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerDownLoadComplete(ObxManagerDelegate*, const QByteArray& data, const QString& tag) {
    if (Block block = blockFor(Table::Download, tag, true)) {
        block(true, data, false, false, 0);
    } else {
        Log::info(QStringLiteral("下载没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerDownLoadError(ObxManagerDelegate*, int code, const QString& tag) {
    if (Block block = blockFor(Table::Download, tag, true)) {
        block(false, QVariant(), true, false, code);
    } else {
        Log::info(QStringLiteral("下载没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerDownLoadWithPercent(ObxManagerDelegate*, int per, const QString& tag) {
    if (Block block = blockFor(Table::Download, tag, false)) {
        block(false, QVariant(), false, true, per);
    } else {
        Log::info(QStringLiteral("下载没有找到对应ID:%1").arg(tag));
    }
}
