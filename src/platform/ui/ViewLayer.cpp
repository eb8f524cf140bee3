/*
 * Keeps a view's layer settings as dynamic properties on the widget itself, so no separate table
 * has to follow its lifetime. ViewLayer::apply writes them, installs one event filter per view on
 * its first call and refreshes the mask; from then on the filter reads them back through
 * ViewLayer::of at each resize and paint.
 */
#include "platform/ui/ViewLayer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kRadius = "qw_cornerRadius";
constexpr const char* kBorderWidth = "qw_borderWidth";
constexpr const char* kBorderColor = "qw_borderColor";
constexpr const char* kMasks = "qw_masksToBounds";
constexpr const char* kPainted = "qw_layerPainted";

void updateMask(QWidget* view) {
    const ViewLayer layer = ViewLayer::of(view);
    // Without clipping, a radius or an area the mask is cleared, which also drops one set by an
    // earlier apply.
    if (layer.masksToBounds && layer.cornerRadius > 0 && !view->rect().isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(view->rect()), layer.cornerRadius, layer.cornerRadius);
        view->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        view->clearMask();
    }
}

// Draws the border after the view has painted itself, and keeps the rounded
// mask in step with the view's size.
class LayerPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* view = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Resize) {
            updateMask(view);
        } else if (event->type() == QEvent::Paint && !painting_) {
            const ViewLayer layer = ViewLayer::of(view);
            if (layer.borderWidth <= 0) {
                return false;
            }
            // The event is sent again so that the view paints first; painting_ lets that nested
            // delivery pass the filter instead of recursing.
            painting_ = true;
            QCoreApplication::sendEvent(view, event);
            painting_ = false;
            QPainter p(view);
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(layer.borderColor, layer.borderWidth);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // A pen strokes half its width on each side of the path: a width of 2 gives an inset
            // of 1, which keeps the stroke inside the view.
            const double inset = layer.borderWidth / 2;
            p.drawRoundedRect(QRectF(view->rect()).adjusted(inset, inset, -inset, -inset), layer.cornerRadius,
                              layer.cornerRadius);
            // The view has painted in the nested delivery; passing the event on would paint it
            // again over the border.
            return true;
        }
        return false;
    }

private:
    bool painting_ = false;
};

} // namespace

ViewLayer ViewLayer::of(const QWidget* view) {
    ViewLayer layer;
    layer.cornerRadius = view->property(kRadius).toDouble();
    layer.borderWidth = view->property(kBorderWidth).toDouble();
    layer.borderColor = view->property(kBorderColor).value<QColor>();
    layer.masksToBounds = view->property(kMasks).toBool();
    return layer;
}

void ViewLayer::apply(QWidget* view, const ViewLayer& layer) {
    // All four values are replaced, so changing just one means starting from of(view).
    view->setProperty(kRadius, layer.cornerRadius);
    view->setProperty(kBorderWidth, layer.borderWidth);
    view->setProperty(kBorderColor, layer.borderColor);
    view->setProperty(kMasks, layer.masksToBounds);
    if (!view->property(kPainted).toBool()) {
        view->setProperty(kPainted, true);
        view->installEventFilter(new LayerPainter(view));
    }
    updateMask(view);
    view->update();
}
