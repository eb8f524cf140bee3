/*
 * Lists the albums of a photo library and carries a picking session from the album list to the
 * finished records. Loading the view requests the albums, those with matching content are listed
 * as they arrive, and the saved photos may open by themselves. Opening an album hands the current
 * settings to a new grid and makes this picker its delegate, so settings have to be made before
 * that. Picks come back from the grid, are rendered through the library, and reach the picker's
 * own delegate as info records. The static present function wraps the session for callers that
 * want a single callback.
 */
#include "ExternalLib/ZPImagePIcker/ZPImagePickerController.h"

#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace {

const QString kAlbumCell = QStringLiteral("Cell");
constexpr int kPosterSide = 44;

// The owner behind ZPImagePickerController::present: dismisses the picker and
// then hands over what it brought. Lives as long as the picker.
class PresentedPickerOwner : public QObject, public ZPImagePickerControllerDelegate {
public:
    // As a child of the picker the owner is deleted along with it, so present does not have to
    // keep track of it.
    PresentedPickerOwner(ZPImagePickerController* picker, ZPImagePickerController::Done done)
        : QObject(picker), done_(std::move(done)) {}

    void imagePickerControllerDidFinishPickingMedia(ZPImagePickerController* picker,
                                                    const QList<ZPImagePickerInfo>& info) override {
        finish(picker, info, false);
    }
    void imagePickerControllerDidFinishPickingOne(ZPImagePickerController* picker,
                                                  const ZPImagePickerInfo& info) override {
        finish(picker, {info}, false);
    }
    void imagePickerControllerDidCancel(ZPImagePickerController* picker) override {
        finish(picker, {}, true);
    }

private:
    void finish(ZPImagePickerController* picker, const QList<ZPImagePickerInfo>& info, bool cancelled) {
        // Taking the callback out leaves done_ empty, so it runs at most once. If the user cancels
        // while pictures are still being rendered, the later finish finds nothing to call.
        auto done = std::exchange(done_, {});
        if (!done) {
            return; // already answered
        }
        ViewController* presented = picker;
        // With a navigation controller around the picker, as present sets up, that controller is
        // what was presented and what must be dismissed.
        if (NavigationController* nav = picker->navigationController()) {
            presented = nav;
        }
        // The lambda captures copies, so it needs neither this owner nor the picker once the
        // dismissal has ended.
        presented->dismissViewControllerAnimated(true, [done, info, cancelled] { done(info, cancelled); });
    }

    ZPImagePickerController::Done done_;
};

} // namespace

// Picked pictures are later fitted into twice the main window size: a 400 by 800 window gives 800
// by 1600.
ZPImagePickerController::ZPImagePickerController(const QString& libraryRoot)
    : sendBtnTitle_(QStringLiteral("发送")), fullScreenSize_(Window::mainSize() * 2), library_(libraryRoot) {
    setTitle(QStringLiteral("相簿"));
    tableView_ = new TableView(this);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // cellForRowAtIndexPath uses the dequeued row without a null check, so this identifier has to
    // be registered before the table loads.
    tableView_->registerCell(kAlbumCell, [] {
        auto* cell = new TableViewCell(kAlbumCell);
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
        return cell;
    });
    updateBarButtons();
}

ZPImagePickerController::~ZPImagePickerController() = default;

ZPImagePickerController* ZPImagePickerController::present(ViewController* presenter, int maximum,
                                                          const QString& sendBtnTitle, Done done,
                                                          const QString& libraryRoot) {
    auto* picker = new ZPImagePickerController(libraryRoot);
    // The delegate and all limits are set before the picker is presented, because the saved photos
    // can open without a tap and their grid takes over the values current at that time.
    picker->setDelegate(new PresentedPickerOwner(picker, std::move(done)));
    picker->setAllowsMultipleSelection(true);
    picker->setLimitsMaximumNumberOfSelection(true);
    // A negative maximum becomes 0. Converted directly to quint64, -1 would turn into a huge
    // number and lift the limit; with 0 every pick is refused.
    picker->setMaximumNumberOfSelection(quint64(std::max(0, maximum)));
    picker->setSendBtnTitle(sendBtnTitle);
    // openAlbum pushes onto this navigation controller and does nothing without one.
    auto* nav = new NavigationController(picker);
    presenter->presentViewController(nav, true);
    return picker;
}

