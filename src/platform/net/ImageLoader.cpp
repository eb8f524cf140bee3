#include "platform/net/ImageLoader.h"

#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/net/PeerAddress.h"
#include "platform/store/PrivateFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

ImageLoader::ImageLoader() : network_(new QNetworkAccessManager(this)), memory_(64 * 1024) {
    // Each redirect is judged as the address it leads to would be (redirected() below).
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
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

    QNetworkRequest request(url);
    QNetworkReply* reply = network_->get(request);
    auto cap = [this, reply] {
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > maxBytes_ || reply->bytesAvailable() > maxBytes_) {
            Log::info(QStringLiteral("图片过大，已放弃: %1").arg(reply->url().host()));
            reply->setProperty("qw_tooLarge", true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, cap);
    // Followed only to where the address itself could have been, and never from https down to http.
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& target) {
        const bool downgrade = reply->url().scheme().toLower() == QLatin1String("https") &&
                               target.scheme().toLower() != QLatin1String("https");
        if (downgrade || !PeerAddress::mayFetch(target)) {
            Log::info(QStringLiteral("a picture's redirect to %1 is refused").arg(target.host()));
            reply->abort();
            return;
        }
        emit reply->redirectAllowed();
    });
    connect(reply, &QIODevice::readyRead, this, cap);
    const Clock::TimerId timeout =
        Clock::instance().schedule(kTimeoutMs, [reply = QPointer<QNetworkReply>(reply)] {
            if (reply && reply->isRunning()) {
                reply->abort();
            }
        });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, timeout] {
        Clock::instance().cancel(timeout);
        reply->deleteLater();
        const QString finalScheme = reply->url().scheme().toLower();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && !reply->property("qw_tooLarge").toBool() &&
            (finalScheme == QLatin1String("http") || finalScheme == QLatin1String("https"))) {
            const QByteArray data = reply->read(maxBytes_ + 1);
            if (data.size() <= maxBytes_) {
                image = QImage::fromData(data);
            }
            if (!image.isNull()) {
                // The agent's pictures are for the agent's eyes only, like the store.
                if (store::makePrivateFolder(cacheDir_)) {
                    // A picture that cannot be kept on disk is still shown from memory.
                    [[maybe_unused]] const bool kept = store::writePrivateFile(diskPath(key), data);
                }
                memory_.insert(key, new QImage(image),
                               static_cast<int>(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
            }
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
