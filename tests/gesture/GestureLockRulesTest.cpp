/*
 * Checks the plain arithmetic and decisions behind the gesture pad: how drawn nodes become a text,
 * how a text becomes nodes again, where the nodes lie, and what a set-up drawing or a stored try
 * count leads to. The rules are free functions called with literal values, so no window, clock or
 * settings file is needed. The tables stream a case's input into the failure message, so that a
 * failing row can be told from its neighbours.
 */
#include "viewController/lxGesturelock/GestureLockRules.h"

#include <gtest/gtest.h>

namespace {

using namespace GestureLockRules;

TEST(GestureLockRules, PasscodeJoinsNodeNumbersInDrawingOrder) {
    EXPECT_EQ(passcode({0, 1, 2, 5}), "0,1,2,5");
    EXPECT_EQ(passcode({8, 4, 0}), "8,4,0");
    EXPECT_EQ(passcode({}), "");
    // Four nodes make the seven characters a set-up pattern needs.
    EXPECT_EQ(passcode({6, 3, 0, 1}).size(), kMinimumPasscodeLength);
}

TEST(GestureLockRules, PreviewTakesEachPieceIntegerValueAndSkipsOutOfRangeOnes) {
    const struct {
        const char* text;
        QList<int> nodes;
    } cases[] = {
        {"2,4,6", {2, 4, 6}}, {"", {0}}, // an empty text reads as node 0
        {"a,3", {0, 3}},                 // so does a piece that is no number
        {"9,-1,8", {8}},                 // outside the pad: skipped
        {"0,0", {0, 0}},
    };
    for (const auto& c : cases) {
        // With nine nodes the valid values are 0 to 8, so in "9,-1,8" only the 8 is left.
        EXPECT_EQ(previewNodes(c.text, 9), c.nodes) << c.text;
    }
}

TEST(GestureLockRules, ContentSizeFollowsTheScreenClass) {
    EXPECT_EQ(contentSize(2), QSizeF(240, 200));
    EXPECT_EQ(contentSize(3), QSizeF(250, 250));
    // Values without a size of their own still get a usable pad, 270 by 270.
    for (unsigned other : {0u, 1u, 4u, 5u, 10u}) {
        EXPECT_EQ(contentSize(other), QSizeF(270, 270)) << other;
    }
}

TEST(GestureLockRules, OuterNodesTouchTheContentEdges) {
    const QSizeF button(60, 60);
    const struct {
        QSizeF content;
        int index;
        QPointF origin;
    } cases[] = {
        {{270, 270}, 4, {105, 105}}, {{270, 270}, 8, {210, 210}}, {{250, 250}, 5, {190, 95}},
        {{240, 200}, 8, {180, 140}}, {{240, 200}, 3, {0, 70}},    {{270, 270}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        // Worked case: node 5 of nine, three to a row, is column 2, row 1. A 250 wide content
        // leaves 250 - 180 = 70 for two gaps of 35, so x is 2 * (60 + 35) = 190 and y is 95.
        EXPECT_EQ(nodeFrame(c.index, c.content, button, 9, 3), QRectF(c.origin, button)) << c.index;
    }
    // One row has no vertical gap to share (and no division by zero).
    EXPECT_EQ(nodeFrame(2, {270, 60}, button, 3, 3), QRectF(210, 0, 60, 60));
    // One column is the same case turned: 270 - 180 = 90 makes two gaps of 45, so node 1 starts at
    // 60 + 45 = 105.
    EXPECT_EQ(nodeFrame(1, {60, 270}, button, 3, 1), QRectF(0, 105, 60, 60));
}

TEST(GestureLockRules, SetupNeedsFourNodesAndTheSameDrawingTwice) {
    const struct {
        const char* first;
        const char* drawn;
        SetupOutcome outcome;
    } cases[] = {
        {"", "0,1,2", SetupOutcome::TooShort},           {"", "0,1,2,5", SetupOutcome::FirstAccepted},
        {"0,1,2,5", "0,1,2,5", SetupOutcome::Confirmed}, {"0,1,2,5", "0,1,2,4", SetupOutcome::Mismatch},
        {"0,1,2,5", "0,1", SetupOutcome::Mismatch}, // a short confirmation is just different
        {"0,1,2,5", "5,2,1,0", SetupOutcome::Mismatch},
    };
    for (const auto& c : cases) {
        // The length counts only while there is no first drawing; after that, equality alone
        // decides.
        EXPECT_EQ(setupOutcome(c.first, c.drawn), c.outcome) << c.first << " / " << c.drawn;
    }
}

TEST(GestureLockRules, InitialTriesComeFromTheAccountAndDefaultToFive) {
    const struct {
        QVariantMap account;
        int tries;
    } cases[] = {
        {{}, 5},
        {{{"KUserGesError", 0}}, 0},
        {{{"KUserGesError", 3}}, 3},
        {{{"KUserGesError", "2"}}, 2}, // as the settings file reads it back
        {{{"KUserGesError", "junk"}}, 5},
        {{{"KUserGesError", -2}}, 0},
    };
    for (const auto& c : cases) {
        // A missing or unreadable count gives 5, but a stored 0 must stay 0, or a used-up account
        // would get its tries back.
        EXPECT_EQ(initialTries(c.account), c.tries)
            << c.account.value("KUserGesError").toString().toStdString();
    }
}

} // namespace
