/*
 * Draws one row of album thumbnails and turns taps on them into pick requests. The row builds its
 * thumbnail views once, and setAssets refills them whenever the row is reused. Pictures arrive
 * through a library callback, while a completed tap travels as a signal to the row, which asks its
 * delegate before changing the mark. Marks are display state only: setAssets clears them, so
 * whoever fills the row must mark the picked thumbnails afterwards.
 */
#include "ExternalLib/ZPImagePIcker/ZPAssetCell.h"

#include "platform/ui/Bundle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int kMarkSide = 22;
// The picture leaves this much of its square to the row's background, so that thumbnails side by side
// (a row without margins) still stand apart.
constexpr int kInset = 1;

} // namespace

ZPAssetView::ZPAssetView(QWidget* parent) : QWidget(parent) {}

void ZPAssetView::showAsset(const PhotoAsset& asset, PhotoLibrary* library) {
    // Showing the same asset again keeps the loaded picture, so a table reload does not flash
    // grey. While no picture has arrived, the request is made again.
    if (asset.path == path_ && !thumbnail_.isNull()) {
        return;
    }
    path_ = asset.path;
    thumbnail_ = QImage();
    update();
    if (!library) {
        return;
    }
    // The request is in device pixels: a 75-point square at ratio 2 asks for 150 by 150.
    const qreal ratio = devicePixelRatioF();
    QPointer<ZPAssetView> self(this);
    const QString wanted = asset.path;
    library->image(asset, size() * ratio, PhotoLibrary::Rendering::Square, [self, wanted](QImage image) {
        // The view may show another asset by now (rows are reused).
        if (self && self->path_ == wanted) {
            self->thumbnail_ = image;
            self->update();
        }
    });
}

void ZPAssetView::setMarked(bool marked) {
    marked_ = marked;
    update();
}

void ZPAssetView::setShowsEmptyMark(bool shows) {
    showsEmptyMark_ = shows;
    update();
}

void ZPAssetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect picture = rect().adjusted(kInset, kInset, -kInset, -kInset);
    if (thumbnail_.isNull()) {
        painter.fillRect(picture, QColor(0xE5, 0xE5, 0xE5));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture, thumbnail_);
    }
    // The mark sits 3 points from the top and right edges: in a 75-point view it starts at x = 75
    // - 22 - 3 = 50.
    const QRect mark(width() - kMarkSide - 3, 3, kMarkSide, kMarkSide);
    painter.setRenderHint(QPainter::Antialiasing);
    if (marked_) {
        painter.fillRect(picture, QColor(255, 255, 255, 70));
        painter.drawImage(mark, Bundle::imageNamed(QStringLiteral("IMG_selected")));
    } else if (showsEmptyMark_) {
        // A white ring over a shade, visible on light and dark pictures alike.
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawEllipse(QRectF(mark).adjusted(1, 1, -1, -1));
    }
}

void ZPAssetView::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the thumbnail takes the tap, not the row under it
}

void ZPAssetView::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so sliding off the thumbnail cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

ZPAssetCell::ZPAssetCell(QSize imageSize, int perRow, int margin, PhotoLibrary* library)
    : TableViewCell(QStringLiteral("AssetCell")), imageSize_(imageSize), perRow_(perRow), margin_(margin),
      library_(library) {
    setSelectionStyle(SelectionStyle::None);
    setShowsSeparator(false);
    for (int i = 0; i < perRow_; ++i) {
        auto* view = new ZPAssetView(this);
        // With a side of 75 and a margin of 4 the views start at x = 4, 83 and 162. The margin is
        // also the gap above them.
        view->setGeometry(margin_ + i * (imageSize_.width() + margin_), margin_, imageSize_.width(),
                          imageSize_.height());
        // The captured index is the slot in the row, which stays valid when other assets fill the
        // row.
        connect(view, &ZPAssetView::tapped, this, [this, i] { tapped(i); });
        views_.append(view);
    }
}

void ZPAssetCell::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
    for (ZPAssetView* view : views_) {
        view->setShowsEmptyMark(allows);
    }
}

void ZPAssetCell::setAssets(const QList<PhotoAsset>& assets) {
    assets_ = assets;
    for (int i = 0; i < views_.size(); ++i) {
        const bool shown = i < assets_.size();
        views_[i]->setVisible(shown);
        views_[i]->setMarked(false);
        if (shown) {
            views_[i]->showAsset(assets_[i], library_);
        }
    }
}

void ZPAssetCell::markAsset(int index, bool marked) {
    if (index >= 0 && index < views_.size()) {
        views_[index]->setMarked(marked);
    }
}

bool ZPAssetCell::isMarked(int index) const {
    return index >= 0 && index < views_.size() && views_[index]->isMarked();
}

ZPAssetView* ZPAssetCell::assetView(int index) const {
    // Checked against the assets, not the views, so a hidden slot at the end of a short row gives
    // nullptr.
    return index >= 0 && index < assets_.size() ? views_[index] : nullptr;
}

void ZPAssetCell::tapped(int index) {
    if (!delegate_ || index >= assets_.size()) {
        return;
    }
    if (delegate_->assetCellCanSelectAssetAtIndex(this, index)) {
        const bool marked = !views_[index]->isMarked();
        views_[index]->setMarked(marked);
        delegate_->assetCellDidChangeAssetSelectionState(this, marked, index);
    } else {
        // A refused tap still removes a mark, which lets the user drop a pick when the maximum is
        // reached. The delegate hears "not selected" in either case.
        if (allowsMultipleSelection_) {
            views_[index]->setMarked(false);
        }
        delegate_->assetCellDidChangeAssetSelectionState(this, false, index);
    }
}
