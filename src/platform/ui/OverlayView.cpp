/*
 * Lays a full-size layer over a window, paints its dimming and sorts taps into inside and outside
 * the panel, while the subclass places that panel through layoutPanel().
 */
#include "platform/ui/OverlayView.h"

#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QPainter>

OverlayView::OverlayView(QWidget* parent) : QWidget(parent) {
    panel_ = new QWidget(this);
    panel_->setAutoFillBackground(true);
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel_->setPalette(pal);
}

void OverlayView::showIn(QWidget* view) {
    if (Window* window = Window::of(view)) {
        window->addFullSizeChild(this);
    } else {
        resize(Window::kWidth, Window::kHeight);
        show();
    }
    layoutPanel();
}

// Deletion waits for the event loop, so a child's handler can call this and still read the
// overlay.
void OverlayView::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    hide();
    deleteLater();
}

void OverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void OverlayView::paintEvent(QPaintEvent*) {
    if (dimAlpha_ > 0) {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, dimAlpha_));
    }
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint()) && outsideTap_) {
        // The copy outlives a change of outsideTap_ made by the action itself.
        auto action = outsideTap_;
        action();
    }
}
