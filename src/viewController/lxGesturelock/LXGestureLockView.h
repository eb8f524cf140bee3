#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

class QAbstractButton;
class LXGestureLockView;

// What a lock view tells while a pattern is drawn. Passcodes are node numbers
// joined by ","; the begin and select events carry one node number.
class LXGestureLockViewDelegate {
public:
    virtual ~LXGestureLockViewDelegate() = default;

    // The first node of a drawing was reached.
    virtual void gestureLockViewDidBeginWithPasscode(LXGestureLockView* view, const QString& passcode) {}
    // The finger lifted with nodes selected; true accepts the pattern (the pad
    // clears), false shows it in the error colour for half a second.
    virtual bool gestureLockViewDidEndWithPasscode(LXGestureLockView* view, const QString& passcode) {
        return true;
    }
    // The touches were cancelled with nodes selected.
    virtual void gestureLockViewDidCanceledWithPasscode(LXGestureLockView* view, const QString& passcode) {}
    // A node joined the drawing while the finger moved.
    virtual void gestureLockViewDidSelectWithPasscode(LXGestureLockView* view, const QString& passcode) = 0;
};

// The 3 by 3 pattern pad. The finger (or mouse) selects the nodes it touches,
// a line joins them and follows the finger; the finished pattern goes to the
// delegate. Nodes lie in a clear content view whose size follows the screen
// class; the line is drawn on the pad itself, under them.
class LXGestureLockView : public QWidget {
    Q_OBJECT
public:
    // `frame` is the pad's frame in its parent: the content view is centred on
    // its horizontal centre once, here, and keeps its top at 0.
    explicit LXGestureLockView(const QRect& frame, QWidget* parent = nullptr);

    static const QColor& normalLineColor();
    static const QColor& errorColor();

    QList<QAbstractButton*> buttons() const { return buttons_; }
    QList<QAbstractButton*> selectedButtons() const { return selectedButtons_; }

    int numberOfGestureNodes() const { return numberOfGestureNodes_; }
    // Rebuilds the nodes when the count changes.
    void setNumberOfGestureNodes(int count);
    int gestureNodesPerRow() const { return gestureNodesPerRow_; }
    void setGestureNodesPerRow(int perRow);

    QImage normalGestureNodeImage() const { return normalGestureNodeImage_; }
    void setNormalGestureNodeImage(const QImage& image);
    QImage selectedGestureNodeImage() const { return selectedGestureNodeImage_; }
    void setSelectedGestureNodeImage(const QImage& image);

    QColor lineColor() const { return lineColor_; }
    void setLineColor(const QColor& color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);

    QWidget* contentView() const { return contentView_; }
    LXGestureLockViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LXGestureLockViewDelegate* delegate) { delegate_ = delegate; }
    QSizeF buttonSize() const { return buttonSize_; }
    // (-1, -1) while no finger position is tracked.
    QPointF trackedLocationInContentView() const { return tracked_; }

    // A ring of the colour; any colour but the faint normal white gets a dot too.
    QImage imageWithColor(const QColor& color, QSizeF size) const;

    // The error reset: clears the selection and restores the normal colours.
    void needDraw();

    // The touch handlers, in the pad's own coordinates (mouse and touch events come here).
    void touchesBegan(QPointF point);
    void touchesMoved(QPointF point);
    void touchesEnded();
    void touchesCancelled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    QString currentPasscode() const;
    void selectButton(QAbstractButton* button);
    void clearSelection();

private:
    void layoutSubviews();
    QAbstractButton* buttonContainsThePoint(QPointF point) const;

    QList<QAbstractButton*> buttons_;
    QList<QAbstractButton*> selectedButtons_;
    int numberOfGestureNodes_ = 0;
    int gestureNodesPerRow_ = 3;
    QImage normalGestureNodeImage_;
    QImage selectedGestureNodeImage_;
    QColor lineColor_;
    double lineWidth_ = 10;
    QWidget* contentView_;
    LXGestureLockViewDelegate* delegate_ = nullptr;
    QSizeF buttonSize_{60, 60};
    QPointF tracked_{-1, -1};
};
