/*
 * Lists picture folders, decodes pictures and saves new ones. A request starts on the main thread,
 * does its disk work on one of two pools with its own copies of the values it needs, and returns
 * through deliver(). The cache, the pending callbacks and the decode count are touched on the main
 * thread only, so they have no lock. image() tries the cache, then joins a decode already under
 * way, and only then starts a new one.
 */
#include "platform/media/PhotoLibrary.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace {

constexpr qint64 kCacheBytes = 96LL * 1024 * 1024;
const QString kCameraRollName = QStringLiteral("相机胶卷");

// The file's picture size as it will show, after the orientation it asks for.
QSize shownSize(QImageReader& reader) {
    QSize size = reader.size();
    // This bit is set in every quarter turn, mirrored or not and 270 degrees included. A stored
    // 4000x3000 picture then shows as 3000x4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    return size;
}

// Runs the block on the main thread; it is dropped when the library is gone by then.
void deliver(const QPointer<PhotoLibrary>& library, std::function<void()> block) {
    dispatch::runOnMain([library, block = std::move(block)] {
        // Tested on the main thread right before the block runs, so the library cannot go away in
        // between.
        if (library) {
            block();
        }
    });
}

} // namespace

const QString PhotoLibrary::kRootKey = QStringLiteral("PhotoLibraryRoot");

QString PhotoLibrary::configuredRoot() {
    const QString root = UserDefaults::standardUserDefaults().stringForKey(kRootKey);
    return root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) : root;
}

PhotoLibrary::PhotoLibrary(const QString& root, QObject* parent) : QObject(parent), root_(root) {
    // A single thread keeps the listings, and so their answers, in the order asked.
    listPool_.setMaxThreadCount(1);
    pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    cache_.setMaxCost(kCacheBytes);
}

PhotoLibrary::~PhotoLibrary() {
    // Tasks not yet started are dropped first, so the waits below last only as long as those
    // already running.
    listPool_.clear();
    pool_.clear();
    listPool_.waitForDone();
    pool_.waitForDone();
}

void PhotoLibrary::albumsOfKind(PhotoAlbum::Kind kind, std::function<void(QList<PhotoAlbum>)> done,
                                std::function<void(QString)> failed) {
    QPointer<PhotoLibrary> self(this);
    const QString root = root_;
    dispatch::runOnPool(
        listPool_, [self, root, kind, done = std::move(done), failed = std::move(failed)]() mutable {
            // Kinds that do not exist here get an empty list, not a failure, and still take their
            // turn in the queue.
            if (kind != PhotoAlbum::SavedPhotos && kind != PhotoAlbum::Album) {
                if (self) {
                    deliver(self, [done = std::move(done)] { done({}); });
                }
                return;
            }
            const QFileInfo rootInfo(root);
            if (!rootInfo.isDir() || !rootInfo.isReadable()) {
                const QString why = QStringLiteral("picture folder %1 cannot be read").arg(root);
                if (self) {
                    deliver(self, [failed = std::move(failed), why] { failed(why); });
                }
                return;
            }
            QList<PhotoAlbum> albums;
            if (kind == PhotoAlbum::SavedPhotos) {
                albums.append({PhotoAlbum::SavedPhotos, kCameraRollName, root, listPictures(root)});
            } else {
                const QDir dir(root);
                for (const QString& name :
                     dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name)) {
                    const QString folder = dir.filePath(name);
                    // A folder without pictures still becomes an album, with an empty list.
                    albums.append({PhotoAlbum::Album, name, folder, listPictures(folder)});
                }
            }
            if (self) {
                deliver(self, [done = std::move(done), albums = std::move(albums)] { done(albums); });
            }
        });
}

QList<PhotoAsset> PhotoLibrary::listPictures(const QString& folder) {
    QList<PhotoAsset> assets;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& file : files) {
        QImageReader reader(file.filePath());
        if (!reader.canRead()) {
            continue;
        }
        const QSize size = reader.size();
        // A format that cannot tell its size without decoding reports an invalid one, and its file
        // is left out.
        if (!size.isValid() || size.isEmpty()) {
            continue;
        }
        assets.append({file.absoluteFilePath(), file.size(), file.lastModified(), size});
    }
    std::sort(assets.begin(), assets.end(), [](const PhotoAsset& a, const PhotoAsset& b) {
        // The path breaks ties, so files with equal times keep the same order from one listing to
        // the next.
        return a.modified != b.modified ? a.modified > b.modified : a.path > b.path;
    });
    return assets;
}

