#include "ExternalLib/Obx/ObxManager.h"

#include "ExternalLib/Obx/Class/RequestHelper.h"
#include "ExternalLib/Obx/FileHandleService.h"
#include "ExternalLib/Obx/ImageHandler.h"
#include "ExternalLib/Obx/ImageHandlerOperation.h"
#include "platform/dispatch/SessionTie.h"
#include "platform/log/Log.h"
#include "request/RequestContext.h"

namespace {
const QString kPicturePath = QStringLiteral("/ee/tql");

// Stands in for a missing delegate: every report is optional.
ObxManagerDelegate* orIgnore(ObxManagerDelegate* delegate) {
    static ObxManagerDelegate ignore;
    return delegate != nullptr ? delegate : &ignore;
}
} // namespace

ObxManager::ObxManager() : imageHandler_(ImageHandler::sharedImageHandler()) {}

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

ObxManager::Added ObxManager::addBlock(Table table, const QString& tag, Block block) {
    QMutexLocker lock(&mutex_);
    QHash<QString, QList<Block>>& blocks = table == Table::Upload ? UpLoadInfo_ : DownInfo_;
    if (tag.isEmpty()) {
        return Added::Refused;
    }
    const bool running = blocks.contains(tag);
    blocks[tag].append(std::move(block));
    return running ? Added::Joined : Added::Started;
}

bool ObxManager::tell(Table table, const QString& tag, bool ended, bool success, const QVariant& result,
                      bool failed, bool progress, int number) {
    QList<Block> waiting;
    std::shared_ptr<SessionTie> done;
    {
        QMutexLocker lock(&mutex_);
        QHash<QString, QList<Block>>& blocks = table == Table::Upload ? UpLoadInfo_ : DownInfo_;
        waiting = ended ? blocks.take(tag) : blocks.value(tag);
        if (ended) {
            done = ties(table).take(tag);
        }
    }
    // It ended by itself: its session's end has nothing to stop. Its blocks judge for themselves whether
    // that session goes on.
    if (done) {
        (void)done->release();
    }
    // Called outside the lock: a block may start the next transfer under the same tag. The blocks of an
    // ended transfer may hold the last reference to this manager: nothing of it is used after they go.
    for (const Block& block : waiting) {
        if (block) {
            block(success, result, failed, progress, number);
        }
    }
    return !waiting.isEmpty();
}

namespace {

// The block as it runs for the context's session: once that session ended it runs no more.
ObxManager::Block boundToSession(const RequestContext& context, ObxManager::Block block, const QString& tag) {
    const std::shared_ptr<SessionScope> scope = context.scope();
    if (!scope || !block) {
        return block;
    }
    // What a transfer started for a signed-in agent brings after his session ended is his, not the
    // next agent's: it is dropped.
    return [scope, tag, block = std::move(block)](bool success, const QVariant& result, bool failed,
                                                  bool progress, int number) {
        if (scope->ended()) {
            if (!progress) {
                Log::info(QStringLiteral("传输结束时会话已结束,丢弃:%1").arg(tag));
            }
            return;
        }
        block(success, result, failed, progress, number);
    };
}

} // namespace

QHash<QString, std::shared_ptr<SessionTie>>& ObxManager::ties(Table table) {
    return table == Table::Upload ? upTies_ : downTies_;
}

std::shared_ptr<SessionTie> ObxManager::tieToSession(const RequestContext& context, Table table,
                                                     const QString& tag) {
    if (!context.scope()) {
        return nullptr;
    }
    auto tie = std::make_shared<SessionTie>(context.scope());
    QMutexLocker lock(&mutex_);
    ties(table).insert(tag, tie);
    return tie;
}

void ObxManager::stopWithSession(const std::shared_ptr<SessionTie>& tie, Table table, const QString& tag,
                                 Stop stop) {
    if (!tie || !stop) {
        return;
    }
    // Told of the end by a weak reference: the manager may go before its session does.
    tie->stopWith([weak = weak_from_this(), table, tag, transfer = std::weak_ptr<SessionTie>(tie),
                   stop = std::move(stop)] {
        if (const std::shared_ptr<ObxManager> self = weak.lock()) {
            self->cancelTransfer(table, tag, transfer.lock(), stop);
        }
    });
}

void ObxManager::cancelTransfer(Table table, const QString& tag, const std::shared_ptr<SessionTie>& tie,
                                const Stop& stop) {
    QList<Block> dropped;
    {
        QMutexLocker lock(&mutex_);
        const auto it = ties(table).find(tag);
        if (!tie || it == ties(table).end() || it.value() != tie) {
            return; // ended meanwhile
        }
        ties(table).erase(it);
        dropped = (table == Table::Upload ? UpLoadInfo_ : DownInfo_).take(tag);
    }
    Log::info(QStringLiteral("传输随会话结束取消:%1").arg(tag));
    stop();
    // The blocks go outside the lock: the last of them may hold the last reference to this manager.
    dropped.clear();
}

// The block holding the manager that runs its transfer until that transfer has told its end, whoever else
// lets go of the manager meanwhile (a session that ends): the transfer reports to the manager. Every transfer
// ends, in time or by its time-out, and the table lets go of its blocks then.
ObxManager::Block ObxManager::keepingManager(Block block) {
    std::shared_ptr<ObxManager> self = weak_from_this().lock();
    if (!self) {
        return block;
    }
    return [self = std::move(self), block = std::move(block)](bool success, const QVariant& result,
                                                              bool failed, bool progress, int number) {
        if (block) {
            block(success, result, failed, progress, number);
        }
    };
}

