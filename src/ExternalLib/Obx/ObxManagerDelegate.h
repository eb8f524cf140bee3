#pragma once

#include <QByteArray>
#include <QString>

// Receiver of storage transfer reports. Every operation is optional (the
// defaults do nothing). The first argument is the receiver itself, the last the
// transfer's tag. Reports come on the main thread; a receiver must outlive the
// transfers it was given to.
class ObxManagerDelegate {
public:
    virtual ~ObxManagerDelegate() = default;

    virtual void obxManagerUpLoadComplete(ObxManagerDelegate* manager, const QString& url,
                                          const QString& tag) {}
    virtual void obxManagerUpLoadError(ObxManagerDelegate* manager, int code, const QString& tag) {}
    virtual void obxManagerUpLoadWithPercent(ObxManagerDelegate* manager, int per, const QString& tag) {}
    virtual void obxManagerDownLoadComplete(ObxManagerDelegate* manager, const QByteArray& data,
                                            const QString& tag) {}
    virtual void obxManagerDownLoadError(ObxManagerDelegate* manager, int code, const QString& tag) {}
    virtual void obxManagerDownLoadWithPercent(ObxManagerDelegate* manager, int per, const QString& tag) {}
};

// Error codes of the storage client besides HTTP statuses and the picture service's own codes.
namespace ObxError {
constexpr int NoData = 2;         // upload without bytes
constexpr int NoAddress = 3;      // download without address
constexpr int NoCredentials = 5;  // no credentials record installed
constexpr int UploadFailed = 6;   // upload connection failed, timed out, or gave an unreadable reply
constexpr int DownloadFailed = 7; // download connection failed, timed out, or ended short
} // namespace ObxError
