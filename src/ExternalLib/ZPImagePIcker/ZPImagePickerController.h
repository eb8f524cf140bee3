#pragma once

#include "ExternalLib/ZPImagePIcker/ZPAssetCollectionViewController.h"
#include "ExternalLib/ZPImagePIcker/ZPImagePickerInfo.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class ZPImagePickerController;

// What the picker tells its owner. Every entry may be left as it is: a
// description left unanswered (nullopt) shows nothing, and an owner that
// takes no result leaves the flow open. The owner dismisses the picker
// itself in both the result and the cancel.
class ZPImagePickerControllerDelegate {
public:
    virtual ~ZPImagePickerControllerDelegate() = default;

    virtual void imagePickerControllerWillFinishPickingMedia(ZPImagePickerController* picker) {}
    // Multiple selection: one record per picked picture, in picking order.
    virtual void imagePickerControllerDidFinishPickingMedia(ZPImagePickerController* picker,
                                                            const QList<ZPImagePickerInfo>& info) {}
    // Single selection: the record of the tapped picture.
    virtual void imagePickerControllerDidFinishPickingOne(ZPImagePickerController* picker,
                                                          const ZPImagePickerInfo& info) {}
    virtual void imagePickerControllerDidCancel(ZPImagePickerController* picker) {}
    virtual std::optional<QString> descriptionForSelectingAllAssets(ZPImagePickerController* picker) {
        return std::nullopt;
    }
    virtual std::optional<QString> descriptionForDeselectingAllAssets(ZPImagePickerController* picker) {
        return std::nullopt;
    }
    virtual std::optional<QString> descriptionForNumberOfPhotos(ZPImagePickerController* picker, int photos) {
        return std::nullopt;
    }
    virtual std::optional<QString> descriptionForNumberOfVideos(ZPImagePickerController* picker, int videos) {
        return std::nullopt;
    }
    virtual std::optional<QString> descriptionForNumberOfPhotosAndVideos(ZPImagePickerController* picker,
                                                                         int photos, int videos) {
        return std::nullopt;
    }
};

// The first screen of picking pictures: the photo library's albums under the
// title "相簿". A tap on an album opens its grid; when the camera roll is the
// first album to arrive, its grid opens at once. The picked pictures go to
// the delegate as records holding their full-screen rendering (fitted within
// fullScreenSize, in pixels: by default the main window at two pixels a point). The caller wraps the picker
// in a navigation controller and presents it; the picker never dismisses itself.
class ZPImagePickerController : public ViewController,
                                public TableViewDataSource,
                                public TableViewDelegate,
                                public ZPAssetCollectionViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;

    explicit ZPImagePickerController(const QString& libraryRoot = PhotoLibrary::configuredRoot());
    ~ZPImagePickerController() override;

    // The simple way in: presents a picker for up to `maximum` pictures (none
    // when 0) over `presenter`, wrapped in a navigation controller, with the
    // confirm title. `done` gets the records once the picker is dismissed, or
    // nothing with cancelled set. The library is the configured one unless a
    // root folder is given.
    using Done = std::function<void(const QList<ZPImagePickerInfo>& info, bool cancelled)>;
    static ZPImagePickerController* present(ViewController* presenter, int maximum,
                                            const QString& sendBtnTitle, Done done,
                                            const QString& libraryRoot = PhotoLibrary::configuredRoot());

    // Configuration, before the screen shows.
    ZPImagePickerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ZPImagePickerControllerDelegate* delegate) { delegate_ = delegate; }
    PhotoFilter filterType() const { return filterType_; }
    void setFilterType(PhotoFilter filter) { filterType_ = filter; }
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows);
    bool fullScreenLayoutEnabled() const { return fullScreenLayoutEnabled_; }
    void setFullScreenLayoutEnabled(bool enabled) { fullScreenLayoutEnabled_ = enabled; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool limitsMinimumNumberOfSelection() const { return limitsMinimum_; }
    void setLimitsMinimumNumberOfSelection(bool limits) { limitsMinimum_ = limits; }
    bool limitsMaximumNumberOfSelection() const { return limitsMaximum_; }
    void setLimitsMaximumNumberOfSelection(bool limits) { limitsMaximum_ = limits; }
    quint64 minimumNumberOfSelection() const { return minimum_; }
    void setMinimumNumberOfSelection(quint64 minimum) { minimum_ = minimum; }
    quint64 maximumNumberOfSelection() const { return maximum_; }
    void setMaximumNumberOfSelection(quint64 maximum) { maximum_ = maximum; }
    QString sendBtnTitle() const { return sendBtnTitle_; }
    void setSendBtnTitle(const QString& title) { sendBtnTitle_ = title; }
    QSize fullScreenSize() const { return fullScreenSize_; }
    void setFullScreenSize(QSize size) { fullScreenSize_ = size; }

    PhotoLibrary& assetsLibrary() { return library_; }
    const QList<PhotoAlbum>& assetsGroups() const { return assetsGroups_; }
    TableView* tableView() const { return tableView_; }
    const QList<PhotoAsset>& preResultAssets() const { return preResultAssets_; }

    // Builds the records of the assets (renderings are decoded first) and hands them to done.
    void mediaInfoFromAssets(const QList<PhotoAsset>& assets,
                             std::function<void(const QList<ZPImagePickerInfo>&)> done);
    void cancel();

    // TableViewDataSource, TableViewDelegate.
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    // ZPAssetCollectionViewControllerDelegate.
    void assetCollectionViewControllerDidFinishPickingAsset(ZPAssetCollectionViewController* grid,
                                                            const PhotoAsset& asset) override;
    void assetCollectionViewControllerDidFinishPickingAssets(ZPAssetCollectionViewController* grid,
                                                             const QList<PhotoAsset>& assets) override;
    void assetCollectionViewControllerDidCancel(ZPAssetCollectionViewController* grid) override;
    std::optional<QString> descriptionForSelectingAllAssets(ZPAssetCollectionViewController* grid) override;
    std::optional<QString> descriptionForDeselectingAllAssets(ZPAssetCollectionViewController* grid) override;
    std::optional<QString> descriptionForNumberOfPhotos(ZPAssetCollectionViewController* grid,
                                                        int photos) override;
    std::optional<QString> descriptionForNumberOfVideos(ZPAssetCollectionViewController* grid,
                                                        int videos) override;
    std::optional<QString> descriptionForNumberOfPhotosAndVideos(ZPAssetCollectionViewController* grid,
                                                                 int photos, int videos) override;
    void setOriginal(const QList<PhotoAsset>& assets) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void albumsArrived(const QList<PhotoAlbum>& albums);
    void openAlbum(int row);
    void updateBarButtons();
    ZPImagePickerInfo mediaInfoFromAsset(const PhotoAsset& asset, const QImage& rendering) const;

    ZPImagePickerControllerDelegate* delegate_ = nullptr;
    PhotoFilter filterType_ = PhotoFilter::Photos;
    bool showsCancelButton_ = true;
    bool fullScreenLayoutEnabled_ = true;
    bool allowsMultipleSelection_ = false;
    bool limitsMinimum_ = false;
    bool limitsMaximum_ = false;
    quint64 minimum_ = 0;
    quint64 maximum_ = 0;
    QString sendBtnTitle_;
    QSize fullScreenSize_;

    PhotoLibrary library_;
    QList<PhotoAsset> preResultAssets_;
    QList<PhotoAlbum> assetsGroups_;
    TableView* tableView_;
    bool isFirstLoad_ = false;
};
