/*
 * Shows one album as a grid and keeps the list of picks in the order they were made. The table has
 * three sections: a select-all row, a thin divider, and the thumbnail rows; the first two are
 * empty unless header rows apply. A tap comes from a row, is allowed or refused here, is
 * translated from row and slot to a position in assets_, and then changes selectedAssets_ and the
 * panel buttons. Finished picks, single picks and cancelling go on to the delegate. Rows and
 * positions are both computed from the viewport width, so the two calculations have to stay in
 * step.
 */
#include "ExternalLib/ZPImagePIcker/ZPAssetCollectionViewController.h"

#include "ExternalLib/ZPImagePIcker/PreviewPhotosViewController.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

const QString kPreviewTitle = QStringLiteral("预览");
const QString kDefaultSendTitle = QStringLiteral("发送");
const QString kAssetCell = QStringLiteral("AssetCell");

} // namespace

// The button is created without a parent, so the caller has to place it. The receiver is the
// connection's context object: Qt drops the connection when it is destroyed, so the action may
// capture it.
QPushButton* ZPAssetCollectionViewController::cancelButton(QObject* receiver, std::function<void()> action) {
    auto* button = new QPushButton(QStringLiteral("取消"));
    button->setObjectName(QStringLiteral("btnCancel"));
    button->setFlat(true);
    button->setFont(Theme::font(16));
    // Its own colour: the screens' white background style must not reach it on the bar.
    button->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;background:transparent;}"));
    QObject::connect(button, &QPushButton::clicked, receiver, std::move(action));
    return button;
}

ZPAssetCollectionViewController::ZPAssetCollectionViewController() : sendBtnTitle_(kDefaultSendTitle) {
    tableView_ = new TableView(this);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    previewView_ = new QWidget(this);
    previewView_->setObjectName(QStringLiteral("previewView"));
    previewView_->setAttribute(Qt::WA_StyledBackground);
    previewView_->setStyleSheet(QStringLiteral("#previewView{background:#e5e5e5;}"));
    btnPreview_ = new QPushButton(kPreviewTitle, previewView_);
    btnPreview_->setObjectName(QStringLiteral("btnPreview"));
    btnPreview_->setFont(Theme::font(15));
    btnPreview_->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:black;border:1px solid #d3d3d3;border-radius:5px;}"
                       "QPushButton:disabled{color:gray;}"));
    btnPreview_->setEnabled(false);
    connect(btnPreview_, &QPushButton::clicked, this, [this] { preView(); });
    btnOK_ = new QPushButton(sendBtnTitle_, previewView_);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setFont(Theme::font(15));
    btnOK_->setStyleSheet(QStringLiteral("QPushButton{background:rgb(56,151,231);color:white;border:none;"
                                         "border-radius:5px;}"
                                         "QPushButton:disabled{color:#bbd3f3;}"));
    btnOK_->setEnabled(false);
    connect(btnOK_, &QPushButton::clicked, this, [this] { doneOK(); });
}

int ZPAssetCollectionViewController::perRow(int viewWidth) {
    // Whole thumbnails only: a width of 320 gives 320 / 75 = 4. A width of 60 would give 0 and is
    // raised to 1, which also keeps the divisions by this number valid.
    return std::max(1, viewWidth / kThumbnailSide);
}

int ZPAssetCollectionViewController::margin(int viewWidth) {
    const int n = perRow(viewWidth);
    // The space left over is shared among n + 1 gaps, one before each thumbnail and one after the
    // last. At 320 that is (320 - 300) / 5 = 4; at 375 five thumbnails fill the width and the
    // margin is 0. A view narrower than one thumbnail would give a negative value, hence the lower
    // bound.
    return std::max(0, int(std::lround(double(viewWidth - kThumbnailSide * n) / (n + 1))));
}

void ZPAssetCollectionViewController::setShowsCancelButton(bool shows) {
    showsCancelButton_ = shows;
    updateRightButton();
}

void ZPAssetCollectionViewController::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
    updateRightButton();
}

void ZPAssetCollectionViewController::updateRightButton() {
    // Multiple selection keeps the cancel button even when showsCancelButton_ is off.
    if (allowsMultipleSelection_ || showsCancelButton_) {
        setRightBarItem(cancelButton(this, [this] { cancel(); }));
    } else {
        setRightBarItem(nullptr);
    }
}

void ZPAssetCollectionViewController::setOkBtnTitle(const QString& title) {
    sendBtnTitle_ = title;
    btnOK_->setText(title);
}

void ZPAssetCollectionViewController::viewDidLoad() {
    setStyleSheet(QStringLiteral("background:white;"));
    layoutPanel();
}

void ZPAssetCollectionViewController::viewWillAppear(bool) {
    // The album is read on the first appearance only, so coming back from the preview keeps the
    // grid as it was. A grid that is still empty is read again each time.
    if (assets_.isEmpty()) {
        reloadData();
    }
}

void ZPAssetCollectionViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutPanel();
}

