#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

// Downloads pictures by address for image views, with a memory cache and a
// disk cache. Only the http and https addresses that PeerAddress allows are
// fetched, through HttpClient as addresses from outside (every redirect and
// the address a name is found at judged too), and files only from the app's own data and cache
// folders (or its resources); a picture larger than the size cap is dropped.
// Main thread only.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage& image)>;

    static constexpr qint64 kDefaultMaxBytes = 10 * 1024 * 1024;
    static constexpr qint64 kTimeoutMs = 30000;

    static ImageLoader& shared();

    // Calls `done` with the picture, or with a null image when it cannot be
    // had. A cached picture is handed over before load returns; otherwise
    // `done` runs later on the main thread, unless `context` is gone by then.
    void load(const QUrl& url, QObject* context, Completion done);
    // The picture from the memory or disk cache, else a null image.
    QImage cachedImage(const QUrl& url);
    static bool isAllowedUrl(const QUrl& url);

    void setMaxBytes(qint64 bytes) { maxBytes_ = bytes; }
    void setCacheDir(const QString& dir) { cacheDir_ = dir; }
    QString cacheDir() const { return cacheDir_; }
    void clearMemoryCache() { memory_.clear(); }
    // Removes the pictures kept on disk (and those in memory); false when a file could not be removed.
    [[nodiscard]] bool clearDiskCache();

private:
    ImageLoader();
    struct Waiter {
        QPointer<QObject> context;
        bool hadContext;
        Completion done;
    };
    void finish(const QString& key, const QImage& image);
    QString diskPath(const QString& key) const;
    static QImage loadLocal(const QUrl& url);

    QCache<QString, QImage> memory_;
    QHash<QString, QList<Waiter>> waiting_;
    QString cacheDir_;
    qint64 maxBytes_ = kDefaultMaxBytes;
};
