// The input bar's modes and the top edge each gives the bar, without a window.
#include "view/InputBarState.h"

#include <gtest/gtest.h>

namespace {

constexpr float kOwner = 603; // the chat screen's view under a navigation bar

using Mode = InputBarState::Mode;

struct TopCase {
    Mode mode;
    float keyboard;
    float growth;
    float top;
};

TEST(InputBarStateTest, EachModePlacesTheBarByItsOwnRule) {
    const TopCase cases[] = {
        {InputBarState::None, 0, 0, kOwner - 44},
        {InputBarState::None, 0, 31, kOwner - 44},
        {InputBarState::Keyboard, 216, 0, kOwner - 260},
        {InputBarState::Keyboard, 216, 31, kOwner - 291},
        {InputBarState::Keyboard, 300, 0, kOwner - 344},
        {InputBarState::Faces, 0, 0, kOwner - 260},
        {InputBarState::Faces, 0, 31, kOwner - 291},
        // The whole panel under the toolbar, as the faces: both rows of items inside the window.
        {InputBarState::More, 0, 0, kOwner - 260},
        {InputBarState::More, 0, 31, kOwner - 291},
        {InputBarState::QuickReplies, 0, 0, 192},
        {InputBarState::QuickReplies, 0, 31, 192},
    };
    for (const TopCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " keyboard " << c.keyboard << " growth " << c.growth);
        InputBarState state;
        state.setGrowth(c.growth);
        const InputBarState::Switch change = state.changeStatus(c.mode, c.keyboard, kOwner);
        if (c.mode == InputBarState::None) {
            // Mode 0 is where the bar starts: asking for it again only brings the keyboard.
            EXPECT_TRUE(change.focusText);
            EXPECT_EQ(InputBarState::topEdge(c.mode, kOwner, c.keyboard, c.growth), c.top);
            continue;
        }
        EXPECT_FALSE(change.focusText);
        EXPECT_EQ(change.top, c.top);
        EXPECT_EQ(state.mode(), c.mode);
    }
}

TEST(InputBarStateTest, QuickReplyPanelShrinksByTheGrowth) {
    EXPECT_EQ(InputBarState::quickRepliesHeight(kOwner, 0), kOwner - 192 - 44);
    EXPECT_EQ(InputBarState::quickRepliesHeight(kOwner, 31), kOwner - 192 - 75);
    EXPECT_EQ(InputBarState::panelY(0), 44);
    EXPECT_EQ(InputBarState::panelY(31), 75);
}

TEST(InputBarStateTest, AskingForTheShowingPanelAgainBringsTheKeyboardBack) {
    InputBarState state;
    const auto faces = state.changeStatus(InputBarState::Faces, 0, kOwner);
    EXPECT_EQ(faces.outgoing, InputBarState::None);
    const auto again = state.changeStatus(InputBarState::Faces, 0, kOwner);
    EXPECT_TRUE(again.focusText);
    EXPECT_EQ(state.mode(), InputBarState::Faces);
    // The keyboard then reports its frame and takes over, sliding the faces away.
    ASSERT_TRUE(state.keyboardChanged(true, 216));
    const auto keyboard = state.changeStatus(InputBarState::Keyboard, 216, kOwner);
    EXPECT_EQ(keyboard.outgoing, InputBarState::Faces);
    EXPECT_EQ(keyboard.top, kOwner - 260);
    EXPECT_EQ(state.mode(), InputBarState::Keyboard);
}

TEST(InputBarStateTest, KeyboardHeightChangingWhileUpLeavesTheBarAndIsUsedAtTheNextReset) {
    InputBarState state;
    ASSERT_TRUE(state.keyboardChanged(true, 216));
    state.changeStatus(InputBarState::Keyboard, 216, kOwner);
    // Another input method: the height is kept, the bar does not follow.
    ASSERT_TRUE(state.keyboardChanged(true, 250));
    EXPECT_TRUE(state.changeStatus(InputBarState::Keyboard, 250, kOwner).focusText);
    EXPECT_EQ(state.keyboardHeight(), 250);
    EXPECT_EQ(state.resetTopEdge(kOwner), kOwner - 44 - 250);
    // Going down leaves the mode and brings back the default height.
    EXPECT_FALSE(state.keyboardChanged(false, 0));
    EXPECT_EQ(state.mode(), InputBarState::Keyboard);
    EXPECT_EQ(state.keyboardHeight(), 216);
    // A keyboard of no height switches nothing.
    EXPECT_FALSE(state.keyboardChanged(true, 0));
}

TEST(InputBarStateTest, TextResetAndRestPlaceTheBarByMode) {
    const std::pair<Mode, float> cases[] = {
        {InputBarState::None, kOwner - 44},        {InputBarState::Keyboard, kOwner - 44 - 216},
        {InputBarState::Faces, kOwner - 44 - 216}, {InputBarState::More, kOwner - 44 - 216},
        {InputBarState::QuickReplies, 192},
    };
    for (const auto& [mode, top] : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        InputBarState state;
        state.setGrowth(31);
        if (mode != InputBarState::None) {
            state.changeStatus(mode, mode == InputBarState::Keyboard ? 216 : 0, kOwner);
        }
        EXPECT_EQ(state.resetTopEdge(kOwner), top);
        EXPECT_EQ(state.restState(kOwner), kOwner - 44);
        EXPECT_EQ(state.mode(), InputBarState::None);
        EXPECT_EQ(state.growth(), 0);
    }
}

} // namespace
