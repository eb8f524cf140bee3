#pragma once

#include "platform/dispatch/Timer.h"
#include "platform/ui/ViewController.h"

#include <QList>

class QLabel;
class QPushButton;

// A stack of screens under a bar with the top screen's title, a back button
// (or its left item) and its right item. While the window's banner shows, it
// lies under the bar and the top screen below it. An animated push or pop takes
// kTransitionMs on the clock; while one runs, further pushes and pops are
// ignored. Screens pushed belong to the controller; popped ones are deleted
// once the pop has finished.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 64; // status strip of 20 and the bar of 44

    explicit NavigationController(ViewController* root = nullptr, QWidget* parent = nullptr);

    virtual void pushViewController(ViewController* controller, bool animated);
    virtual ViewController* popViewControllerAnimated(bool animated);
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);
    QList<ViewController*> popToRootViewControllerAnimated(bool animated);
    void setViewControllers(const QList<ViewController*>& controllers, bool animated);

    QList<ViewController*> viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.isEmpty() ? nullptr : stack_.last(); }
    bool isTransitioning() const { return transitioning_; }
    bool wantsBottomBarHidden() const override;
    std::optional<int> bannerLine() const override;
    void bannerRoomChanged() override { layoutContent(); }

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden);
    QWidget* navigationBar() const { return bar_; }
    QPushButton* backButton() const { return backButton_; }
    QLabel* titleLabel() const { return titleLabel_; }

protected:
    // Told before a screen comes on top and after it is fully shown.
    virtual void willShowViewController(ViewController* controller, bool animated) {}
    virtual void didShowViewController(ViewController* controller, bool animated) {}
    ViewController* appearanceChild() const override { return topViewController(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    // Replaces the stack with `next`; the screens no longer on it are deleted.
    void transition(QList<ViewController*> next, bool animated);
    void updateBar();
    void layoutContent();

    QList<ViewController*> stack_;
    QWidget* bar_;
    QPushButton* backButton_;
    QLabel* titleLabel_;
    QPointer<QWidget> shownLeft_;
    QPointer<QWidget> shownRight_;
    QPointer<QWidget> shownTitle_;
    bool barHidden_ = false;
    bool transitioning_ = false;
    Timer transitionTimer_;
};
