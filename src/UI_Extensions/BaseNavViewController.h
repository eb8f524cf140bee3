#pragma once

#include "platform/ui/NavigationController.h"

// The navigation controller of every tab: an animated push or pop sets
// currentAnimating until the transition has ended, and while it is set any
// further push or pop is dropped (a double tap pushes one screen only).
class BaseNavViewController : public NavigationController {
    Q_OBJECT
public:
    explicit BaseNavViewController(ViewController* root = nullptr, QWidget* parent = nullptr);

    bool currentAnimating() const { return currentAnimating_; }

    void pushViewController(ViewController* controller, bool animated) override;
    ViewController* popViewControllerAnimated(bool animated) override;

protected:
    void didShowViewController(ViewController* controller, bool animated) override;

private:
    bool currentAnimating_ = false;
};
