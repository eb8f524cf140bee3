/*
 * Tests the teaching overlays that a tap removes, the intro pages that swipe, and how their
 * pictures are loaded. The fixture lays a controller over a host screen; the closing tap sets a
 * key in UserDefaults and the controller is deleted afterwards, an overlay only when its fade has
 * run on the ManualClock. Deletion is deferred, so a test advances the clock where a fade is
 * involved and then flushes before it expects a QPointer to be null.
 */
#include "viewController/intro/IntroImages.h"
#include "viewController/intro/TeachController.h"
#include "viewController/intro/VuduvVC.h"
#include "viewController/intro/vuduvCell.h"

#include "GestureTestSupport.h"
#include "Person.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace {

using testsupport::Person;

// Gives each test a window with an empty host screen to embed controllers in, and a clock that
// moves only by hand.
class IntroTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UserDefaults::setStandardPath(gesturetest::defaultsPath());
        TeachController::registerScreen();
        VuduvVC::registerScreen();
    }
    void SetUp() override {
        Clock::setInstance(&clock);
        // The settings file outlives a test, so a key set by an earlier one would make the checks
        // for "seen" pass without a tap.
        for (const char* key : {"teachLogin", "teachWorkCenter1", "teachWorkCenter2", "kVuduv_1"}) {
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        }
        window.show();
        host = new ViewController();
        window.setRootViewController(host);
    }
    void TearDown() override { Clock::setInstance(nullptr); }

    // Embeds the controller over the host screen, as the calling screens do.
    void embed(ViewController* controller) {
        // Setting a parent hides a widget in Qt, so show() has to come after it. raise() then puts
        // the controller above those embedded before it.
        controller->setParent(host);
        controller->setGeometry(host->rect());
        controller->show();
        controller->raise();
    }

    // deleteLater() only posts an event; sending it here carries out the deletion without a
    // running event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ManualClock clock;
    Window window;
    ViewController* host = nullptr;
};

TEST_F(IntroTest, ATapAnywhereMarksTheOverlaySeenAtOnceAndFadesItAway) {
    TeachController* teach = TeachController::showTeachVC("teachLogin", "teachLogin");
    ASSERT_NE(teach, nullptr);
    EXPECT_FALSE(teach->imageView()->image().isNull());
    // The button covers the whole window, which is what lets a tap anywhere count.
    EXPECT_EQ(teach->tapButton()->geometry(), QRect(0, 0, Window::kWidth, Window::kHeight));
    embed(teach);
    QPointer<TeachController> alive(teach);

    Person::clickOn(teach->tapButton(), QPoint(30, 500));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("teachLogin")); // before the fade ends
    EXPECT_TRUE(teach->isFading());
    // Stops 100 ms before the end to show that the overlay lives through its fade; the last 100 ms
    // then complete it.
    clock.advance(TeachController::kFadeMs - 100);
    flushDeletes();
    ASSERT_FALSE(alive.isNull());
    clock.advance(100);
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(IntroTest, WorkCentreOverlaysGoOneTapAtATimeTopFirst) {
    TeachController* lower = TeachController::showTeachVC("teachWorkCenter1", "teachWorkCenter1");
    TeachController* upper = TeachController::showTeachVC("teachWorkCenter2", "teachWorkCenter2");
    embed(lower);
    embed(upper);
    QPointer<TeachController> lowerAlive(lower);
    // Asks the window which widget lies on top at this point, so the test depends on the real
    // stacking and not on the order it assumes.
    QWidget* hit = window.childAt(QPoint(100, 100));
    ASSERT_EQ(hit, upper->tapButton()); // the one embedded last lies on top
    Person::clickOn(hit, QPoint(100, 100));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("teachWorkCenter2"));
    // One tap marks one overlay: the lower one is neither marked as seen nor deleted.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("teachWorkCenter1"));
    clock.advance(TeachController::kFadeMs);
    flushDeletes();
    EXPECT_FALSE(lowerAlive.isNull());
}

// The agent taps the overlay away and at once taps what it pointed at: while it fades, the tap reaches what
// lies beneath it, a button of the screen or the overlay laid under it.
TEST_F(IntroTest, ATapWhileAnOverlayFadesReachesWhatLiesBeneath) {
    auto* button = new QPushButton(QStringLiteral("更多"), host);
    // Made before the overlay is embedded, so that the overlay is raised above it.
    button->setGeometry(20, 400, 120, 44);
    button->show();
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    TeachController* teach = TeachController::showTeachVC("teachLogin", "teachLogin");
    ASSERT_NE(teach, nullptr);
    embed(teach);
    QPointer<TeachController> alive(teach);
    // whyNotReached gives a reason as text, empty when a tap would arrive. A reason is required
    // here, or the later click would prove nothing about the fade.
    ASSERT_FALSE(Person::whyNotReached(button, button->rect().center()).isEmpty()) << "the overlay covers it";
    ASSERT_TRUE(Person::clickOn(teach->tapButton(), QPoint(30, 500)));
    ASSERT_TRUE(teach->isFading());
    // Only 100 ms of the fade have passed, and the button must already be within reach.
    clock.advance(100);
    EXPECT_TRUE(Person::clickOn(button));
    EXPECT_EQ(pressed, 1);
    clock.advance(TeachController::kFadeMs);
    flushDeletes();
    EXPECT_TRUE(alive.isNull());

    // The upper of two overlays fades: the next tap is the lower one's.
    TeachController* lower = TeachController::showTeachVC("teachWorkCenter1", "teachWorkCenter1");
    TeachController* upper = TeachController::showTeachVC("teachWorkCenter2", "teachWorkCenter2");
    embed(lower);
    embed(upper);
    ASSERT_TRUE(Person::clickOn(upper->tapButton(), QPoint(100, 100)));
    clock.advance(100);
    // The lower overlay takes this tap as its own: it is marked as seen and starts its own fade.
    EXPECT_TRUE(Person::clickOn(lower->tapButton(), QPoint(100, 100)));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("teachWorkCenter1"));
    EXPECT_TRUE(lower->isFading());
    EXPECT_EQ(pressed, 1);
    clock.advance(TeachController::kFadeMs);
    flushDeletes();
}

