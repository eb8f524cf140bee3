#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>

// One picture of the library: a file. Its path is its identity.
struct PhotoAsset {
    QString path;
    qint64 byteSize = 0;
    QDateTime modified;
    QSize pixelSize; // as stored, before any orientation the file asks for

    bool isValid() const { return !path.isEmpty(); }
    QUrl url() const { return QUrl::fromLocalFile(path); }
    friend bool operator==(const PhotoAsset& a, const PhotoAsset& b) { return a.path == b.path; }
};

// Which assets an album shows and counts.
enum class PhotoFilter { All = 0, Photos = 1, Videos = 2 };

// An album: a folder of pictures, listed when the album was asked for.
struct PhotoAlbum {
    // The phone's album kinds; a desktop has only the first two.
    enum Kind { Album = 2, Event = 4, Faces = 8, SavedPhotos = 16, PhotoStream = 32 };

    Kind kind = Album;
    QString name;
    QString folder;
    QList<PhotoAsset> assets; // newest first; pictures only (a desktop library keeps no videos)

    // The assets under the filter: the pictures, or none for videos.
    QList<PhotoAsset> assetsFor(PhotoFilter filter) const {
        return filter == PhotoFilter::Videos ? QList<PhotoAsset>() : assets;
    }
    int countFor(PhotoFilter filter) const { return int(assetsFor(filter).size()); }
};

// The photo library of a desktop: pictures in folders under a root folder.
// The root's own pictures are the camera roll ("相机胶卷"), each folder
// directly under it an album named after the folder. Files that do not decode
// as pictures are left out; the newest file (by modification time) comes
// first. Photo stream, events and faces do not exist here and are always
// empty.
//
// Listing and decoding run on the library's own threads, so that neither the
// screens nor the global pool wait on the disk: albums are listed one request
// after another and answered in the order asked; pictures are decoded on as
// many threads as there are cores (at least two), scaled while decoding, and
// kept in a memory cache. Every answer comes back on the main thread, and not
// at all once the library is gone. Main thread.
class PhotoLibrary : public QObject {
    Q_OBJECT
public:
    // How a picture is rendered.
    enum class Rendering {
        Square, // fills a square of the size, cropped in the middle (grid thumbnails)
        Fit,    // whole, within the size, never enlarged (previews, full-screen renderings)
    };

    // The settings key of the root folder; the user's pictures folder when unset.
    static const QString kRootKey;
    static QString configuredRoot();

    explicit PhotoLibrary(const QString& root = configuredRoot(), QObject* parent = nullptr);
    ~PhotoLibrary() override;

    QString root() const { return root_; }

    // The albums of a kind, listed in the background. `done` gets them (possibly
    // none); `failed` gets the reason when the root folder cannot be read.
    void albumsOfKind(PhotoAlbum::Kind kind, std::function<void(QList<PhotoAlbum>)> done,
                      std::function<void(QString)> failed);

    // The asset rendered within `size` (pixels). A cached rendering is handed
    // to `done` before this returns; otherwise it is decoded in the background
    // and `done` follows on the main thread, with a null image when the file
    // cannot be decoded any more.
    void image(const PhotoAsset& asset, QSize size, Rendering rendering, std::function<void(QImage)> done);

    // Writes the picture as a JPEG into the camera roll under a new name;
    // answers its path, or "" with the reason logged.
    [[nodiscard]] QString saveToCameraRoll(const QImage& picture);

    // For tests and the benchmark: renderings decoded so far (cache misses).
    int decodeCount() const { return decodes_; }

    // Lists one folder's pictures, newest first (runs on any thread).
    static QList<PhotoAsset> listPictures(const QString& folder);
    // Decodes the file within size, scaled while decoding; null when it cannot (any thread).
    static QImage decode(const QString& path, QSize size, Rendering rendering);
    // The size `picture` takes when fitted within `bound` without enlarging it.
    static QSize fittedSize(QSize picture, QSize bound);

private:
    static QString cacheKey(const PhotoAsset& asset, QSize size, Rendering rendering);

    QString root_;
    QThreadPool listPool_;
    QThreadPool pool_;
    QCache<QString, QImage> cache_;
    QHash<QString, QList<std::function<void(QImage)>>> pending_;
    int decodes_ = 0;
};