void ObxManager::startUpLoad(const RequestContext& context, const QString& name, int fileExtension,
                             const QByteArray& data, const QString& tag, qint64 mid, Block block) {
    block = keepingManager(boundToSession(context, std::move(block), tag));
    switch (addBlock(Table::Upload, tag, block)) {
    case Added::Started: {
        const std::shared_ptr<SessionTie> tie = tieToSession(context, Table::Upload, tag);
        stopWithSession(tie, Table::Upload, tag,
                        startUpLoad(context.facts(), name, fileExtension, data, this, tag, mid));
        break;
    }
    case Added::Joined:
        Log::info(QStringLiteral("已存在上传数据:%1").arg(tag));
        break;
    case Added::Refused:
        if (block) {
            block(false, QVariant(), true, false, 0);
        }
        break;
    }
}

namespace {

template <class Transfer> ObxManager::Stop stopOf(const std::shared_ptr<Transfer>& transfer) {
    return [weak = std::weak_ptr<Transfer>(transfer)] {
        if (const std::shared_ptr<Transfer> running = weak.lock()) {
            running->cancel();
        }
    };
}

} // namespace

ObxManager::Stop ObxManager::startUpLoad(const SessionFacts& facts, const QString& name, int fileExtension,
                                         const QByteArray& data, ObxManagerDelegate* delegate,
                                         const QString& tag, qint64 mid) {
    delegate = orIgnore(delegate);
    if (fileExtension == 0) {
        return stopOf(imageHandler_.startUpLoad(facts, name, data, delegate, tag, int(mid)));
    }
    const std::shared_ptr<const NSObxModel> model = obxModel();
    // A record without keys would sign with an empty key: no credentials either.
    if (!model || !model->hasKeys()) {
        delegate->obxManagerUpLoadError(delegate, ObxError::NoCredentials, tag);
        return {};
    }
    if (data.isEmpty()) {
        delegate->obxManagerUpLoadError(delegate, ObxError::NoData, tag);
        return {};
    }
    return createUploadRequest(name, data, delegate, tag, fileExtension);
}

void ObxManager::startDownLoad(const RequestContext& context, const QString& url, int fileExtension,
                               const QString& tag, QSizeF size, qint64 mid, Block block) {
    block = keepingManager(boundToSession(context, std::move(block), tag));
    switch (addBlock(Table::Download, tag, block)) {
    case Added::Started: {
        const std::shared_ptr<SessionTie> tie = tieToSession(context, Table::Download, tag);
        stopWithSession(tie, Table::Download, tag, startDownLoad(url, this, fileExtension, tag, size, mid));
        break;
    }
    case Added::Joined:
        Log::info(QStringLiteral("下载地址正在下载:%1").arg(tag));
        break;
    case Added::Refused:
        if (block) {
            block(false, QVariant(), true, false, 0);
        }
        break;
    }
}

ObxManager::Stop ObxManager::startDownLoad(const QString& url, ObxManagerDelegate* delegate,
                                           int fileExtension, const QString& tag, QSizeF size, qint64 mid) {
    delegate = orIgnore(delegate);
    if (fileExtension == 0 && url.contains(kPicturePath)) {
        return stopOf(imageHandler_.startDownload(url, size, delegate, tag, int(mid)));
    }
    if (!obxModel()) {
        delegate->obxManagerDownLoadError(delegate, ObxError::NoCredentials, tag);
        return {};
    }
    if (url.isEmpty()) {
        delegate->obxManagerDownLoadError(delegate, ObxError::NoAddress, tag);
        return {};
    }
    return createDownloadRequest(url, delegate, tag, fileExtension);
}

ObxManager::Stop ObxManager::createUploadRequest(const QString& name, const QByteArray& data,
                                                 ObxManagerDelegate* delegate, const QString& tag,
                                                 int fileExtension) {
    const std::shared_ptr<const NSObxModel> model = obxModel();
    return stopOf(FileHandleService::createUpLoadFileHandleService(
        RequestHelper::createUploadUrl(*model, name, fileExtension), data,
        RequestHelper::createUploadParams(*model, name, data, fileExtension), delegate,
        model->obxTimeout().toInt(), fileExtension, model, tag));
}

ObxManager::Stop ObxManager::createDownloadRequest(const QString& url, ObxManagerDelegate* delegate,
                                                   const QString& tag, int fileExtension) {
    return stopOf(
        FileHandleService::createDownLoadFileHandleService(url, delegate, tag, fileExtension, obxModel()));
}

void ObxManager::obxManagerUpLoadComplete(ObxManagerDelegate*, const QString& url, const QString& tag) {
    if (!tell(Table::Upload, tag, true, true, url, false, false, 0)) {
        Log::info(QStringLiteral("上传没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerUpLoadError(ObxManagerDelegate*, int, const QString& tag) {
    if (!tell(Table::Upload, tag, true, false, QVariant(), true, false, 0)) {
        Log::info(QStringLiteral("上传没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerUpLoadWithPercent(ObxManagerDelegate*, int per, const QString& tag) {
    if (!tell(Table::Upload, tag, false, false, QVariant(), false, true, per)) {
        Log::info(QStringLiteral("上传没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerDownLoadComplete(ObxManagerDelegate*, const QByteArray& data, const QString& tag) {
    if (!tell(Table::Download, tag, true, true, data, false, false, 0)) {
        Log::info(QStringLiteral("下载没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerDownLoadError(ObxManagerDelegate*, int code, const QString& tag) {
    if (!tell(Table::Download, tag, true, false, QVariant(), true, false, code)) {
        Log::info(QStringLiteral("下载没有找到对应ID:%1").arg(tag));
    }
}

void ObxManager::obxManagerDownLoadWithPercent(ObxManagerDelegate*, int per, const QString& tag) {
    if (!tell(Table::Download, tag, false, false, QVariant(), false, true, per)) {
        Log::info(QStringLiteral("下载没有找到对应ID:%1").arg(tag));
    }
}
