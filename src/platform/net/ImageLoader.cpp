#include "platform/net/ImageLoader.h"

#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/PeerAddress.h"
#include "platform/store/PrivateFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool isUnder(const QString& path, const QString& root) {
    if (root.isEmpty()) {
        return false;
    }
    const QString cleanRoot = QDir::cleanPath(root) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(cleanRoot);
}

} // namespace

ImageLoader& ImageLoader::shared() {
    static ImageLoader* loader = [] {
        // Deleted while the application still delivers the events of its network thread.
        qAddPostRoutine([] { delete loader; });
        return new ImageLoader;
    }();
    return *loader;
}

ImageLoader::ImageLoader() : memory_(64 * 1024) {
    cacheDir_ = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

bool ImageLoader::isAllowedUrl(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return PeerAddress::mayFetch(url);
    }
    if (scheme == QLatin1String("qrc")) {
        return true;
    }
    if (scheme == QLatin1String("file")) {
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
            const QString root = QFileInfo(QStandardPaths::writableLocation(location)).canonicalFilePath();
            if (isUnder(path, root)) {
                return true;
            }
        }
    }
    return false;
}

bool ImageLoader::clearDiskCache() {
    memory_.clear();
    return store::removePrivateFolder(cacheDir_);
}

QString ImageLoader::diskPath(const QString& key) const {
    // The file name is our own digest of the address, never the peer's text.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    return cacheDir_ + QLatin1Char('/') + QString::fromLatin1(digest);
}

QImage ImageLoader::loadLocal(const QUrl& url) {
    const QString path =
        url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QImage::fromData(file.read(kDefaultMaxBytes + 1));
}

QImage ImageLoader::cachedImage(const QUrl& url) {
    const QString key = url.toString();
    if (QImage* hit = memory_.object(key)) {
        return *hit;
    }
    QFile file(diskPath(key));
    if (file.open(QIODevice::ReadOnly) && file.size() <= maxBytes_) {
        QImage image = QImage::fromData(file.readAll());
        if (!image.isNull()) {
            memory_.insert(key, new QImage(image),
                           static_cast<int>(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
            return image;
        }
    }
    return {};
}

void ImageLoader::load(const QUrl& url, QObject* context, Completion done) {
    if (!done) {
        return;
    }
    if (!isAllowedUrl(url)) {
        done({});
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc")) {
        done(loadLocal(url));
        return;
    }
    QImage cached = cachedImage(url);
    if (!cached.isNull()) {
        done(cached);
        return;
    }
    const QString key = url.toString();
    const bool started = waiting_.contains(key);
    waiting_[key].append({context, context != nullptr, std::move(done)});
    if (started) {
        return;
    }

    // An address from outside: HttpClient judges every hop by the address it connects to.
    HttpRequest request;
    request.path = url.toString(QUrl::FullyEncoded);
    request.fromOutside = true;
    request.maxBytes = maxBytes_;
    request.timeoutMs = kTimeoutMs;
    HttpClient::shared().start(std::move(request), [this, key](const HttpResponse& response) {
        QImage image;
        if (!response.transportOk()) {
            Log::info(QStringLiteral("a picture from %1 is not fetched: %2")
                          .arg(response.url.host(), response.error));
        } else if (response.isSuccessStatus()) {
            image = QImage::fromData(response.body);
        }
        if (!image.isNull()) {
            // The agent's pictures are for the agent's eyes only, like the store.
            if (store::makePrivateFolder(cacheDir_)) {
                // A picture that cannot be kept on disk is still shown from memory.
                [[maybe_unused]] const bool kept = store::writePrivateFile(diskPath(key), response.body);
            }
            memory_.insert(key, new QImage(image),
                           static_cast<int>(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
        }
        finish(key, image);
    });
}

void ImageLoader::finish(const QString& key, const QImage& image) {
    const QList<Waiter> waiters = waiting_.take(key);
    for (const Waiter& w : waiters) {
        if (w.hadContext && !w.context) {
            continue;
        }
        w.done(image);
    }
}
