/*
 * Drives the real pad widget with simulated mouse and touch input and checks the events it sends,
 * its selected nodes, its line colour and its images. The fixture shows a pad in a window with a
 * Recorder as its delegate; the Recorder's answer to the end event decides whether the pad clears
 * at once or keeps a red selection for 500 ms. That time runs on a ManualClock, so a test moves it
 * by hand instead of waiting.
 */
#include "viewController/lxGesturelock/LXGestureLockPreviewView.h"
#include "viewController/lxGesturelock/LXGestureLockView.h"

#include "GestureTestSupport.h"
#include "Person.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QTouchEvent>

#include <gtest/gtest.h>

namespace {

using testsupport::Person;

using gesturetest::draw;
using gesturetest::nodeCenter;

// Records every event the pad sends, and answers the lift with `verdict`.
class Recorder : public LXGestureLockViewDelegate {
public:
    void gestureLockViewDidBeginWithPasscode(LXGestureLockView*, const QString& passcode) override {
        events.append("begin " + passcode);
    }
    // The answer steers the pad: true clears the drawing at once, false leaves it selected in the
    // error colour until the clock has moved 500 ms.
    bool gestureLockViewDidEndWithPasscode(LXGestureLockView*, const QString& passcode) override {
        events.append("end " + passcode);
        return verdict;
    }
    void gestureLockViewDidCanceledWithPasscode(LXGestureLockView*, const QString& passcode) override {
        events.append("cancel " + passcode);
    }
    void gestureLockViewDidSelectWithPasscode(LXGestureLockView*, const QString& passcode) override {
        events.append("select " + passcode);
    }
    // One list for all kinds of event, so that comparing it checks their order as well as their
    // content.
    QStringList events;
    bool verdict = true;
};

// Keeps the order of selectedButtons(), which is the order of drawing, so a result compares
// directly with a list such as 0, 4, 8, 2.
QList<int> selectedTags(const LXGestureLockView& view) {
    QList<int> tags;
    for (QAbstractButton* button : view.selectedButtons()) {
        tags.append(button->property("tag").toInt());
    }
    return tags;
}

// Holds the pad, its window and its delegate for one test. The clock is declared first and so
// destroyed last, after the window and whatever in it may still use time.
class LockViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        window.show();
        view = new LXGestureLockView(QRect(0, 100, Window::kWidth, 270), &window);
        view->setDelegate(&recorder);
        view->show();
    }
    // The members are destroyed after TearDown, so the global pointer is dropped here while the
    // clock it names still exists.
    void TearDown() override { Clock::setInstance(nullptr); }

    ManualClock clock;
    Window window;
    Recorder recorder;
    LXGestureLockView* view = nullptr;
};

TEST_F(LockViewTest, NodesAreLaidOutOnTheCentredPhonePad) {
    // An assertion rather than an expectation, because at(4) below needs the buttons to exist.
    ASSERT_EQ(view->buttons().size(), 9);
    EXPECT_EQ(view->contentView()->geometry(), QRect(52, 0, 270, 270)); // (375 - 270) / 2 rounded down
    EXPECT_EQ(view->buttons().at(4)->geometry(), QRect(105, 105, 60, 60));
    EXPECT_EQ(view->lineColor(), QColor("#6EFFDF"));
    // The point (-1, -1) means that no finger is being tracked; the pad returns to it when a
    // drawing is cleared.
    EXPECT_EQ(view->trackedLocationInContentView(), QPointF(-1, -1));
}

TEST_F(LockViewTest, ADrawingSendsBeginSelectAndEndThenClears) {
    Person::pressOn(view, nodeCenter(view, 0).toPoint());
    Person::moveOver(view, nodeCenter(view, 1).toPoint());
    Person::moveOver(view, nodeCenter(view, 2).toPoint());
    Person::moveOver(view, nodeCenter(view, 5).toPoint());
    EXPECT_EQ(selectedTags(*view), (QList<int>{0, 1, 2, 5}));
    EXPECT_TRUE(view->buttons().at(5)->isChecked());
    Person::releaseOver(view, nodeCenter(view, 5).toPoint());
    // A node pressed directly sends only begin; select starts with the second node.
    EXPECT_EQ(recorder.events, (QStringList{"begin 0", "select 1", "select 2", "select 5", "end 0,1,2,5"}));
    EXPECT_TRUE(view->selectedButtons().isEmpty());
    EXPECT_FALSE(view->buttons().at(5)->isChecked());
    EXPECT_EQ(view->trackedLocationInContentView(), QPointF(-1, -1));
}

TEST_F(LockViewTest, OnlyNodesTheFingerTouchesJoinAndNoneTwice) {
    // A fast stroke from 0 straight to 2 jumps over node 1; returning to 0 adds nothing.
    Person::pressOn(view, nodeCenter(view, 0).toPoint());
    Person::moveOver(view, nodeCenter(view, 2).toPoint());
    Person::moveOver(view, nodeCenter(view, 0).toPoint());
    Person::releaseOver(view, nodeCenter(view, 0).toPoint());
    EXPECT_EQ(recorder.events, (QStringList{"begin 0", "select 2", "end 0,2"}));
}

TEST_F(LockViewTest, ADrawingBegunBetweenNodesBeginsAtTheFirstNodeReached) {
    // Within the content, node 0 ends at x 60 and node 1 starts at 105, so the midpoint at 82.5
    // touches neither.
    const QPointF gap = (nodeCenter(view, 0) + nodeCenter(view, 1)) / 2;
    Person::pressOn(view, gap.toPoint());
    EXPECT_TRUE(recorder.events.isEmpty());
    Person::moveOver(view, nodeCenter(view, 3).toPoint());
    Person::releaseOver(view, nodeCenter(view, 3).toPoint());
    // Node 3 is reached by a move and so sends both begin and select, unlike a node pressed
    // directly.
    EXPECT_EQ(recorder.events, (QStringList{"begin 3", "select 3", "end 3"}));
}