void ZPImagePickerController::setShowsCancelButton(bool shows) {
    showsCancelButton_ = shows;
    updateBarButtons();
}

void ZPImagePickerController::updateBarButtons() {
    if (showsCancelButton_) {
        setRightBarItem(ZPAssetCollectionViewController::cancelButton(this, [this] { cancel(); }));
    } else {
        setRightBarItem(nullptr);
    }
    // The album list is the first screen, so going back from it means cancelling. This button
    // stays even when the cancel button is hidden.
    auto* back = new QPushButton();
    back->setObjectName(QStringLiteral("btnBack"));
    back->setFlat(true);
    back->setFixedSize(30, 30);
    back->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("icon_back_h")))));
    back->setStyleSheet(QStringLiteral("border:none;"));
    connect(back, &QPushButton::clicked, this, [this] { cancel(); });
    setLeftBarItem(back);
}

void ZPImagePickerController::viewDidLoad() {
    setStyleSheet(QStringLiteral("background:white;"));
    tableView_->setGeometry(rect());
    // Set before the requests, so that albums delivered during the calls already find it.
    isFirstLoad_ = true;
    // Albums may arrive after the picker is gone; the guarded pointer then drops them.
    QPointer<ZPImagePickerController> self(this);
    const auto arrived = [self](const QList<PhotoAlbum>& albums) {
        if (self) {
            self->albumsArrived(albums);
        }
    };
    // A kind that cannot be read is only logged, and the other kinds are still listed.
    const auto failed = [](const QString& why) { Log::info(QStringLiteral("Error: %1").arg(why)); };
    // Saved photos are requested first, since their album opens by itself only when it is the
    // first one listed. The order of arrival is the order of the rows.
    for (PhotoAlbum::Kind kind : {PhotoAlbum::SavedPhotos, PhotoAlbum::PhotoStream, PhotoAlbum::Album,
                                  PhotoAlbum::Event, PhotoAlbum::Faces}) {
        library_.albumsOfKind(kind, arrived, failed);
    }
}

void ZPImagePickerController::viewWillAppear(bool) {
    tableView_->setGeometry(rect());
    // The row stays selected while its grid is open, and its highlight fades when the user returns
    // to the list.
    const IndexPath selected = tableView_->indexPathForSelectedRow();
    if (selected.isValid()) {
        tableView_->deselectRowAtIndexPath(selected, true);
    }
}

void ZPImagePickerController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    tableView_->setGeometry(rect());
}

void ZPImagePickerController::albumsArrived(const QList<PhotoAlbum>& albums) {
    for (const PhotoAlbum& album : albums) {
        // An album without anything for the filter is left out, so a listed album had at least one
        // matching asset when it arrived.
        if (album.countFor(filterType_) == 0) {
            continue;
        }
        assetsGroups_.append(album);
        tableView_->reloadData();
        // Opens the saved photos directly, but only as the very first entry. If another album was
        // listed before, the size is already 2 and the user stays on the list.
        if (isFirstLoad_ && assetsGroups_.size() == 1 && album.kind == PhotoAlbum::SavedPhotos) {
            openAlbum(0);
            isFirstLoad_ = false;
        }
    }
}

int ZPImagePickerController::numberOfRowsInSection(TableView*, int) {
    return int(assetsGroups_.size());
}

int ZPImagePickerController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
    return kRowHeight;
}

TableViewCell* ZPImagePickerController::cellForRowAtIndexPath(TableView* tableView,
                                                              const IndexPath& indexPath) {
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kAlbumCell);
    const PhotoAlbum& album = assetsGroups_[indexPath.row];
    cell->textLabel()->setText(QStringLiteral("%1").arg(album.name));
    cell->detailTextLabel()->setText(QStringLiteral("(%1)").arg(album.countFor(filterType_)));
    ImageView* poster = cell->imageView();
    poster->setContentMode(ImageView::ContentMode::AspectFill);
    // A reused row still holds the previous album's poster, which would otherwise remain until the
    // new one arrives, or for good if there is none.
    poster->setImage(QImage());
    // The poster answers later, or at once from the cache; a reused row shows another album by then.
    cell->setProperty("albumFolder", album.folder);
    const QList<PhotoAsset> assets = album.assetsFor(filterType_);
    if (!assets.isEmpty()) {
        QPointer<ImageView> guard(poster);
        const QString folder = album.folder;
        // The first matching asset serves as the poster. At ratio 2 the 44-point square is
        // requested as 88 by 88 pixels.
        library_.image(assets.first(), QSize(kPosterSide, kPosterSide) * devicePixelRatioF(),
                       PhotoLibrary::Rendering::Square, [guard, cell, folder](QImage image) {
                           // The guard is tested first because the raw cell pointer may be used
                           // only while its poster view still exists.
                           if (guard && cell->property("albumFolder").toString() == folder) {
                               guard->setImage(image);
                           }
                       });
    }
    return cell;
}

