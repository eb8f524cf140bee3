/*
 * Drops overlapping navigation with one flag, raised once a transition is seen to run and lowered
 * by the report that a screen was shown.
 */
#include "UI_Extensions/BaseNavViewController.h"

BaseNavViewController::BaseNavViewController(ViewController* root, QWidget* parent)
    : NavigationController(root, parent) {}

void BaseNavViewController::pushViewController(ViewController* controller, bool animated) {
    if (currentAnimating_) {
        return;
    }
    // Remembered to detect a push that changed nothing: raising the flag then would wait for a
    // report that may not come, and block later pushes and pops.
    ViewController* before = topViewController();
    NavigationController::pushViewController(controller, animated);
    // Only a push that really started waits for its end report.
    if (animated && topViewController() != before && isTransitioning()) {
        currentAnimating_ = true;
    }
}

ViewController* BaseNavViewController::popViewControllerAnimated(bool animated) {
    if (currentAnimating_) {
        return nullptr;
    }
    ViewController* popped = NavigationController::popViewControllerAnimated(animated);
    if (animated && popped && isTransitioning()) {
        currentAnimating_ = true;
    }
    return popped;
}

void BaseNavViewController::didShowViewController(ViewController* controller, bool animated) {
    NavigationController::didShowViewController(controller, animated);
    currentAnimating_ = false;
}
