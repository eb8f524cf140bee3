/*
 * Paints a check box as a fixed-size sliding switch, taking its colours and knob position from the
 * checked state on each repaint.
 */
#include "platform/ui/Switch.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kOnTrack{0x4C, 0xD9, 0x64};
const QColor kOffTrack{0xE5, 0xE5, 0xEA};
const QColor kOffRim{0xD1, 0xD1, 0xD6};
const QColor kKnobShadow{0, 0, 0, 40};

} // namespace

Switch::Switch(QWidget* parent) : QCheckBox(parent) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    // A tap does not leave a focus frame behind; the switch is worked by the pointer.
    setFocusPolicy(Qt::NoFocus);
}

QSize Switch::sizeHint() const {
    return {kWidth, kHeight};
}

QSize Switch::minimumSizeHint() const {
    return sizeHint();
}

bool Switch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget: 51 by 31 becomes a 50 by
    // 30 track with radius 15.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    painter.setPen(on ? QPen(kOnTrack) : QPen(kOffRim));
    painter.setBrush(on ? kOnTrack : kOffTrack);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }
    painter.drawRoundedRect(track, radius, radius);

    // The knob is 27 across with a 1.5 gap: its left edge is at 50.5 - 1.5 - 27 = 22 when on, and
    // at 2 when off.
    const qreal side = track.height() - 3;
    const qreal x = on ? track.right() - 1.5 - side : track.left() + 1.5;
    const QRectF knob(x, track.top() + 1.5, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kKnobShadow);
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}