void ZPImagePickerController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    openAlbum(indexPath.row);
}

void ZPImagePickerController::openAlbum(int row) {
    NavigationController* nav = navigationController();
    if (!nav || row < 0 || row >= assetsGroups_.size()) {
        return;
    }
    const PhotoAlbum& album = assetsGroups_[row];
    auto* grid = new ZPAssetCollectionViewController();
    // The grid gets a pointer to the picker's own library object, so the picker has to outlive the
    // grids it opens.
    grid->setLibrary(&library_);
    grid->setOkBtnTitle(sendBtnTitle_);
    grid->setTitle(album.name);
    // The grid's questions and results come to this picker, which passes them to its own delegate
    // with itself as the sender.
    grid->setDelegate(this);
    grid->setAssetsGroup(album);
    grid->setFilterType(filterType_);
    grid->setShowsCancelButton(showsCancelButton_);
    grid->setFullScreenLayoutEnabled(fullScreenLayoutEnabled_);
    // The select-all row switches between two texts, so it is offered only if the delegate
    // supplies both.
    const bool headers = delegate_ && delegate_->descriptionForSelectingAllAssets(this).has_value() &&
                         delegate_->descriptionForDeselectingAllAssets(this).has_value();
    grid->setShowsHeaderButton(headers);
    bool footer = false;
    if (delegate_) {
        const int photos = album.countFor(PhotoFilter::Photos);
        const int videos = album.countFor(PhotoFilter::Videos);
        // The text is requested here only to learn whether there is one. The grid asks again for
        // the wording whenever it reloads.
        switch (filterType_) {
        case PhotoFilter::All:
            footer = delegate_->descriptionForNumberOfPhotosAndVideos(this, photos, videos).has_value();
            break;
        case PhotoFilter::Photos:
            footer = delegate_->descriptionForNumberOfPhotos(this, photos).has_value();
            break;
        case PhotoFilter::Videos:
            footer = delegate_->descriptionForNumberOfVideos(this, videos).has_value();
            break;
        }
    }
    grid->setShowsFooterDescription(footer);
    grid->setAllowsMultipleSelection(allowsMultipleSelection_);
    grid->setLimitsMinimumNumberOfSelection(limitsMinimum_);
    grid->setLimitsMaximumNumberOfSelection(limitsMaximum_);
    grid->setMinimumNumberOfSelection(minimum_);
    grid->setMaximumNumberOfSelection(maximum_);
    // Pushed last, because the grid loads its assets when it appears and needs the album, filter
    // and footer setting by then.
    nav->pushViewController(grid, true);
}

// The last field tells whether the asset is among those marked for original size. It is looked up
// when the record is built, after the renderings have arrived.
ZPImagePickerInfo ZPImagePickerController::mediaInfoFromAsset(const PhotoAsset& asset,
                                                              const QImage& rendering) const {
    return {QString::fromLatin1(ZPImagePickerInfo::kPhotoType), rendering, asset.url(),
            preResultAssets_.contains(asset)};
}

void ZPImagePickerController::mediaInfoFromAssets(const QList<PhotoAsset>& assets,
                                                  std::function<void(const QList<ZPImagePickerInfo>&)> done) {
    // Renderings arrive in any order; the records keep the order of the assets.
    struct Gathering {
        QList<QImage> images;
        int missing = 0;
    };
    // The callbacks share this object, which lives until the last of them is released.
    auto gathering = std::make_shared<Gathering>();
    gathering->images.resize(assets.size());
    // The full count is set before any request. Counting up inside the loop would let a picture
    // that is answered at once bring the number to 0 and finish too early.
    gathering->missing = int(assets.size());
    // With no assets no callback would ever run, so the empty result is delivered here.
    if (assets.isEmpty()) {
        done({});
        return;
    }
    QPointer<ZPImagePickerController> self(this);
    for (int i = 0; i < assets.size(); ++i) {
        library_.image(assets[i], fullScreenSize_, PhotoLibrary::Rendering::Fit,
                       [self, gathering, assets, i, done](QImage image) {
                           gathering->images[i] = image;
                           // Each answer lowers the count, and only the last goes on: three
                           // pictures give 2, 1 and 0. If the picker has been destroyed by then,
                           // done is not called.
                           if (--gathering->missing > 0 || !self) {
                               return;
                           }
                           QList<ZPImagePickerInfo> records;
                           for (int k = 0; k < assets.size(); ++k) {
                               // A slot that is still null had no readable picture. Skipping it
                               // means there can be fewer records than picks, or none at all.
                               if (gathering->images[k].isNull()) {
                                   Log::info(
                                       QStringLiteral("error: picked picture %1 cannot be read, left out")
                                           .arg(assets[k].path));
                                   continue;
                               }
                               records.append(self->mediaInfoFromAsset(assets[k], gathering->images[k]));
                           }
                           done(records);
                       });
    }
}

