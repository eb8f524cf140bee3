/*
 * Lays a group menu over a dimmed background and slides it in and out. The view is its own table's
 * data source and delegate: rows come from data, and a chosen row closes the menu before its group
 * goes to the delegate. Taps outside the menu and chosen rows both go through showAnimation(),
 * whose direction depends on isShow_.
 */
#include "view/DWPOPView.h"

#include "view/MenuCell.h"
#include "view/MenuView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

DWPOPView::DWPOPView(QWidget* parent) : QWidget(parent) {
    menuView_ = new MenuView(this);
    menuView_->setGeometry((width() - kMenuWidth) / 2, -192, kMenuWidth, kMenuHeight);
    menuView_->tableView->setDataSource(this);
    menuView_->tableView->setDelegate(this);
    menuView_->tableView->registerCell(MenuCell::kReuseIdentifier, [] { return new MenuCell; });
    // The dimming stays away until the menu opens; a child of a window that is
    // not shown yet would otherwise appear, dimming the screen, with the window.
    hide();
}

void DWPOPView::fillWithObject(const QList<GroupItem>& items) {
    data = items;
    menuView_->tableView->reloadData();
}

void DWPOPView::showAnimation() {
    // Computed at each opening, as the width may have changed since the constructor placed the
    // menu.
    const int x = (width() - kMenuWidth) / 2;
    if (isShow_) {
        show();
        raise();
        menuView_->setGeometry(x, kOpenTop, kMenuWidth, kMenuHeight);
        // The flag turns only when the timer fires, so a second call within the 300 ms takes the
        // opening branch again.
        slideTimer_.start(kSlideMs, false, [this] { isShow_ = false; });
    } else {
        // Folded away, the 128-high menu stands at -64 - 128 = -192, where the constructor put it.
        menuView_->setGeometry(menuView_->x(), -64 - menuView_->height(), menuView_->width(),
                               menuView_->height());
        slideTimer_.start(kSlideMs, false, [this] {
            isShow_ = true;
            hide();
        });
    }
}

void DWPOPView::addTapGester() {
    tapToggles_ = true;
}

void DWPOPView::handleSingleFingerEvent() {
    showAnimation();
}

void DWPOPView::mousePressEvent(QMouseEvent* event) {
    if (tapToggles_ && !menuView_->geometry().contains(event->position().toPoint())) {
        handleSingleFingerEvent();
    }
}

void DWPOPView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 77));
}

int DWPOPView::numberOfRowsInSection(TableView*, int) {
    return static_cast<int>(data.size());
}

TableViewCell* DWPOPView::cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {
    auto* cell =
        static_cast<MenuCell*>(tableView->dequeueReusableCellWithIdentifier(MenuCell::kReuseIdentifier));
    cell->showLab->setText(data.value(indexPath.row).groupName);
    return cell;
}

void DWPOPView::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    // A copy, so the delegate may refill data while handling it. An index out of range gives an
    // empty item.
    const GroupItem item = data.value(indexPath.row);
    showAnimation();
    if (auto* delegate = dynamic_cast<DWPOPViewDelegate*>(delegate_.data())) {
        delegate->DWPOPView(this, item);
    }
}
