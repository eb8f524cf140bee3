#pragma once

#include "platform/dispatch/Timer.h"

#include <QWidget>

class ActivityIndicatorView;
class QLabel;

// The busy-indicator view: a dark rounded box in the middle of the view it is
// added to, with a spinner (indeterminate mode) or text alone (text mode), a
// main label and a wrapping details label. It fills that view and stays its
// topmost child, over children added after it too. In spinner mode it blocks
// taps on the view, and on nothing outside it; in text mode taps pass through.
// Hidden, it leaves its parent and is deleted. Delays run on the clock.
class ProgressHUD : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Indeterminate = 0, Text = 5 };

    // Creates a HUD filling `view`, as its topmost child, and shows it.
    static ProgressHUD* showHUDAddedTo(QWidget* view, bool animated);

    explicit ProgressHUD(QWidget* view);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    QString labelText() const;
    void setLabelText(const QString& text);
    QString detailsLabelText() const;
    void setDetailsLabelText(const QString& text);

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, qint64 afterDelayMs);
    bool isHidden() const { return hidden_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect boxRect() const;
    void layoutLabels();

    Mode mode_ = Mode::Indeterminate;
    QLabel* label_;
    QLabel* detailsLabel_;
    ActivityIndicatorView* spinner_;
    bool hidden_ = false;
    Timer hideTimer_;
};
