#pragma once

#include <QtGlobal>

// The input bar's modes and where each puts the bar, without a window: the
// bar asks it and only shows the answers. Heights are points; the growth is
// how much taller than its base the text field is.
class InputBarState {
public:
    // The input showing under the toolbar.
    enum Mode : qint64 { None = 0, Keyboard = 1, Faces = 2, More = 3, QuickReplies = 4 };

    static constexpr float kToolbarHeight = 44;
    static constexpr float kPanelHeight = 216;
    static constexpr float kTextBaseHeight = 29;
    static constexpr float kTextMaxHeight = 60;
    // Where a panel waits, hidden, below the toolbar and panel area.
    static constexpr float kPanelRestY = 260;
    // The quick-reply panel puts the bar's top here.
    static constexpr float kQuickRepliesTop = 192;
    // The keyboard height assumed whenever the keyboard is down.
    static constexpr float kDefaultKeyboardHeight = 216;

    // What a mode switch asks of the bar.
    struct Switch {
        // The mode was already showing: bring the keyboard back, nothing else.
        bool focusText = false;
        // The panel to slide away (None, Keyboard: none).
        Mode outgoing = None;
        // The bar's new top edge.
        float top = 0;
    };

    Mode mode() const { return mode_; }
    float keyboardHeight() const { return keyboardHeight_; }
    float growth() const { return growth_; }
    void setGrowth(float growth) { growth_ = growth; }

    // Switches to the mode (keyboardHeight: the keyboard's, for mode 1; 0 otherwise).
    // Asking for the mode that shows changes nothing and asks for the keyboard.
    Switch changeStatus(Mode mode, float keyboardHeight, float ownerHeight);
    // The keyboard reported its frame: up with its height, or down. Answers
    // whether the bar switches to the keyboard (then call changeStatus).
    bool keyboardChanged(bool up, float height);
    // Everything put away: mode 0; answers the bar's top edge.
    float restState(float ownerHeight);

    // The top edge of a mode as the mode switch places it.
    static float topEdge(Mode mode, float ownerHeight, float keyboardHeight, float growth);
    // The top edge after the text reset of a send (the text back at its base height).
    float resetTopEdge(float ownerHeight) const;
    // The top edge that text growth sets.
    float growthTopEdge(float ownerHeight) const;
    // Where a showing panel sits inside the bar: right under the toolbar.
    static float panelY(float growth) { return kToolbarHeight + growth; }
    // The quick-reply panel's height: from under the toolbar to the owner's bottom.
    static float quickRepliesHeight(float ownerHeight, float growth);

private:
    Mode mode_ = None;
    float keyboardHeight_ = kDefaultKeyboardHeight;
    float growth_ = 0;
};