TEST_F(LockViewTest, ALiftWithoutNodesSendsNothing) {
    // The midpoint on the diagonal lies at 82.5 both ways in the content, between the columns and
    // between the rows.
    const QPointF gap = (nodeCenter(view, 0) + nodeCenter(view, 4)) / 2;
    Person::pressOn(view, gap.toPoint());
    Person::releaseOver(view, gap.toPoint());
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(view->selectedButtons().isEmpty());
}

TEST_F(LockViewTest, MovesOutsideTheContentNeitherSelectNorMoveTheLineEnd) {
    Person::pressOn(view, nodeCenter(view, 0).toPoint());
    Person::moveOver(view, nodeCenter(view, 1).toPoint());
    const QPointF tracked = view->trackedLocationInContentView();
    Person::moveOver(view, QPoint(10, 30)); // left of the centred content view
    // The line keeps ending at the last point inside the content, which starts at x 52, and does
    // not jump to the finger.
    EXPECT_EQ(view->trackedLocationInContentView(), tracked);
    EXPECT_EQ(selectedTags(*view), (QList<int>{0, 1}));
}

TEST_F(LockViewTest, ARejectedPatternShowsRedForHalfASecondAndThenClears) {
    recorder.verdict = false;
    draw(view, {0, 4, 8});
    EXPECT_EQ(selectedTags(*view), (QList<int>{0, 4, 8}));
    EXPECT_EQ(view->lineColor(), QColor("#FF655E"));
    const QImage red = view->selectedGestureNodeImage();
    // The middle pixel belongs to the node's dot, so this shows that the node images turn red
    // together with the line.
    EXPECT_EQ(red.pixelColor(red.width() / 2, red.height() / 2), QColor("#FF655E"));

    // A drawing begun during the error look continues the red selection.
    clock.advance(300);
    Person::pressOn(view, nodeCenter(view, 2).toPoint());
    EXPECT_EQ(selectedTags(*view), (QList<int>{0, 4, 8, 2}));

    // 300 + 200 reaches the 500 ms counted from the rejected lift. The new press did not restart
    // that time, and node 2 is cleared along with the old selection.
    clock.advance(200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->selectedButtons().isEmpty());
    EXPECT_EQ(view->lineColor(), QColor("#6EFFDF"));
    const QImage normal = view->selectedGestureNodeImage();
    EXPECT_EQ(normal.pixelColor(normal.width() / 2, normal.height() / 2), QColor("#6EFFDF"));
}

TEST_F(LockViewTest, AFingerOnATouchScreenDrawsAndACancelClears) {
    QPointingDevice* screen = QTest::createTouchDevice();
    // Each touchEvent temporary sends its event when it is destroyed at the end of the statement,
    // so these are three separate events.
    QTest::touchEvent(view, screen).press(0, nodeCenter(view, 6).toPoint());
    QTest::touchEvent(view, screen).move(0, nodeCenter(view, 7).toPoint());
    QTest::touchEvent(view, screen).release(0, nodeCenter(view, 7).toPoint());
    EXPECT_EQ(recorder.events, (QStringList{"begin 6", "select 7", "end 6,7"}));

    recorder.events.clear();
    QTest::touchEvent(view, screen).press(0, nodeCenter(view, 8).toPoint());
    QTest::touchEvent(view, screen).move(0, nodeCenter(view, 5).toPoint());
    // The cancel event carries no touch points, so the passcode reported with it has to come from
    // the nodes the pad has gathered.
    QTouchEvent cancel(QEvent::TouchCancel, screen);
    QCoreApplication::sendEvent(view, &cancel);
    EXPECT_EQ(recorder.events, (QStringList{"begin 8", "select 5", "cancel 8,5"}));
    EXPECT_TRUE(view->selectedButtons().isEmpty());
}

TEST_F(LockViewTest, NodeImagesAreAFaintRingAndARingWithADot) {
    const QImage faint = view->normalGestureNodeImage();
    // Compared without the pixel ratio: the image may hold more than 60 pixels a side, which is
    // why the probes below are worked out from its width and height.
    EXPECT_EQ(faint.deviceIndependentSize(), QSizeF(60, 60));
    EXPECT_EQ(faint.pixelColor(faint.width() / 2, faint.height() / 2).alpha(), 0); // no dot
    EXPECT_GT(faint.pixelColor(faint.width() / 2, 2).alpha(), 0);                  // the ring
    const QImage selected = view->selectedGestureNodeImage();
    EXPECT_EQ(selected.pixelColor(selected.width() / 2, selected.height() / 2), QColor("#6EFFDF"));
}

TEST_F(LockViewTest, ThePreviewShowsAPasscodeAndTakesNoTouches) {
    LXGestureLockPreviewView preview(QRect(0, 0, Window::kWidth, 270), &window);
    preview.setPasscode("2,4,6");
    EXPECT_EQ(selectedTags(preview), (QList<int>{2, 4, 6}));
    preview.setPasscode("9,x");
    // The 9 is out of range and dropped, while x reads as 0. The new passcode also replaces the
    // earlier selection instead of adding to it.
    EXPECT_EQ(selectedTags(preview), (QList<int>{0}));
    EXPECT_TRUE(preview.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
