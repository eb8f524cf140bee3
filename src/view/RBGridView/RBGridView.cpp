/*
 * Lays out square cells by index and turns mouse events into taps, deletions and exchanges. A
 * press notes the index and starts a timer; the timer may lift that cell, moves then drag it, and
 * the release decides between exchange, snap back and tap. The grid never reorders its cells
 * itself: the owner exchanges its data and the grid reloads from it.
 */
#include "view/RBGridView/RBGridView.h"

#include "view/RBGridView/RBGridViewCell.h"

#include <QMouseEvent>

RBGridView::RBGridView(QWidget* parent) : QWidget(parent) {
    isCanMove_ = false;
}

void RBGridView::setColumns(int columns) {
    columns_ = qMax(1, columns);
    layoutCells();
}

void RBGridView::setItemSide(int side) {
    side_ = qMax(1, side);
    layoutCells();
}

int RBGridView::heightForItems(int count) const {
    // Rounds up: 9 items in 4 columns give (9 + 3) / 4 = 3 rows; no items still take one row.
    const int rows = qMax(1, (count + columns_ - 1) / columns_);
    return rows * side_;
}

void RBGridView::reloadData() {
    // Later: the reload may come from a tap on one of these items.
    for (RBGridViewCell* cell : cells_) {
        cell->hide();
        cell->deleteLater();
    }
    cells_.clear();
    lifted_ = -1;
    // Dropping the pressed index makes a long press still pending do nothing, since its index no
    // longer matches.
    pressed_ = -1;
    const int count = numberOfItems ? numberOfItems() : 0;
    for (int i = 0; i < count; ++i) {
        RBGridViewCell* cell = cellForItem ? cellForItem(i) : nullptr;
        if (!cell) {
            continue;
        }
        cell->setParent(this);
        cell->setEditing(editing_);
        connect(cell, &RBGridViewCell::deleteTapped, this, [this, i] {
            if (didTapDelete) {
                didTapDelete(i);
            }
        });
        cell->show();
        cells_.append(cell);
    }
    setFixedHeight(heightForItems(int(cells_.size())));
    layoutCells();
}

void RBGridView::setEditing(bool editing) {
    editing_ = editing;
    for (RBGridViewCell* cell : cells_) {
        cell->setEditing(editing);
    }
}

void RBGridView::doShake() {
    if (!canShark_) {
        return;
    }
    isCanMove_ = true;
    setEditing(true);
}

void RBGridView::doNoShake() {
    setEditing(false);
    isCanMove_ = false;
}

// With 4 columns of side 80, index 5 is column 1, row 1, at (80, 80).
QRect RBGridView::frameOf(int index) const {
    return QRect((index % columns_) * side_, (index / columns_) * side_, side_, side_);
}

int RBGridView::indexAt(const QPoint& point) const {
    for (int i = 0; i < int(cells_.size()); ++i) {
        if (frameOf(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void RBGridView::layoutCells() {
    for (int i = 0; i < int(cells_.size()); ++i) {
        // The lifted cell follows the pointer, so a layout during a drag must not pull it back.
        if (i != lifted_) {
            cells_[i]->setGeometry(frameOf(i));
        }
    }
}

void RBGridView::mousePressEvent(QMouseEvent* event) {
    pressed_ = indexAt(event->position().toPoint());
    if (pressed_ < 0) {
        return;
    }
    const int index = pressed_;
    longPress_.start(kLongPressMs, false, [this, index] {
        // Only the grid's sorting owner and edit mode allow a drag.
        if (pressed_ == index && exchangeItems && isCanMove_) {
            lifted_ = index;
            cells_[index]->raise();
        }
    });
}

void RBGridView::mouseMoveEvent(QMouseEvent* event) {
    if (lifted_ < 0) {
        return;
    }
    QRect frame = frameOf(lifted_);
    frame.moveCenter(event->position().toPoint());
    cells_[lifted_]->setGeometry(frame);
}

void RBGridView::mouseReleaseEvent(QMouseEvent* event) {
    longPress_.stop();
    const int target = indexAt(event->position().toPoint());
    const int lifted = lifted_;
    const int pressed = pressed_;
    // Cleared before the handlers and layoutCells run: otherwise the layout would skip the dropped
    // cell and leave it where the pointer let go.
    lifted_ = -1;
    pressed_ = -1;
    if (lifted >= 0) {
        if (target >= 0 && target != lifted && exchangeItems) {
            exchangeItems(lifted, target);
            reloadData();
        } else {
            layoutCells();
        }
        return;
    }
    // A tap must end on the item it began on; a lifted item has already returned above.
    if (pressed >= 0 && pressed == target && didTapItem) {
        didTapItem(pressed);
    }
}
