/*
 * Gives the gesture screens their gradient backdrop, flat text buttons and tip points. A point
 * keeps its state in a dynamic property, which the two style setters write along with the matching
 * look. isPointFull reads that property back, so nothing has to parse a style sheet.
 */
#include "viewController/lxGesturelock/GestureLockLook.h"

#include "platform/ui/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace GestureLockLook {

namespace {

const char* kFull = "qw_full";

} // namespace

void paintBackground(QPainter& painter, const QRect& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor(0x1B, 0x27, 0x3F));
    gradient.setColorAt(1, QColor(0x2C, 0x46, 0x6E));
    painter.fillRect(rect, gradient);
}

void styleTextButton(QPushButton* button) {
    button->setFlat(true);
    button->setFont(Theme::font(15));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"
                       "QPushButton:pressed { color: rgba(255, 255, 255, 128); }"));
}

QWidget* makePointView(QWidget* parent) {
    auto* point = new QWidget(parent);
    // Has Qt draw the background from the style sheet, which both point looks depend on.
    point->setAttribute(Qt::WA_StyledBackground);
    emptyPointView(point);
    return point;
}

void emptyPointView(QWidget* point) {
    point->setProperty(kFull, false);
    point->setStyleSheet(QStringLiteral(
        "background: transparent; border: 1px solid rgba(255, 255, 255, 64); border-radius: 5px;"));
}

void fullPointView(QWidget* point) {
    point->setProperty(kFull, true);
    point->setStyleSheet(
        QStringLiteral("background: white; border: 1px solid rgba(255, 255, 255, 64); border-radius: 5px;"));
}

bool isPointFull(const QWidget* point) {
    // A widget that never had the property yields an invalid QVariant, which reads as false.
    return point->property(kFull).toBool();
}

} // namespace GestureLockLook
