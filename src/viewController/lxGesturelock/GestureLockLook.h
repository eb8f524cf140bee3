#pragma once

class QColor;
class QPainter;
class QPushButton;
class QRect;
class QWidget;

// The shared look of the gesture screens: the dark backdrop the faint nodes
// need, the plain text buttons and the small tip points.
namespace GestureLockLook {

void paintBackground(QPainter& painter, const QRect& rect);
void styleTextButton(QPushButton* button);
// A tip point: a faint ring when empty, white when full.
QWidget* makePointView(QWidget* parent);
void emptyPointView(QWidget* point);
void fullPointView(QWidget* point);
bool isPointFull(const QWidget* point);

} // namespace GestureLockLook