void ZPImagePickerController::cancel() {
    if (delegate_) {
        delegate_->imagePickerControllerDidCancel(this);
    }
}

void ZPImagePickerController::assetCollectionViewControllerDidFinishPickingAsset(
    ZPAssetCollectionViewController*, const PhotoAsset& asset) {
    if (!delegate_) {
        return;
    }
    // Announced before rendering begins; the result follows once the picture is ready.
    delegate_->imagePickerControllerWillFinishPickingMedia(this);
    QPointer<ZPImagePickerController> self(this);
    mediaInfoFromAssets({asset}, [self](const QList<ZPImagePickerInfo>& records) {
        // The delegate is tested again because it may have been changed or cleared during the
        // rendering. first() needs a record, and an unreadable picture yields none.
        if (self && self->delegate_ && !records.isEmpty()) {
            self->delegate_->imagePickerControllerDidFinishPickingOne(self, records.first());
        }
    });
}

void ZPImagePickerController::assetCollectionViewControllerDidFinishPickingAssets(
    ZPAssetCollectionViewController*, const QList<PhotoAsset>& assets) {
    if (!delegate_) {
        return;
    }
    delegate_->imagePickerControllerWillFinishPickingMedia(this);
    QPointer<ZPImagePickerController> self(this);
    mediaInfoFromAssets(assets, [self](const QList<ZPImagePickerInfo>& records) {
        // Unlike the single pick, an empty list is reported too, so the delegate must be ready for
        // zero records.
        if (self && self->delegate_) {
            self->delegate_->imagePickerControllerDidFinishPickingMedia(self, records);
        }
    });
}

void ZPImagePickerController::assetCollectionViewControllerDidCancel(ZPAssetCollectionViewController*) {
    cancel();
}

// This and the following description methods forward the grid's question to the picker's delegate.
// No delegate counts as no text, the same answer as a delegate that declines, and openAlbum then
// leaves out the header or footer concerned.
std::optional<QString>
ZPImagePickerController::descriptionForSelectingAllAssets(ZPAssetCollectionViewController*) {
    return delegate_ ? delegate_->descriptionForSelectingAllAssets(this) : std::nullopt;
}

std::optional<QString>
ZPImagePickerController::descriptionForDeselectingAllAssets(ZPAssetCollectionViewController*) {
    return delegate_ ? delegate_->descriptionForDeselectingAllAssets(this) : std::nullopt;
}

std::optional<QString> ZPImagePickerController::descriptionForNumberOfPhotos(ZPAssetCollectionViewController*,
                                                                             int photos) {
    return delegate_ ? delegate_->descriptionForNumberOfPhotos(this, photos) : std::nullopt;
}

std::optional<QString> ZPImagePickerController::descriptionForNumberOfVideos(ZPAssetCollectionViewController*,
                                                                             int videos) {
    return delegate_ ? delegate_->descriptionForNumberOfVideos(this, videos) : std::nullopt;
}

std::optional<QString>
ZPImagePickerController::descriptionForNumberOfPhotosAndVideos(ZPAssetCollectionViewController*, int photos,
                                                               int videos) {
    return delegate_ ? delegate_->descriptionForNumberOfPhotosAndVideos(this, photos, videos) : std::nullopt;
}

// Replaces the whole list instead of adding to it. It has to be called before the picks are
// finished, since the records read the list as they are built.
void ZPImagePickerController::setOriginal(const QList<PhotoAsset>& assets) {
    preResultAssets_ = assets;
}