TEST_F(IntroTest, AnOverlayNeedsAnIdentifier) {
    // The first argument is the key that a tap sets; without it nothing is created, so callers
    // have to expect null.
    EXPECT_EQ(TeachController::showTeachVC("", "teachLogin"), nullptr);
}

TEST_F(IntroTest, IntroPagesSwipeAndCloseForGoodOnlyOnTheLastPage) {
    // Made by name through the storyboard, which relies on registerScreen having run; the cast
    // gives null if another type comes back.
    VuduvVC* intro = qobject_cast<VuduvVC*>(Storyboard::instantiate("Vuduv", "VuduvVC"));
    ASSERT_NE(intro, nullptr);
    embed(intro);
    QPointer<VuduvVC> alive(intro);
    PagingCollectionView* pages = intro->collectView();
    // All three pages have cells from the start, so each can be checked without swiping.
    ASSERT_EQ(pages->visibleCells().size(), 3);
    for (QWidget* cell : pages->visibleCells()) {
        EXPECT_EQ(cell->size(), QSize(Window::kWidth, Window::kHeight));
        EXPECT_FALSE(static_cast<vuduvCell*>(cell)->imageView()->image().isNull());
    }

    const QImage first = window.grab().toImage();
    ASSERT_TRUE(first.save(QDir(testsupport::artifactDir()).filePath("intro_page1.png")));

    auto tap = [&] { Person::clickOn(pages, QPoint(180, 300)); };
    // Drags 200 to the left, from x 300 to 100, more than half of the window's width.
    auto swipeLeft = [&] {
        Person::pressOn(pages, QPoint(300, 300));
        Person::moveOver(pages, QPoint(200, 300));
        Person::releaseOver(pages, QPoint(100, 300));
    };
    tap(); // the first page ignores taps
    EXPECT_EQ(pages->currentPage(), 0);
    swipeLeft();
    EXPECT_EQ(pages->currentPage(), 1);
    // The middle page has to ignore a tap as well; the checks before the final tap would show a
    // close or a set key.
    tap();
    swipeLeft();
    swipeLeft(); // no page after the last
    EXPECT_EQ(pages->currentPage(), 2);
    // Carries out any deletion a tap may have posted by now, so the check below cannot pass just
    // because it was still waiting.
    flushDeletes();
    ASSERT_FALSE(alive.isNull());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("kVuduv_1"));

    tap();
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("kVuduv_1"));
    // The clock is not moved: unlike an overlay, the intro goes without a timed fade.
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
}

// A full-screen picture is decoded for the screen that shows it and leaves memory with it, at 8 bits a
// channel whatever its file holds (the login overlay's file has 16); the icons a list repeats are decoded
// once.
TEST_F(IntroTest, FullScreenPicturesAreNotKeptAndTakeFourBytesAPixel) {
    // Comes first, so that the intro pictures can be found by name below.
    IntroImages::ensureLoaded();
    // The overlays that mark a widget carry only their words, as a strip across the screen.
    for (const auto& [name, size] :
         {std::pair{"teachLogin", QSize(750, 1334)}, std::pair{"teachWorkCenter2", QSize(750, 150)},
          std::pair{"intro_1", QSize(750, 1334)}}) {
        const QImage picture = Bundle::imageNamed(name);
        EXPECT_EQ(picture.size(), size) << name;
        // 32 bits are four bytes a pixel, so a full screen takes 750 * 1334 * 4 = 4,002,000 bytes
        // while it is shown.
        EXPECT_EQ(picture.depth(), 32) << name;
        // Different cache keys mean that the second request decoded the file again. The first
        // picture is still held here, so it was there to be shared.
        EXPECT_NE(picture.cacheKey(), Bundle::imageNamed(name).cacheKey()) << name << " is kept";
    }
    EXPECT_TRUE(Bundle::imageNamed("teachLogin").hasAlphaChannel()) << "the screen beneath shows through";
    const QImage icon = Bundle::imageNamed("mvk_logo");
    ASSERT_FALSE(icon.isNull());
    // Equal keys mean that both requests share one decoded image.
    EXPECT_EQ(icon.cacheKey(), Bundle::imageNamed("mvk_logo").cacheKey());
}

} // namespace
