#pragma once

#include "ExternalLib/Obx/CancellableExchange.h"
#include "ExternalLib/Obx/Class/NSObxModel.h"
#include "ExternalLib/Obx/Class/RequestHelper.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ObxManagerDelegate;

// One file transfer with the storage: a signed PUT or a plain GET. It reports
// progress and exactly one end (completion or error) to its delegate, on the
// main thread; a transfer that does not end in time reports a failure. The
// running request keeps the transfer alive until it ends.
class FileHandleService : public std::enable_shared_from_this<FileHandleService> {
public:
    // Downloads larger than this fail instead of filling memory.
    static constexpr qint64 kMaxDownloadBytes = 32LL * 1024 * 1024;
    // The time-out of downloads, and of uploads whose record names none.
    static constexpr int kDefaultTimeoutSeconds = 60;

    static std::shared_ptr<FileHandleService>
    createUpLoadFileHandleService(const QString& url, const QByteArray& data,
                                  const RequestHelper::Headers& params, ObxManagerDelegate* delegate,
                                  int timerout, int fileextensions,
                                  std::shared_ptr<const NSObxModel> obxModel, const QString& tag);
    static std::shared_ptr<FileHandleService>
    createDownLoadFileHandleService(const QString& url, ObxManagerDelegate* delegate, const QString& tag,
                                    int fileextensions, std::shared_ptr<const NSObxModel> obxModel);

    // The address with its last path segment percent-encoded, as an upload sends it.
    static QString encodeLastPathSegment(const QString& url);
    // Reports a finished download to the delegate: its bytes, or the error that ended it.
    static void deliverDownload(ObxManagerDelegate* delegate, const HttpResponse& response,
                                const QString& tag);
    // Whole percent of a transfer, 0 while the total is unknown.
    static int percentOf(qint64 done, qint64 total);

    // Stops the transfer: it reports nothing more to its delegate, which may go from now on.
    void cancel();

private:
    void startUpLoad(const QString& url, const RequestHelper::Headers& params, const QByteArray& data);
    void startDwonload(const QString& url);

    ObxManagerDelegate* inDelegate_ = nullptr;
    std::shared_ptr<const NSObxModel> obxModel_;
    QString tag_;
    int timeOut_ = 0;
    int fileExtensionType_ = 0;
    QString uploadFileName_;
    // The transfer's one exchange, which reports nothing once cancelled.
    CancellableExchange exchange_;
};
