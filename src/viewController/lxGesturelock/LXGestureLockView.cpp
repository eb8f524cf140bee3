/*
 * Turns presses and moves into an ordered list of touched nodes and draws the line that joins
 * them. Mouse and touch events end in the same touch handlers, which change selectedButtons_ and
 * tracked_ and report to the delegate; paintEvent reads both. Node frames and tracked_ are in the
 * content view's coordinates, the handlers' points and the line in the pad's, so the content
 * view's position is subtracted on the way in and added when painting. A rejected pattern stays up
 * in the error colour until a delayed needDraw. A delegate call may destroy the pad, so members
 * are used after one only when a QPointer still holds it.
 */
#include "viewController/lxGesturelock/LXGestureLockView.h"

#include "UI_Extensions/UIDeviceResolutions.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "viewController/lxGesturelock/GestureLockRules.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTouchEvent>

namespace {

// How long touchesEnded leaves a rejected pattern on show before needDraw runs, in milliseconds.
constexpr qint64 kErrorLookMs = 500;

// Both the colour of the unselected ring and the value imageWithColor compares with to leave out
// the dot, so the two uses must stay the same colour.
QColor faintWhite() {
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.25f);
}

// A node: shows one image per state and leaves the touches to the pad.
class GestureNodeButton : public QAbstractButton {
public:
    explicit GestureNodeButton(QWidget* parent) : QAbstractButton(parent) {
        // The checked state stands for "selected"; setChecked has no effect on a button that is
        // not checkable.
        setCheckable(true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setImages(const QImage& normal, const QImage& selected) {
        normal_ = normal;
        selected_ = selected;
        update();
    }
    void setNormalImage(const QImage& image) { setImages(image, selected_); }
    void setSelectedImage(const QImage& image) { setImages(normal_, image); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage& image = isChecked() ? selected_ : normal_;
        // A state without an image paints nothing, and the node still counts for hit tests, which
        // go by its geometry.
        if (!image.isNull()) {
            painter.drawImage(QRectF(rect()), image);
        }
    }

private:
    QImage normal_;
    QImage selected_;
};

// The cast holds because buttons_ is filled only in setNumberOfGestureNodes, with
// GestureNodeButton objects.
GestureNodeButton* node(QAbstractButton* button) {
    return static_cast<GestureNodeButton*>(button);
}

} // namespace

const QColor& LXGestureLockView::normalLineColor() {
    static const QColor color = UIColor_Extensions::colorWithHexString(QStringLiteral("#6EFFDF"));
    return color;
}

const QColor& LXGestureLockView::errorColor() {
    static const QColor color = UIColor_Extensions::colorWithHexString(QStringLiteral("#FF655E"));
    return color;
}

LXGestureLockView::LXGestureLockView(const QRect& frame, QWidget* parent)
    : QWidget(parent), contentView_(new QWidget(this)) {
    setGeometry(frame);
    setAttribute(Qt::WA_AcceptTouchEvents);
    lineColor_ = normalLineColor();
    lineWidth_ = 10;

    const QSizeF content = GestureLockRules::contentSize(UIDeviceResolutions::currentResolution());
    const double centerX = frame.x() + frame.width() / 2.0;
    contentView_->setGeometry(int(centerX - content.width() / 2.0), 0, int(content.width()),
                              int(content.height()));
    contentView_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The size is needed to draw the images, and the images must be set before the nodes are made,
    // since each new node takes its copies from them.
    buttonSize_ = QSizeF(60, 60);
    setNormalGestureNodeImage(imageWithColor(faintWhite(), buttonSize_));
    setSelectedGestureNodeImage(imageWithColor(normalLineColor(), buttonSize_));
    setNumberOfGestureNodes(9);
    gestureNodesPerRow_ = 3;
    layoutSubviews();
}

void LXGestureLockView::setNumberOfGestureNodes(int count) {
    // The count starts at 0, so the constructor's call with 9 passes and builds the first nodes;
    // the same or a negative count changes nothing.
    if (count == numberOfGestureNodes_ || count < 0) {
        return;
    }
    numberOfGestureNodes_ = count;
    // The selection points at the same objects, so it is emptied before they are deleted.
    selectedButtons_.clear();
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int i = 0; i < count; ++i) {
        auto* button = new GestureNodeButton(contentView_);
        // The tag is the node's number, from 0, and is what passcodes are built from.
        button->setProperty("tag", i);
        button->setGeometry(0, 0, int(buttonSize_.width()), int(buttonSize_.height()));
        button->setImages(normalGestureNodeImage_, selectedGestureNodeImage_);
        button->show();
        buttons_.append(button);
    }
    layoutSubviews();
}

