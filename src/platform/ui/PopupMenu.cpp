/*
 * Shows a column of buttons in a panel placed beside an anchor, and reports the index of the one
 * clicked. The show methods first store the anchor in window coordinates, then showIn() lays the
 * panel out from it and from the current look. Showing moves the keyboard focus to the menu and
 * hiding gives it back, whichever way the menu was closed.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>

PopupMenu::PopupMenu(const QList<Item>& items, QWidget* parent) : OverlayView(parent), items_(items) {
    setDimAlpha(0);
    ViewLayer::apply(panel_, {5, 0, {}, true});
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QPushButton(items[i].title, panel_);
        if (!items[i].icon.isNull()) {
            b->setIcon(QPixmap::fromImage(items[i].icon));
        }
        // The captured index is the item's place in the list passed in. Closing first means focus
        // has been handed back before the handler runs, so a handler that moves focus has the last
        // word.
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (isClosed()) {
                return;
            }
            close();
            if (selected_) {
                selected_(i);
            }
        });
        buttons_.append(b);
    }
    applyLook();
    setOutsideTapAction([this] { close(); });
    setFocusPolicy(Qt::StrongFocus);
}

void PopupMenu::showEvent(QShowEvent* event) {
    OverlayView::showEvent(event);
    if (QWidget* focus = QApplication::focusWidget(); focus != this) {
        focusBefore_ = focus;
    }
    setFocus(Qt::PopupFocusReason);
}

void PopupMenu::hideEvent(QHideEvent* event) {
    OverlayView::hideEvent(event);
    // focusBefore_ is a QPointer, so a widget deleted while the menu was up reads as null here.
    if (focusBefore_ && focusBefore_->isVisible()) {
        focusBefore_->setFocus(Qt::PopupFocusReason);
    }
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    OverlayView::keyPressEvent(event);
}

void PopupMenu::setLook(const Look& look) {
    look_ = look;
    applyLook();
    layoutPanel();
}

void PopupMenu::applyLook() {
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, look_.background);
    panel_->setPalette(pal);
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFont(Theme::font(look_.fontSize));
        buttons_[i]->setStyleSheet(
            QStringLiteral("QPushButton{color:%1;border:none;text-align:left;padding-left:14px;"
                           "background:transparent;}QPushButton:pressed{background:%2;}")
                .arg(items_[i].color.name(), look_.selected.name()));
    }
}

void PopupMenu::showFrom(QWidget* anchor) {
    Window* window = Window::of(anchor);
    if (anchor && window) {
        anchorRect_ = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    }
    showIn(anchor);
}

void PopupMenu::showFrom(QWidget* view, const QRect& rect) {
    Window* window = Window::of(view);
    anchorRect_ = window ? rect.translated(view->mapTo(window, QPoint(0, 0))) : rect;
    showIn(view);
}

void PopupMenu::showAbove(QWidget* view, const QRect& rect) {
    upwards_ = true;
    showFrom(view, rect);
}

void PopupMenu::layoutPanel() {
    // The item width is a least width: a longer title widens the menu rather than being cut.
    int w = look_.itemWidth;
    for (const QPushButton* b : buttons_) {
        w = qMax(w, b->sizeHint().width() + 14);
    }
    const int h = static_cast<int>(buttons_.size()) * look_.itemHeight;
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(0, i * look_.itemHeight, w, look_.itemHeight);
    }
    // right() is the last pixel inside the rectangle, hence the + 1 to line up the right edges. In
    // an overlay 320 wide with a menu 140 wide, an anchor right of 310 gives 171; one of 319 gives
    // 180, which the next line pulls back to 176.
    int x = anchorRect_.isNull() ? width() - w - 8 : anchorRect_.right() - w + 1;
    x = qBound(4, x, qMax(4, width() - w - 4));
    int y = anchorRect_.isNull() ? 64 : anchorRect_.bottom() + 4;
    if (upwards_ && !anchorRect_.isNull()) {
        // With three items of 44, h is 132: an anchor top of 300 gives 164, while 100 would give
        // -36 and is held at 0.
        y = qMax(0, anchorRect_.top() - 4 - h);
    }
    panel_->setGeometry(x, y, w, h);
}
