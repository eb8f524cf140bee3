/*
 * Lays all cells on one wide strip and shows a page by moving that strip sideways under the view.
 * Mouse events update page_ and drag_, and layoutCells turns both into the strip's position. The
 * data source is not owned and must stay valid while cells are shown, since each layout asks it
 * for sizes.
 */
#include "viewController/intro/PagingCollectionView.h"

#include <QMouseEvent>

namespace {

constexpr double kTapSlop = 8;

} // namespace

PagingCollectionView::PagingCollectionView(QWidget* parent) : QWidget(parent), strip_(new QWidget(this)) {
    // Lets presses over a cell reach this view, which handles both drags and taps.
    strip_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PagingCollectionView::setDataSource(DataSource* dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void PagingCollectionView::reloadData() {
    qDeleteAll(cells_);
    cells_.clear();
    const int count = dataSource_ ? dataSource_->numberOfItemsInSection(0) : 0;
    for (int item = 0; item < count; ++item) {
        QWidget* cell = dataSource_->cellForItemAtIndexPath(item, strip_);
        cell->show();
        cells_.append(cell);
    }
    // Keeps the current page across a reload unless there are now fewer items; with none it is 0.
    page_ = std::clamp(page_, 0, std::max(count - 1, 0));
    layoutCells();
}

void PagingCollectionView::layoutCells() {
    // Section insets are 0: the items lie edge to edge.
    int x = 0;
    for (int item = 0; item < cells_.size(); ++item) {
        const QSize size = dataSource_->sizeForItemAtIndexPath(item);
        cells_[item]->setGeometry(x, 0, size.width(), size.height());
        x += size.width();
    }
    // Pages step by the view's width, so items should be equally wide. At width 400, page 1
    // dragged by -30 puts the strip at -430.
    strip_->setGeometry(int(-page_ * width() + drag_), 0, std::max(x, width()), height());
}

void PagingCollectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCells();
}

void PagingCollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    pressPos_ = event->position();
    drag_ = 0;
}

void PagingCollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    drag_ = event->position().x() - pressPos_.x();
    layoutCells();
}

void PagingCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    const QPointF moved = event->position() - pressPos_;
    drag_ = 0;
    // At width 400 a move of -81 goes to the next page, while -80 springs back.
    if (std::abs(moved.x()) > width() / 5.0) {
        page_ = std::clamp(page_ + (moved.x() < 0 ? 1 : -1), 0, std::max(int(cells_.size()) - 1, 0));
        layoutCells();
        return;
    }
    layoutCells();
    if (moved.manhattanLength() <= kTapSlop && dataSource_ && page_ < cells_.size()) {
        dataSource_->didSelectItemAtIndexPath(page_);
    }
}