void LXGestureLockView::setGestureNodesPerRow(int perRow) {
    // At least one node per row, so a zero or negative value never reaches the layout rules.
    gestureNodesPerRow_ = std::max(perRow, 1);
    layoutSubviews();
}

void LXGestureLockView::setNormalGestureNodeImage(const QImage& image) {
    // Copies of one image share a cache key, while an image drawn anew has its own even when its
    // pixels are equal. The error and normal images are drawn anew each time, so switching between
    // them passes this check.
    if (image.cacheKey() == normalGestureNodeImage_.cacheKey()) {
        return;
    }
    normalGestureNodeImage_ = image;
    // The node size only grows: a 120 by 120 pixel image with a pixel ratio of 2 counts as 60 by
    // 60 and leaves the default 60 by 60 as it is.
    buttonSize_ = buttonSize_.expandedTo(image.deviceIndependentSize());
    for (QAbstractButton* button : buttons_) {
        node(button)->setNormalImage(image);
    }
}

void LXGestureLockView::setSelectedGestureNodeImage(const QImage& image) {
    if (image.cacheKey() == selectedGestureNodeImage_.cacheKey()) {
        return;
    }
    selectedGestureNodeImage_ = image;
    buttonSize_ = buttonSize_.expandedTo(image.deviceIndependentSize());
    for (QAbstractButton* button : buttons_) {
        node(button)->setSelectedImage(image);
    }
}

void LXGestureLockView::setLineColor(const QColor& color) {
    lineColor_ = color;
    update();
}

void LXGestureLockView::setLineWidth(double width) {
    lineWidth_ = width;
    update();
}

