#pragma once

#include "ExternalLib/Obx/Class/NSObxModel.h"
#include "ExternalLib/Obx/ObxManagerDelegate.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class ImageHandler;
class RequestContext;
class SessionTie;
struct SessionFacts;

// The one entry point for moving whole files to and from the storage services.
// File kind 0 is a picture (image queue), any other kind a file (signed upload,
// plain download). Pending block callbacks are kept per tag until their
// transfer ends; a second transfer asked under a tag that is still running
// starts nothing and is answered with the running transfer's result. A manager
// held by a shared pointer (a session's) lives until the transfers it started
// with a block have ended, since they report to it.
class ObxManager : public ObxManagerDelegate, public std::enable_shared_from_this<ObxManager> {
public:
    // success, result (upload: address text; download: bytes), failed, progress, number
    // (percent for progress; download error code; 0 otherwise).
    using Block =
        std::function<void(bool success, const QVariant& result, bool failed, bool progress, int number)>;
    // Stops a running transfer, which then reports nothing more; empty when nothing was started.
    using Stop = std::function<void()>;

    // Each session has its own, with the credentials its own sign-in answered.
    ObxManager();

    // Installs the record that every later file upload is signed with. A record
    // without keys never replaces one that has them.
    void setObxParams(std::shared_ptr<const NSObxModel> model);
    void setObxModel(std::shared_ptr<const NSObxModel> model) { setObxParams(std::move(model)); }
    std::shared_ptr<const NSObxModel> obxModel() const;

    // A picture (kind 0) goes as the context's session; a file is signed with the record. A transfer
    // made for a session is cancelled when that session ends (the context's scope), and its blocks run no
    // more.
    void startUpLoad(const RequestContext& context, const QString& name, int fileExtension,
                     const QByteArray& data, const QString& tag, qint64 mid, Block block);
    Stop startUpLoad(const SessionFacts& facts, const QString& name, int fileExtension,
                     const QByteArray& data, ObxManagerDelegate* delegate, const QString& tag, qint64 mid);
    void startDownLoad(const RequestContext& context, const QString& url, int fileExtension,
                       const QString& tag, QSizeF size, qint64 mid, Block block);
    Stop startDownLoad(const QString& url, ObxManagerDelegate* delegate, int fileExtension,
                       const QString& tag, QSizeF size, qint64 mid);

    void obxManagerUpLoadComplete(ObxManagerDelegate* manager, const QString& url,
                                  const QString& tag) override;
    void obxManagerUpLoadError(ObxManagerDelegate* manager, int code, const QString& tag) override;
    void obxManagerUpLoadWithPercent(ObxManagerDelegate* manager, int per, const QString& tag) override;
    void obxManagerDownLoadComplete(ObxManagerDelegate* manager, const QByteArray& data,
                                    const QString& tag) override;
    void obxManagerDownLoadError(ObxManagerDelegate* manager, int code, const QString& tag) override;
    void obxManagerDownLoadWithPercent(ObxManagerDelegate* manager, int per, const QString& tag) override;

private:
    enum class Table { Upload, Download };

    enum class Added { Started, Joined, Refused };
    // Stores the block under the tag: Started for a new transfer, Joined when one
    // is running under the tag, Refused for an empty tag.
    Added addBlock(Table table, const QString& tag, Block block);
    Block keepingManager(Block block);
    QHash<QString, std::shared_ptr<SessionTie>>& ties(Table table);
    // Ties the transfer about to start under the tag to the end of the context's session; null without one.
    std::shared_ptr<SessionTie> tieToSession(const RequestContext& context, Table table, const QString& tag);
    // Has that end cancel the transfer once it has started (at once when the session ended meanwhile).
    void stopWithSession(const std::shared_ptr<SessionTie>& tie, Table table, const QString& tag, Stop stop);
    // Cancels the tied transfer under the tag, unless it ended meanwhile, and lets go of its blocks untold.
    void cancelTransfer(Table table, const QString& tag, const std::shared_ptr<SessionTie>& tie,
                        const Stop& stop);
    // Tells every block under the tag; they are removed when the transfer has ended.
    // False when none waits.
    bool tell(Table table, const QString& tag, bool ended, bool success, const QVariant& result, bool failed,
              bool progress, int number);
    Stop createUploadRequest(const QString& name, const QByteArray& data, ObxManagerDelegate* delegate,
                             const QString& tag, int fileExtension);
    Stop createDownloadRequest(const QString& url, ObxManagerDelegate* delegate, const QString& tag,
                               int fileExtension);

    // Sends and fetches the chat pictures of the image service.
    ImageHandler& imageHandler_;
    mutable QMutex mutex_;
    std::shared_ptr<const NSObxModel> obxModel_;
    QHash<QString, QList<Block>> UpLoadInfo_;
    QHash<QString, QList<Block>> DownInfo_;
    // The running transfers a session's end cancels, by tag, each tied to its session's end.
    QHash<QString, std::shared_ptr<SessionTie>> upTies_;
    QHash<QString, std::shared_ptr<SessionTie>> downTies_;
};
