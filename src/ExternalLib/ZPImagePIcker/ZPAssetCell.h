#pragma once

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/TableViewCell.h"

#include <QList>
#include <QSize>

class ZPAssetCell;
class ZPAssetView;

// What a thumbnail row asks of the grid that holds it.
class ZPAssetCellDelegate {
public:
    virtual ~ZPAssetCellDelegate() = default;
    virtual bool assetCellCanSelectAssetAtIndex(ZPAssetCell* cell, int index) = 0;
    virtual void assetCellDidChangeAssetSelectionState(ZPAssetCell* cell, bool selected, int index) = 0;
};

// One row of thumbnails of the album grid: up to `perRow` square thumbnails
// of `imageSize` with `margin` before each. A tap on a thumbnail asks the
// delegate whether it may be picked; when it may, its mark toggles, else a
// marked thumbnail (multiple selection) loses its mark. Either way the new
// state is reported.
class ZPAssetCell : public TableViewCell {
    Q_OBJECT
public:
    ZPAssetCell(QSize imageSize, int perRow, int margin, PhotoLibrary* library);

    int perRow() const { return perRow_; }
    int margin() const { return margin_; }
    void setDelegate(ZPAssetCellDelegate* delegate) { delegate_ = delegate; }
    void setAllowsMultipleSelection(bool allows);
    void setAssets(const QList<PhotoAsset>& assets);
    const QList<PhotoAsset>& assets() const { return assets_; }
    void markAsset(int index, bool marked);
    bool isMarked(int index) const;
    // The thumbnail at the index within the row (nullptr past the row's assets).
    ZPAssetView* assetView(int index) const;

private:
    void tapped(int index);

    QSize imageSize_;
    int perRow_;
    int margin_;
    PhotoLibrary* library_;
    ZPAssetCellDelegate* delegate_ = nullptr;
    bool allowsMultipleSelection_ = false;
    QList<PhotoAsset> assets_;
    QList<ZPAssetView*> views_;
};

// One thumbnail with its pick mark.
class ZPAssetView : public QWidget {
    Q_OBJECT
public:
    explicit ZPAssetView(QWidget* parent);

    void showAsset(const PhotoAsset& asset, PhotoLibrary* library);
    bool hasThumbnail() const { return !thumbnail_.isNull(); }
    bool isMarked() const { return marked_; }
    void setMarked(bool marked);
    // An unpicked thumbnail shows an empty mark where a picked one shows its tick (multiple selection).
    void setShowsEmptyMark(bool shows);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString path_;
    QImage thumbnail_;
    bool marked_ = false;
    bool showsEmptyMark_ = false;
};
