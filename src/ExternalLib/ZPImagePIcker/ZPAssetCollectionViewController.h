#pragma once

#include "ExternalLib/ZPImagePIcker/ZPAssetCell.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>

#include <functional>

#include <optional>

class QPushButton;
class ZPAssetCollectionViewController;

// What the grid tells the album picker.
class ZPAssetCollectionViewControllerDelegate {
public:
    virtual ~ZPAssetCollectionViewControllerDelegate() = default;
    virtual void assetCollectionViewControllerDidFinishPickingAsset(ZPAssetCollectionViewController* grid,
                                                                    const PhotoAsset& asset) = 0;
    virtual void assetCollectionViewControllerDidFinishPickingAssets(ZPAssetCollectionViewController* grid,
                                                                     const QList<PhotoAsset>& assets) = 0;
    virtual void assetCollectionViewControllerDidCancel(ZPAssetCollectionViewController* grid) = 0;
    virtual std::optional<QString>
    descriptionForSelectingAllAssets(ZPAssetCollectionViewController* grid) = 0;
    virtual std::optional<QString>
    descriptionForDeselectingAllAssets(ZPAssetCollectionViewController* grid) = 0;
    virtual std::optional<QString> descriptionForNumberOfPhotos(ZPAssetCollectionViewController* grid,
                                                                int photos) = 0;
    virtual std::optional<QString> descriptionForNumberOfVideos(ZPAssetCollectionViewController* grid,
                                                                int videos) = 0;
    virtual std::optional<QString>
    descriptionForNumberOfPhotosAndVideos(ZPAssetCollectionViewController* grid, int photos, int videos) = 0;
    // The pictures the preview marked for sending at original size.
    virtual void setOriginal(const QList<PhotoAsset>& assets) = 0;
};

// One album's pictures in rows of 75-point thumbnails, newest first. The
// agent picks them (up to the maximum, when limited) and works from the
// bottom panel: "预览" opens the preview of the picks, the confirm button
// ("发送(3)" for three) reports them. With single selection a tap reports
// the picture at once.
class ZPAssetCollectionViewController : public ViewController,
                                        public TableViewDataSource,
                                        public TableViewDelegate,
                                        public ZPAssetCellDelegate {
    Q_OBJECT
public:
    static constexpr int kThumbnailSide = 75;
    static constexpr int kPanelHeight = 48;

    ZPAssetCollectionViewController();

    // Thumbnails per row for a view width: at least one, so a narrow view still shows a column.
    static int perRow(int viewWidth);
    // The margin before each thumbnail for a view width.
    static int margin(int viewWidth);
    // The bar's "取消" of the picking screens, white on the navigation bar; it runs the action.
    static QPushButton* cancelButton(QObject* receiver, std::function<void()> action);

    ZPAssetCollectionViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ZPAssetCollectionViewControllerDelegate* delegate) { delegate_ = delegate; }
    void setLibrary(PhotoLibrary* library) { library_ = library; }
    PhotoLibrary* library() const { return library_; }
    const PhotoAlbum& assetsGroup() const { return assetsGroup_; }
    void setAssetsGroup(const PhotoAlbum& album) { assetsGroup_ = album; }
    void setFilterType(PhotoFilter filter) { filterType_ = filter; }
    void setShowsCancelButton(bool shows);
    void setFullScreenLayoutEnabled(bool enabled) { fullScreenLayoutEnabled_ = enabled; }
    void setShowsHeaderButton(bool shows) { showsHeaderButton_ = shows; }
    void setShowsFooterDescription(bool shows) { showsFooterDescription_ = shows; }
    void setAllowsMultipleSelection(bool allows);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setLimitsMinimumNumberOfSelection(bool limits) { limitsMinimum_ = limits; }
    void setLimitsMaximumNumberOfSelection(bool limits) { limitsMaximum_ = limits; }
    void setMinimumNumberOfSelection(quint64 minimum) { minimum_ = minimum; }
    void setMaximumNumberOfSelection(quint64 maximum) { maximum_ = maximum; }
    QString sendBtnTitle() const { return sendBtnTitle_; }
    void setOkBtnTitle(const QString& title);

    const QList<PhotoAsset>& assets() const { return assets_; }
    const QList<PhotoAsset>& selectedAssets() const { return selectedAssets_; }
    void setSelectedAssets(const QList<PhotoAsset>& assets) { selectedAssets_ = assets; }
    TableView* tableView() const { return tableView_; }
    QPushButton* btnPreview() const { return btnPreview_; }
    QPushButton* btnOK() const { return btnOK_; }
    // The thumbnail of the asset at a position of the grid, when its row is in view.
    ZPAssetView* assetViewAt(int position) const;

    void reloadData();
    void reset();
    void setOriginal(const QList<PhotoAsset>& assets);
    void doneOK();
    void preView();
    void cancel();

    // TableViewDataSource, TableViewDelegate.
    int numberOfSectionsInTableView(TableView* tableView) override { return 3; }
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    // ZPAssetCellDelegate.
    bool assetCellCanSelectAssetAtIndex(ZPAssetCell* cell, int index) override;
    void assetCellDidChangeAssetSelectionState(ZPAssetCell* cell, bool selected, int index) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool showsHeaderRows() const;
    void updateRightButton();
    void layoutPanel();
    void toggleAll();

    ZPAssetCollectionViewControllerDelegate* delegate_ = nullptr;
    PhotoLibrary* library_ = nullptr;
    PhotoAlbum assetsGroup_;
    PhotoFilter filterType_ = PhotoFilter::Photos;
    bool showsCancelButton_ = true;
    bool fullScreenLayoutEnabled_ = true;
    bool showsHeaderButton_ = false;
    bool showsFooterDescription_ = false;
    bool allowsMultipleSelection_ = false;
    bool limitsMinimum_ = false;
    bool limitsMaximum_ = false;
    quint64 minimum_ = 0;
    quint64 maximum_ = 0;
    QString sendBtnTitle_;

    QSize imageSize_{kThumbnailSide, kThumbnailSide};
    QList<PhotoAsset> assets_;
    QList<PhotoAsset> selectedAssets_;
    TableView* tableView_;
    QWidget* previewView_;
    QPushButton* btnPreview_;
    QPushButton* btnOK_;
    int cellWidth_ = 0; // the view width the rows were made for
};
