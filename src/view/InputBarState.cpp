#include "view/InputBarState.h"

InputBarState::Switch InputBarState::changeStatus(Mode mode, float keyboardHeight, float ownerHeight) {
    Switch result;
    if (mode == mode_) {
        // The panel asked for again gives way to the keyboard; the keyboard
        // asked for again (its height changed while up) leaves the bar where it is.
        result.focusText = true;
        return result;
    }
    result.outgoing = mode_ == Keyboard ? None : mode_;
    mode_ = mode;
    result.top = topEdge(mode, ownerHeight, keyboardHeight, growth_);
    return result;
}

bool InputBarState::keyboardChanged(bool up, float height) {
    if (!up) {
        keyboardHeight_ = kDefaultKeyboardHeight;
        return false;
    }
    keyboardHeight_ = height;
    return height > 0;
}

float InputBarState::restState(float ownerHeight) {
    mode_ = None;
    growth_ = 0;
    return ownerHeight - kToolbarHeight;
}

float InputBarState::topEdge(Mode mode, float ownerHeight, float keyboardHeight, float growth) {
    switch (mode) {
    case Keyboard:
        return ownerHeight - (keyboardHeight + kToolbarHeight + growth);
    case Faces:
    case More:
        // The whole panel shows under the toolbar: the more panel's second row (transfer, orders,
        // goods) must not lie below the window's edge.
        return ownerHeight - kToolbarHeight - kPanelHeight - growth;
    case QuickReplies:
        return kQuickRepliesTop;
    case None:
        break;
    }
    return ownerHeight - kToolbarHeight;
}

float InputBarState::resetTopEdge(float ownerHeight) const {
    switch (mode_) {
    case Keyboard:
        return ownerHeight - kToolbarHeight - keyboardHeight_;
    case Faces:
    case More:
        return ownerHeight - kToolbarHeight - kPanelHeight;
    case QuickReplies:
        return kQuickRepliesTop;
    case None:
        break;
    }
    return ownerHeight - kToolbarHeight;
}

float InputBarState::growthTopEdge(float ownerHeight) const {
    return ownerHeight - kToolbarHeight - keyboardHeight_ - growth_;
}

float InputBarState::quickRepliesHeight(float ownerHeight, float growth) {
    return ownerHeight - kQuickRepliesTop - (kToolbarHeight + growth);
}
