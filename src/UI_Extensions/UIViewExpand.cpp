#include "UI_Extensions/UIViewExpand.h"

#include "platform/ui/ViewLayer.h"
#include "platform/ui/Window.h"

#include <QWidget>

namespace UIViewExpand {

namespace {

// The thin grey of the border looks: white 0.6 at alpha 0.5.
const QColor kBorderGrey = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.5f);

int px(double v) {
    return qRound(v);
}

} // namespace

int screenWidth() {
    Window* window = Window::mainWindow();
    return window ? window->width() : Window::kWidth;
}

int screenHeight() {
    Window* window = Window::mainWindow();
    return window ? window->height() : Window::kHeight;
}

float orginX(const QWidget* v) {
    return v->x();
}
void setOrginX(QWidget* v, float x) {
    v->setGeometry(px(x), v->y(), v->width(), v->height());
}
float orginY(const QWidget* v) {
    return v->y();
}
void setOrginY(QWidget* v, float y) {
    v->setGeometry(v->x(), px(y), v->width(), v->height());
}
float width(const QWidget* v) {
    return v->width();
}
void setWidth(QWidget* v, float w) {
    v->setGeometry(v->x(), v->y(), px(w), v->height());
}
float height(const QWidget* v) {
    return v->height();
}
void setHeight(QWidget* v, float h) {
    v->setGeometry(v->x(), v->y(), v->width(), px(h));
}
QSizeF size(const QWidget* v) {
    return QSizeF(v->size());
}
void setSize(QWidget* v, QSizeF size) {
    v->setGeometry(v->x(), v->y(), px(size.width()), px(size.height()));
}
float maxWidth(const QWidget* v) {
    return v->x() + v->width();
}
float maxHeight(const QWidget* v) {
    return v->y() + v->height();
}
double centerX(const QWidget* v) {
    return v->x() + v->width() / 2.0;
}
double centerY(const QWidget* v) {
    return v->y() + v->height() / 2.0;
}
void setCenterX(QWidget* v, double x) {
    v->move(px(x - v->width() / 2.0), v->y());
}
void setCenterY(QWidget* v, double y) {
    v->move(v->x(), px(y - v->height() / 2.0));
}

void setOrginXCenter(QWidget* v) {
    // The centre the superview reports is its own centre in its parent's coordinates.
    if (QWidget* super = v->parentWidget()) {
        setCenterX(v, centerX(super));
    }
}

void setOrginYCenter(QWidget* v) {
    if (QWidget* super = v->parentWidget()) {
        setCenterY(v, centerY(super));
    }
}

void setOffSetX(QWidget* v, float x) {
    if (QWidget* super = v->parentWidget()) {
        setWidth(v, super->width() - 2 * x);
        setOrginX(v, x);
    }
}

void setRightOfSuper(QWidget* v, double margin) {
    if (QWidget* super = v->parentWidget()) {
        setOrginX(v, static_cast<float>(super->width() - margin - v->width()));
    }
}

void setAdjustWidth(QWidget* v) {
    setWidth(v, screenWidth() - v->x() - (320 - v->x() - v->width()));
}

void setAdjustX(QWidget* v) {
    setOrginX(v, screenWidth() - v->width() - (320 - v->x() - v->width()));
}

void showCornerRadius(QWidget* v, float radius) {
    ViewLayer layer = ViewLayer::of(v);
    layer.masksToBounds = true;
    layer.cornerRadius = radius;
    ViewLayer::apply(v, layer);
}

void showCornerRadius(QWidget* v) {
    showCornerRadius(v, 2);
}

void showCircle(QWidget* v) {
    showCornerRadius(v, v->width() / 2.0f);
}

void showLayer(QWidget* v) {
    showCornerRadius(v);
    ViewLayer layer = ViewLayer::of(v);
    layer.borderWidth = 0.6;
    layer.borderColor = kBorderGrey;
    layer.cornerRadius = 3;
    ViewLayer::apply(v, layer);
}

void showLayerNotCorner(QWidget* v) {
    ViewLayer layer = ViewLayer::of(v);
    layer.borderWidth = 0.3;
    layer.borderColor = kBorderGrey;
    ViewLayer::apply(v, layer);
}

void showLayerWithColor(QWidget* v, const QColor& color, float cornerRadius, float borderWidth) {
    ViewLayer::apply(v, {cornerRadius, borderWidth, color, true});
}

} // namespace UIViewExpand