QSize PhotoLibrary::fittedSize(QSize picture, QSize bound) {
    if (picture.isEmpty() || bound.isEmpty()) {
        return {};
    }
    if (picture.width() <= bound.width() && picture.height() <= bound.height()) {
        return picture;
    }
    // 4000x3000 within 1000x1000 gives 1000x750. A 5000x2 strip within 100x100 would get height 0,
    // so each side is raised to at least 1.
    return picture.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage PhotoLibrary::decode(const QString& path, QSize size, Rendering rendering) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize shown = shownSize(reader);
    if (shown.isEmpty() || size.isEmpty()) {
        return {};
    }
    const bool rotated = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize target;
    if (rendering == Rendering::Fit) {
        target = fittedSize(shown, size);
    } else {
        // Scaled until the shorter side fills the square: 4000x3000 for 200x200 becomes 266x200.
        target = shown.scaled(size, Qt::KeepAspectRatioByExpanding).expandedTo(QSize(1, 1));
        if (target.width() > shown.width() || target.height() > shown.height()) {
            target = shown; // small pictures are cropped, not enlarged, while decoding
        }
    }
    // The reader scales before it turns the picture, so it is asked in the file's own orientation.
    reader.setScaledSize(rotated ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    if (rendering == Rendering::Square) {
        const int side = std::min(image.width(), image.height());
        // Cuts the middle square: 266x200 loses 33 columns on the left and 33 on the right. A
        // 120x90 picture asked for at 200x200 was not enlarged and comes back as 90x90.
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        if (side > size.width()) {
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    return image;
}

// The modification time is part of the key, so a file that was changed and listed again is decoded
// anew. The path comes first because image() takes it back out of the key for its log line.
QString PhotoLibrary::cacheKey(const PhotoAsset& asset, QSize size, Rendering rendering) {
    return QStringLiteral("%1|%2x%3|%4|%5")
        .arg(asset.path)
        .arg(size.width())
        .arg(size.height())
        .arg(int(rendering))
        .arg(asset.modified.toMSecsSinceEpoch());
}

void PhotoLibrary::image(const PhotoAsset& asset, QSize size, Rendering rendering,
                         std::function<void(QImage)> done) {
    const QString key = cacheKey(asset, size, rendering);
    if (const QImage* cached = cache_.object(key)) {
        // The image is passed by value, so the callback keeps its picture even if it causes this
        // entry to be evicted.
        done(*cached);
        return;
    }
    auto waiting = pending_.find(key);
    if (waiting != pending_.end()) {
        // The same rendering is already being decoded; its one result will answer this request
        // too.
        waiting->append(std::move(done));
        return;
    }
    pending_.insert(key, {std::move(done)});
    ++decodes_;
    QPointer<PhotoLibrary> self(this);
    const QString path = asset.path;
    dispatch::runOnPool(pool_, [self, key, path, size, rendering] {
        QImage decoded = decode(path, size, rendering);
        if (!self) {
            return;
        }
        deliver(self, [self, key, decoded = std::move(decoded)] {
            // A failure is not cached, so the next request tries the file again.
            if (decoded.isNull()) {
                Log::info(
                    QStringLiteral("picture cannot be decoded: %1").arg(key.section(QLatin1Char('|'), 0, 0)));
            } else {
                // The cache owns the new image. QCache discards an object that costs more than its
                // limit, so the cost is capped at that limit and even a huge picture can be kept.
                self->cache_.insert(key, new QImage(decoded),
                                    int(std::min<qint64>(decoded.sizeInBytes(), kCacheBytes)));
            }
            // Taken out before the callbacks run: one that asks for the same key again finds the
            // cache or starts a new decode, and does not add to the list being walked.
            const QList<std::function<void(QImage)>> callbacks = self->pending_.take(key);
            for (const auto& callback : callbacks) {
                callback(decoded);
            }
        });
    });
}

QString PhotoLibrary::saveToCameraRoll(const QImage& picture) {
    if (picture.isNull()) {
        Log::info(QStringLiteral("error: an empty picture is not saved"));
        return {};
    }
    if (!QDir().mkpath(root_)) {
        Log::info(QStringLiteral("error: picture folder %1 cannot be made").arg(root_));
        return {};
    }
    // The random part keeps names apart when two pictures are saved in the same millisecond.
    const QString name = QStringLiteral("IMG_%1_%2.jpg")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")),
                                  QUuid::createUuid().toString(QUuid::Id128).left(8));
    const QString path = QDir(root_).filePath(name);
    // QSaveFile writes to a temporary file that takes this name only on commit(), so a failed
    // write leaves no partial picture in the camera roll.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Log::info(QStringLiteral("error: %1 cannot be written: %2").arg(path, file.errorString()));
        return {};
    }
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(95);
    if (!writer.write(picture) || !file.commit()) {
        Log::info(QStringLiteral("error: %1 not saved: %2").arg(path, writer.errorString()));
        return {};
    }
    return path;
}
