#pragma once

#include "platform/dispatch/Timer.h"

#include <QColor>
#include <QWidget>

// The spinning wheel: twelve spokes turning on the clock while animating;
// hidden while stopped.
class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    enum class Style { White, Gray };
    static constexpr int kStepMs = 80;

    explicit ActivityIndicatorView(Style style = Style::Gray, QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int step_ = 0;
    Timer timer_;
};
