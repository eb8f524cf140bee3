#pragma once

#include <QWidget>

#include <functional>

// A layer over the whole window: a dimmed (or clear) background and a panel
// of the overlay's own. A tap on the background runs the outside-tap action
// when one is set. close() removes the overlay and deletes it.
class OverlayView : public QWidget {
    Q_OBJECT
public:
    explicit OverlayView(QWidget* parent = nullptr);

    // Puts the overlay on top of the window that shows `view` (the main window without one).
    void showIn(QWidget* view = nullptr);
    void close();
    bool isClosed() const { return closed_; }

    void setDimAlpha(int alpha) { dimAlpha_ = alpha; }
    void setOutsideTapAction(std::function<void()> action) { outsideTap_ = std::move(action); }
    QWidget* panel() const { return panel_; }

protected:
    // Places the panel once the overlay has its size.
    virtual void layoutPanel() = 0;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    QWidget* panel_;

private:
    int dimAlpha_ = 100;
    bool closed_ = false;
    std::function<void()> outsideTap_;
};
