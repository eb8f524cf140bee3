#include "platform/ui/DrawnOnce.h"

#include <QPainter>
#include <QWidget>

namespace {
// The largest picture kept, in device pixels (about 1 MB).
constexpr qint64 kMostPixelsKept = 512 * 512;
} // namespace

void DrawnOnce::paint(QPainter& painter, const QWidget& widget, const std::function<void(QPainter&)>& draw) {
    const qreal ratio = widget.devicePixelRatioF();
    const QSize pixels = widget.size() * ratio;
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kMostPixelsKept) {
        drawn_ = QPixmap();
        draw(painter);
        return;
    }
    if (drawn_.isNull() || drawn_.size() != pixels || drawn_.devicePixelRatio() != ratio) {
        drawn_ = QPixmap(pixels);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(Qt::transparent);
        QPainter onPixmap(&drawn_);
        // As the widget's painter starts: its pen, brush and font.
        onPixmap.setPen(painter.pen());
        onPixmap.setBrush(painter.brush());
        onPixmap.setFont(painter.font());
        draw(onPixmap);
    }
    painter.drawPixmap(0, 0, drawn_);
}