QImage LXGestureLockView::imageWithColor(const QColor& color, QSizeF size) const {
    // Drawn at twice the point size so that the rings stay sharp on a dense screen.
    constexpr qreal kScale = 2;
    QImage image((size * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that all drawing below is in points: a 60 by 60 size
    // gives 120 by 120 pixels.
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    QPainterPath ring;
    ring.addEllipse(bounds);
    // The 3-point stroke is centred on the ellipse's edge; the clip drops its outer half, which
    // leaves a ring 1.5 points wide inside the bounds.
    painter.setClipPath(ring);
    painter.setPen(QPen(color, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(bounds);
    if (color != faintWhite()) {
        // For a size of 60 the dot has radius 12 around (30, 30).
        const double radius = size.width() / 5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(size.width() / 2, size.width() / 2), radius, radius);
    }
    return image;
}

void LXGestureLockView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void LXGestureLockView::layoutSubviews() {
    const QSizeF content = contentView_->size();
    for (int i = 0; i < buttons_.size(); ++i) {
        const QRectF frame =
            GestureLockRules::nodeFrame(i, content, buttonSize_, numberOfGestureNodes_, gestureNodesPerRow_);
        buttons_[i]->setGeometry(frame.toRect());
    }
}

// Takes a point in the content view's coordinates. The test uses the node's whole rectangle, so
// the corners outside the ring count as well; between nodes the result is null.
QAbstractButton* LXGestureLockView::buttonContainsThePoint(QPointF point) const {
    for (QAbstractButton* button : buttons_) {
        if (QRectF(button->geometry()).contains(point)) {
            return button;
        }
    }
    return nullptr;
}

// Lists the nodes in the order they were selected, not by number: nodes 4, then 0, then 1 give
// "4,0,1".
QString LXGestureLockView::currentPasscode() const {
    QList<int> nodes;
    for (QAbstractButton* button : selectedButtons_) {
        nodes.append(button->property("tag").toInt());
    }
    return GestureLockRules::passcode(nodes);
}

// The order of appending is both the passcode's order and the order in which paintEvent joins the
// nodes.
void LXGestureLockView::selectButton(QAbstractButton* button) {
    button->setChecked(true);
    selectedButtons_.append(button);
}

void LXGestureLockView::clearSelection() {
    for (QAbstractButton* button : selectedButtons_) {
        button->setChecked(false);
    }
    selectedButtons_.clear();
    tracked_ = QPointF(-1, -1);
    update();
}

// A press between the nodes selects nothing and reports nothing; the drawing can still begin in
// touchesMoved, when the finger reaches a node.
void LXGestureLockView::touchesBegan(QPointF point) {
    const QPointF inContent = point - contentView_->pos();
    QAbstractButton* button = buttonContainsThePoint(inContent);
    if (!button) {
        return;
    }
    selectButton(button);
    tracked_ = inContent;
    if (delegate_) {
        delegate_->gestureLockViewDidBeginWithPasscode(this,
                                                       QString::number(button->property("tag").toInt()));
    }
}

void LXGestureLockView::touchesMoved(QPointF point) {
    const QPointF inContent = point - contentView_->pos();
    // Outside the content view the last position inside it is kept, so the loose end of the line
    // stops there.
    if (!QRectF(contentView_->rect()).contains(inContent)) {
        return;
    }
    QAbstractButton* button = buttonContainsThePoint(inContent);
    // A node already in the pattern is passed over, so a move cannot add it twice.
    if (button && !selectedButtons_.contains(button)) {
        selectButton(button);
        const QString number = QString::number(button->property("tag").toInt());
        QPointer<LXGestureLockView> alive(this);
        // Only a drawing whose press missed the nodes gets here with one node. Press in a gap and
        // slide to node 4: begin "4", then select "4". Press on node 4 and slide to 5: begin "4",
        // then select "5".
        if (delegate_ && selectedButtons_.size() == 1) {
            delegate_->gestureLockViewDidBeginWithPasscode(this, number);
        }
        // The begin call may have destroyed the pad, so alive is tested before delegate_ is read.
        if (alive && delegate_) {
            delegate_->gestureLockViewDidSelectWithPasscode(this, number);
        }
        if (!alive) {
            return;
        }
    }
    tracked_ = inContent;
    update();
}

void LXGestureLockView::touchesEnded() {
    // With no nodes selected or no delegate there is no one to reject the pattern, and the pad
    // simply clears.
    bool accepted = true;
    if (!selectedButtons_.isEmpty() && delegate_) {
        QPointer<LXGestureLockView> alive(this);
        accepted = delegate_->gestureLockViewDidEndWithPasscode(this, currentPasscode());
        // The delegate may have replaced the screen that holds this pad.
        if (!alive) {
            return;
        }
    }
    if (accepted) {
        clearSelection();
        return;
    }
    // The selection is kept here, so the rejected nodes turn to the error image and the line
    // through them to the error colour.
    setSelectedGestureNodeImage(imageWithColor(errorColor(), buttonSize_));
    setLineColor(errorColor());
    // Never cancelled: a drawing begun meanwhile is cleared by this reset too.
    QPointer<LXGestureLockView> self(this);
    dispatch::runOnMainAfter(kErrorLookMs, [self] {
        if (self) {
            self->needDraw();
        }
    });
}

// Ends a drawing without a verdict: the delegate is told first, while the selection still yields
// the passcode, and the pad clears without the error look.
void LXGestureLockView::touchesCancelled() {
    if (!selectedButtons_.isEmpty() && delegate_) {
        QPointer<LXGestureLockView> alive(this);
        delegate_->gestureLockViewDidCanceledWithPasscode(this, currentPasscode());
        if (!alive) {
            return;
        }
    }
    clearSelection();
}

// Does what clearSelection does and undoes the colours set in touchesEnded; the repaint comes from
// setLineColor.
void LXGestureLockView::needDraw() {
    for (QAbstractButton* button : selectedButtons_) {
        button->setChecked(false);
    }
    selectedButtons_.clear();
    tracked_ = QPointF(-1, -1);
    setSelectedGestureNodeImage(imageWithColor(normalLineColor(), buttonSize_));
    setLineColor(normalLineColor());
}

void LXGestureLockView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (selectedButtons_.isEmpty()) {
        return;
    }
    const QPointF offset = contentView_->pos();
    QPainterPath path;
    path.moveTo(QRectF(selectedButtons_.first()->geometry()).center() + offset);
    for (qsizetype i = 1; i < selectedButtons_.size(); ++i) {
        path.lineTo(QRectF(selectedButtons_[i]->geometry()).center() + offset);
    }
    // The loose end to the finger is left out when no position is tracked, as in the preview pad,
    // and during the error look, when the line ends at the last node.
    if (tracked_.x() != -1 && tracked_.y() != -1 && lineColor_ != errorColor()) {
        path.lineTo(tracked_ + offset);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(lineColor_, lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void LXGestureLockView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        touchesBegan(event->position());
    }
}

void LXGestureLockView::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own, so the held buttons are asked instead.
    if (event->buttons() & Qt::LeftButton) {
        touchesMoved(event->position());
    }
}

void LXGestureLockView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        touchesEnded();
    }
}

bool LXGestureLockView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // An event without points is taken but changes nothing, as there is no position to read.
        if (touch->points().isEmpty()) {
            return true;
        }
        // Just the first point is followed; further fingers do not add nodes.
        const QPointF point = touch->points().first().position();
        if (event->type() == QEvent::TouchBegin) {
            touchesBegan(point);
        } else if (event->type() == QEvent::TouchUpdate) {
            touchesMoved(point);
        } else {
            touchesEnded();
        }
        // Accepting the begin event is what makes Qt send the later updates and the end of the
        // touch to this widget.
        return true;
    }
    case QEvent::TouchCancel:
        touchesCancelled();
        return true;
    default:
        return QWidget::event(event);
    }
}
