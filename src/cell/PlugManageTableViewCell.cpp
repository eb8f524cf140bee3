/*
 * Feeds a grid from the section's own copy of the plugin list and passes taps, deletions and drags
 * on to two optional delegates. fillWithObject replaces the copy and reloads the grid, whose
 * callbacks read it. A drag changes the copy here; a tap or a deletion leaves it alone until the
 * next fill.
 */
#include "cell/PlugManageTableViewCell.h"

#include "cell/PlugMangerGridViewCell.h"
#include "platform/log/Log.h"
#include "view/RBGridView/RBGridView.h"

#include <QResizeEvent>

PlugManageTableViewCell::PlugManageTableViewCell(QWidget* parent) : QWidget(parent) {
    rbGridView = new RBGridView(this);
    rbGridView->setObjectName(QStringLiteral("rbGridView"));
    rbGridView->setColumns(4);
    // An empty list still counts as one item: index 0 then finds no entry in cellForItem and
    // becomes the placeholder.
    rbGridView->numberOfItems = [this] { return list_.isEmpty() ? 1 : int(list_.size()); };
    rbGridView->cellForItem = [this](int index) {
        auto* item = new PlugMangerGridViewCell();
        if (index < list_.size()) {
            item->fillWithObject(list_.at(index));
        } else {
            item->fillWithEmptyObject();
        }
        return item;
    };
    rbGridView->didTapItem = [this](int index) {
        if (delegateAdd) {
            delegateAdd->addPlugin(index);
        }
        Log::info(QStringLiteral("tap index -->%1").arg(index));
    };
    rbGridView->didTapDelete = [this](int index) {
        currentSelectIndex = index;
        if (delegateDel) {
            delegateDel->delPlugin(currentSelectIndex);
        }
    };
    rbGridView->exchangeItems = [this](int from, int to) {
        // swapItemsAt needs both indexes in range; on an empty list even the placeholder's 0 is
        // dropped here.
        if (from < 0 || to < 0 || from >= list_.size() || to >= list_.size()) {
            return;
        }
        // Done even without a delegate, so a later reload keeps the dragged order.
        list_.swapItemsAt(from, to);
        if (delegateDel) {
            delegateDel->exchangePlugin(from, to);
        }
    };
}

void PlugManageTableViewCell::fillWithObject(const QList<PlugManageModel>& list, int index) {
    rbGridView->setCanShark(index == 0);
    list_ = list;
    rbGridView->reloadData();
    setFixedHeight(getRbGridViewHeight(int(list_.size())));
}

int PlugManageTableViewCell::getRbGridViewHeight(int count) const {
    return rbGridView->heightForItems(count);
}

void PlugManageTableViewCell::resizeEvent(QResizeEvent* event) {
    // The side is set before the height is asked for, as the items are square: a width of 320
    // gives 80.
    rbGridView->setItemSide(event->size().width() / 4);
    rbGridView->setGeometry(0, 0, event->size().width(), rbGridView->heightForItems(int(list_.size())));
    setFixedHeight(rbGridView->height());
}