void ZPAssetCollectionViewController::layoutPanel() {
    const int w = width();
    const int h = height();
    tableView_->setGeometry(0, 0, w, std::max(0, h - kPanelHeight));
    previewView_->setGeometry(0, h - kPanelHeight, w, kPanelHeight);
    btnPreview_->setGeometry(10, 5, 70, 38);
    btnOK_->setGeometry(w - 80, 5, 70, 38);
    // Thumbnail rows are built for one width. A change of height alone moves the panel but needs
    // no new rows.
    if (cellWidth_ != w && !assets_.isEmpty()) {
        tableView_->reloadData();
    }
}

void ZPAssetCollectionViewController::reloadData() {
    // Grid positions index this filtered list, so it has to be replaced together with a table
    // reload.
    assets_ = assetsGroup_.assetsFor(filterType_);
    // The footer text depends on the filter, and the delegate gets the counts of the whole album.
    // A missing text leaves an empty label; without a description the footer is just a 4-point
    // spacer.
    if (showsFooterDescription_ && delegate_) {
        const int photos = assetsGroup_.countFor(PhotoFilter::Photos);
        const int videos = assetsGroup_.countFor(PhotoFilter::Videos);
        std::optional<QString> text;
        switch (filterType_) {
        case PhotoFilter::All:
            text = delegate_->descriptionForNumberOfPhotosAndVideos(this, photos, videos);
            break;
        case PhotoFilter::Photos:
            text = delegate_->descriptionForNumberOfPhotos(this, photos);
            break;
        case PhotoFilter::Videos:
            text = delegate_->descriptionForNumberOfVideos(this, videos);
            break;
        }
        auto* footer = new QLabel(text.value_or(QString()));
        footer->setObjectName(QStringLiteral("assetsFooter"));
        footer->setAlignment(Qt::AlignCenter);
        footer->setFont(Theme::font(15));
        footer->setFixedHeight(48);
        tableView_->setTableFooterView(footer);
    } else {
        auto* footer = new QWidget();
        footer->setFixedHeight(4);
        tableView_->setTableFooterView(footer);
    }
    tableView_->reloadData();
}

bool ZPAssetCollectionViewController::showsHeaderRows() const {
    // Selecting everything is offered only when no maximum applies, because toggleAll adds assets
    // without checking one.
    return allowsMultipleSelection_ && !limitsMaximum_ && showsHeaderButton_;
}

int ZPAssetCollectionViewController::numberOfRowsInSection(TableView* tableView, int section) {
    // The select-all row and its divider appear and disappear together.
    if (section < 2) {
        return showsHeaderRows() ? 1 : 0;
    }
    const int n = perRow(tableView->viewport()->width());
    // Rounds up so that a partly filled last row counts: 10 assets at 4 per row give (10 + 3) / 4
    // = 3 rows.
    return int((assets_.size() + n - 1) / n);
}

int ZPAssetCollectionViewController::heightForRowAtIndexPath(TableView* tableView,
                                                             const IndexPath& indexPath) {
    switch (indexPath.section) {
    case 0:
        return 44;
    case 1:
        return 1;
    default:
        // The row has a margin above its thumbnails and none below, matching the offset
        // ZPAssetCell gives its views.
        return margin(tableView->viewport()->width()) + imageSize_.height();
    }
}

TableViewCell* ZPAssetCollectionViewController::cellForRowAtIndexPath(TableView* tableView,
                                                                      const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto* cell = new TableViewCell(QString());
        // Once everything is picked the row offers the opposite action, using the same test as
        // toggleAll.
        const bool all = !assets_.isEmpty() && selectedAssets_.size() == assets_.size();
        const auto text = all ? delegate_->descriptionForDeselectingAllAssets(this)
                              : delegate_->descriptionForSelectingAllAssets(this);
        cell->textLabel()->setText(text.value_or(QString()));
        return cell;
    }
    if (indexPath.section == 1) {
        auto* cell = new TableViewCell(QString());
        cell->setShowsSeparator(false);
        cell->setStyleSheet(QStringLiteral("background:rgb(224,224,224);"));
        return cell;
    }
    const int w = tableView->viewport()->width();
    const int n = perRow(w);
    const int m = margin(w);
    // This records the controller's width, not the viewport's, because layoutPanel compares it
    // with width().
    cellWidth_ = width();
    // The cast relies on the identifier: ZPAssetCell passes the same "AssetCell" to its base
    // class, so no other kind of row may use it.
    auto* cell = static_cast<ZPAssetCell*>(tableView->dequeueReusableCellWithIdentifier(kAssetCell));
    // A row's slots and margin are fixed when it is constructed, so one made for another layout
    // cannot be refilled.
    if (cell && (cell->perRow() != n || cell->margin() != m)) {
        cell->deleteLater(); // made for another width
        cell = nullptr;
    }
    if (!cell) {
        cell = new ZPAssetCell(imageSize_, n, m, library_);
        cell->setDelegate(this);
    }
    cell->setAllowsMultipleSelection(allowsMultipleSelection_);
    // At 4 per row, row 2 starts at asset 8. mid() returns fewer assets near the end, which makes
    // the last row short.
    const int first = indexPath.row * n;
    const QList<PhotoAsset> rowAssets = assets_.mid(first, n);
    cell->setAssets(rowAssets);
    for (int i = 0; i < rowAssets.size(); ++i) {
        // The picks live in this controller, so marks are restored when a row scrolls back into
        // view.
        cell->markAsset(i, selectedAssets_.contains(rowAssets[i]));
    }
    return cell;
}

void ZPAssetCollectionViewController::didSelectRowAtIndexPath(TableView* tableView,
                                                              const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        toggleAll();
    }
    tableView->deselectRowAtIndexPath(indexPath);
}

void ZPAssetCollectionViewController::toggleAll() {
    // A partial selection is completed, not cleared: with 3 of 10 picked, the other 7 are appended
    // after those 3. Only a full selection is emptied.
    if (!assets_.isEmpty() && selectedAssets_.size() == assets_.size()) {
        selectedAssets_.clear();
    } else {
        for (const PhotoAsset& asset : assets_) {
            if (!selectedAssets_.contains(asset)) {
                selectedAssets_.append(asset);
            }
        }
    }
    // Section 2 is reloaded for the marks and section 0 for the changed wording of the select-all
    // row.
    tableView_->reloadSections({2, 0});
    reset();
}

ZPAssetView* ZPAssetCollectionViewController::assetViewAt(int position) const {
    // Reverses the row calculation: at 4 per row, position 9 is row 2, slot 1.
    const int n = perRow(tableView_->viewport()->width());
    auto* cell = static_cast<ZPAssetCell*>(tableView_->cellForRowAtIndexPath({2, position / n}));
    return cell ? cell->assetView(position % n) : nullptr;
}

bool ZPAssetCollectionViewController::assetCellCanSelectAssetAtIndex(ZPAssetCell*, int) {
    // At the maximum every tap is refused, even one on a picked thumbnail. The row then removes
    // that mark and reports it, so dropping a pick still works.
    return !(allowsMultipleSelection_ && limitsMaximum_ && quint64(selectedAssets_.size()) >= maximum_);
}

void ZPAssetCollectionViewController::assetCellDidChangeAssetSelectionState(ZPAssetCell* cell, bool selected,
                                                                            int index) {
    const IndexPath path = tableView_->indexPathForCell(cell);
    if (!path.isValid()) {
        return;
    }
    const int position = path.row * cell->perRow() + index;
    if (position >= assets_.size()) {
        return;
    }
    const PhotoAsset asset = assets_[position];
    // Tested before the list changes, so the pick that reaches the maximum stays silent: with a
    // maximum of 9, the ninth tap still sees 8. The message is for a further, unpicked asset;
    // tapping a picked one just removes it below.
    if (limitsMaximum_ && quint64(selectedAssets_.size()) == maximum_ && !selectedAssets_.contains(asset)) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("最多选择%1张照片").arg(maximum_));
    }
    if (allowsMultipleSelection_) {
        if (selected) {
            // The check keeps an asset from being listed twice, which would spoil the counts
            // compared with the maximum and with the album size.
            if (!selectedAssets_.contains(asset)) {
                selectedAssets_.append(asset);
            }
        } else {
            selectedAssets_.removeAll(asset);
        }
        // The wording of the select-all row changes only when the selection becomes complete or
        // stops being so: with 10 assets, on going from 9 to 10 or from 10 to 9.
        const bool textChanges = (selected && selectedAssets_.size() == assets_.size()) ||
                                 (!selected && selectedAssets_.size() == assets_.size() - 1);
        if (textChanges && assets_.size() > 4 && showsHeaderRows()) {
            tableView_->reloadSections({0});
        }
    } else if (delegate_) {
        // Single selection reports the asset without adding it to selectedAssets_, so the panel
        // buttons are not enabled by it.
        delegate_->assetCollectionViewControllerDidFinishPickingAsset(this, asset);
    }
    reset();
}

void ZPAssetCollectionViewController::reset() {
    const bool any = !selectedAssets_.isEmpty();
    btnOK_->setText(any ? QStringLiteral("%1(%2)").arg(sendBtnTitle_).arg(selectedAssets_.size())
                        : sendBtnTitle_);
    btnOK_->setEnabled(any);
    btnPreview_->setEnabled(any);
}

void ZPAssetCollectionViewController::setOriginal(const QList<PhotoAsset>& assets) {
    if (delegate_) {
        delegate_->setOriginal(assets);
    }
}

void ZPAssetCollectionViewController::doneOK() {
    if (delegate_) {
        // The assets go out in the order they were picked, not in album order.
        delegate_->assetCollectionViewControllerDidFinishPickingAssets(this, selectedAssets_);
    }
}

void ZPAssetCollectionViewController::preView() {
    auto* preview = new PreviewPhotosViewController();
    preview->setLibrary(library_);
    preview->setPreSelectedAssets(selectedAssets_);
    // The preview was created without a parent, so when there is no navigation controller to take
    // it, it has to be deleted here.
    if (NavigationController* nav = navigationController()) {
        nav->pushViewController(preview, false);
    } else {
        delete preview;
    }
}

void ZPAssetCollectionViewController::cancel() {
    if (delegate_) {
        delegate_->assetCollectionViewControllerDidCancel(this);
    }
}
