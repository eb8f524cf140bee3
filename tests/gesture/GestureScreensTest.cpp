/*
 * Runs the set-up and entry screens of the gesture lock in a window with simulated strokes and
 * clicks, and checks the tips, the colours, the results handed to the caller and what is stored. A
 * FakeShell supplies the controller to present on and records the session calls. The settings file
 * and secret store outlive a single test, so SetUp writes the account record anew. The entry tests
 * extend the same fixture with a stored pattern and five tries. Transitions and the pad's error
 * look move only when a test advances the ManualClock.
 */
#include "viewController/lxGesturelock/GestureLockShell.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"
#include "viewController/lxGesturelock/GestureTipLabel.h"

#include "GestureTestSupport.h"
#include "LogicManager/UserDefaulManager.h"
#include "Person.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/secrets/MemorySecretStore.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "viewController/lxGesturelock/GestureLockLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::Person;

using gesturetest::draw;

const QString kAccount = QStringLiteral("agent01");
const QColor kErrorColor("#FF655E");

// The application shell as the screens see it: a plain root screen to present
// on, and a record of the session calls.
class FakeShell : public GestureLockShell {
public:
    ViewController* getTopViewController() override { return top; }
    void logout() override { calls.append("logout"); }
    void showLogin() override { calls.append("showLogin"); }
    // Not owned here: the window holds it as its root, and it goes when another root replaces it.
    ViewController* top = nullptr;
    QStringList calls;
};

// Installs the global services the screens reach for. The settings path, secret store and screen
// registration serve the whole suite, while the clock, window and shell are new for each test.
class GestureScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before SetUp first asks for the standard defaults, so that the tests work on the
        // temporary file.
        UserDefaults::setStandardPath(gesturetest::defaultsPath());
        SecretStore::setShared(&secrets_);
        GesturePasswordSettingViewController::registerScreen();
        GesturePasswordInputViewController::registerScreen();
    }
    static void TearDownTestSuite() { SecretStore::setShared(nullptr); }

    void SetUp() override {
        Clock::setInstance(&clock);
        // Records of an earlier test are still in the file. They go first, then saveLastLoginUser
        // makes the record that the following calls change.
        UserDefaults::standardUserDefaults().removeObjectForKey("kLoginUsers");
        UserDefaulManager::saveLastLoginUser(kAccount, "secret-pass", "Agent01", 1, 1);
        UserDefaulManager::UpdateLastLoginNick(QStringLiteral("小王"));
        UserDefaulManager::setAutoLogin(true);
        window = std::make_unique<Window>();
        window->show();
        shell.top = new ViewController();
        window->setRootViewController(shell.top);
        GestureLockShell::setShared(&shell);
    }
    // The order matters: the shell lets go of the root before the window takes it down,
    // controllers waiting for deletion are then really deleted, and the clock goes last because
    // they may still use it.
    void TearDown() override {
        GestureLockShell::setShared(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::setInstance(nullptr);
    }

    // The screen's pad, once the screen is shown.
    template <typename Screen> static LXGestureLockView* pad(Screen* screen) {
        // Catches a test that draws on a screen it never showed, for example one made with isBegin
        // true and not yet set as the window's root.
        EXPECT_TRUE(screen->isVisible());
        return screen->gestureView();
    }

    // Reads the secret store through its callback and waits until the answer is there. Having no
    // password is a valid answer, hence the two levels: the outer optional says whether an answer
    // came, the inner one whether a password exists. A timeout also returns nullopt, but it fails
    // the expectation first.
    static std::optional<QString> storedPassword() {
        std::optional<std::optional<QString>> answer;
        UserDefaulManager::readPassword(kAccount, [&](std::optional<QString> p) { answer = p; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }

    static inline MemorySecretStore secrets_;
    ManualClock clock;
    std::unique_ptr<Window> window;
    FakeShell shell;
};

// ---- set-up ----

TEST_F(GestureScreensTest, SettingAPatternTwiceHandsItToTheCallerWhoStoresItHashed) {
    // The outer optional stays empty until the callback runs; an empty inner one would mean that
    // the user declined.
    std::optional<std::optional<QString>> result;
    // With false as the last argument the screen presents itself on the shell's top controller.
    // With true it is only created, and the caller makes it the window's root.
    auto* screen = GesturePasswordSettingViewController::showGesturePasswordSetting(
        [&](const std::optional<QString>& pattern) {
            result = pattern;
            if (pattern) {
                UserDefaulManager::UpdateLastLoginGes(*pattern); // as the launch caller does
            }
        },
        false);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shell.top->presentedViewController(), screen);

    draw(pad(screen), {0, 1, 2, 5});
    EXPECT_EQ(screen->tipLabel()->text(), "请再次绘制手势密码");
    // The first drawing is kept here to be compared with the second; the caller hears nothing
    // until both agree.
    EXPECT_EQ(screen->gesturePwd(), "0,1,2,5");
    EXPECT_FALSE(result.has_value());
    // The tip points keep showing the drawing until the next one begins.
    const QList<int> drawn{0, 1, 2, 5};
    for (int i = 0; i < 9; ++i) {
        // Compared for all nine points, so a point filled by mistake fails just as a missing one
        // does.
        EXPECT_EQ(GestureLockLook::isPointFull(screen->tipPointViewArray().at(i)), drawn.contains(i)) << i;
    }

    // Becomes null when the screen is deleted, which a plain pointer could not show.
    QPointer<GesturePasswordSettingViewController> alive(screen);
    draw(pad(screen), {0, 1, 2, 5});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "0,1,2,5");
    // Dismissal needs two steps: the clock has to finish the transition, and only then does the
    // flush carry out the posted deletion.
    clock.advance(ViewController::kTransitionMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()); // dismissed

    EXPECT_TRUE(UserDefaulManager::isSetLoginGes());
    EXPECT_TRUE(UserDefaulManager::matchLastLoginGes("0,1,2,5"));
    EXPECT_FALSE(UserDefaulManager::matchLastLoginGes("0,1,2,4"));
    // The record must not hold the drawing as plain text; a pattern is checked through
    // matchLastLoginGes instead.
    EXPECT_NE(UserDefaulManager::getLastLoginUser().value("KUseGesPass").toString(), "0,1,2,5");
}

TEST_F(GestureScreensTest, AShortFirstDrawingIsRefused) {
    auto* screen = GesturePasswordSettingViewController::showGesturePasswordSetting([](auto&&) {}, false);
    // Three nodes give "0,1,2", five characters where seven are needed.
    draw(pad(screen), {0, 1, 2});
    EXPECT_EQ(screen->tipLabel()->text(), "手势密码过短，请重新设置");
    // Only the pad turns red for a short drawing; the tip stays white, unlike the tip for a
    // mismatch.
    EXPECT_EQ(screen->tipLabel()->textColor(), QColor(Qt::white));
    EXPECT_EQ(screen->gestureView()->lineColor(), kErrorColor);
    // Nothing was kept, so the next drawing counts as a first one again.
    EXPECT_TRUE(screen->gesturePwd().isEmpty());
}

TEST_F(GestureScreensTest, AMismatchingConfirmationShowsTheErrorAndKeepsTheFirstDrawing) {
    std::optional<QString> result;
    auto* screen = GesturePasswordSettingViewController::showGesturePasswordSetting(
        [&](const std::optional<QString>& pattern) { result = pattern; }, true);
    window->setRootViewController(screen);

    draw(pad(screen), {0, 1, 2, 5});
    // Long enough and different only in its last node, so the refusal comes from the comparison
    // and not from the length.
    draw(pad(screen), {0, 1, 2, 4});
    EXPECT_EQ(screen->tipLabel()->text(), "两次密码不一致，请重新输入");
    EXPECT_EQ(screen->tipLabel()->textColor(), kErrorColor);
    EXPECT_EQ(screen->gestureView()->lineColor(), kErrorColor);
    EXPECT_FALSE(result.has_value());

    // A drawing begun earlier would continue the red selection of 0,1,2,4 and could not match.
    clock.advance(500); // the pad's error look ends
    draw(pad(screen), {0, 1, 2, 5});
    // One more drawing is enough, because the mismatch left the first one in place.
    EXPECT_EQ(result, "0,1,2,5");
}

TEST_F(GestureScreensTest, SkipDeclinesAtLaunchAndActsAsBackFromTheSettings) {
    // With isBegin false, skip hands over no pattern, just as back does; with true it hands over
    // the fixed text WC-WOEE, which callers have to tell apart from a drawn pattern. The false
    // case runs first, because the true case replaces the root that the shell gives out.
    const struct {
        bool isBegin;
        std::optional<QString> result;
    } cases[] = {{false, std::nullopt}, {true, QStringLiteral("WC-WOEE")}};
    for (const auto& c : cases) {
        // At launch the screen replaces the window's root, which goes.
        const QPointer<ViewController> top(shell.top);
        std::optional<std::optional<QString>> result;
        auto* screen = GesturePasswordSettingViewController::showGesturePasswordSetting(
            [&](const std::optional<QString>& pattern) { result = pattern; }, c.isBegin);
        if (c.isBegin) {
            window->setRootViewController(screen);
        }
        Person::clickOn(screen->skipButton());
        ASSERT_TRUE(result.has_value()) << c.isBegin;
        EXPECT_EQ(*result, c.result) << c.isBegin;
        clock.advance(ViewController::kTransitionMs);
        // Only the presented screen leaves its presenter behind; in the other case the old root is
        // already gone.
        if (!c.isBegin) {
            ASSERT_TRUE(top);
            EXPECT_EQ(top->presentedViewController(), nullptr);
        }
    }
}

TEST_F(GestureScreensTest, BackHandsNothing) {
    std::optional<std::optional<QString>> result;
    auto* screen = GesturePasswordSettingViewController::showGesturePasswordSetting(
        [&](const std::optional<QString>& pattern) { result = pattern; }, false);
    Person::clickOn(screen->backButton());
    // The callback has to run even though there is no pattern, so the caller learns that the
    // screen was left.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

TEST_F(GestureScreensTest, SetUpScreenRendersWithChineseGlyphs) {
    auto* screen = GesturePasswordSettingViewController::showGesturePasswordSetting([](auto&&) {}, true);
    window->setRootViewController(screen);
    draw(pad(screen), {0, 1, 2, 5});
    // Half-way through the confirmation, so the line and the tip points show.
    LXGestureLockView* view = screen->gestureView();
    Person::pressOn(view, gesturetest::nodeCenter(view, 6).toPoint());
    Person::moveOver(view, gesturetest::nodeCenter(view, 4).toPoint());
    Person::moveOver(view, gesturetest::nodeCenter(view, 2).toPoint());
    // Forty below the centre of a node 60 high is just outside it, so the line ends in the open
    // and no further node is selected.
    Person::moveOver(view, (gesturetest::nodeCenter(view, 5) + QPointF(0, 40)).toPoint());
    const QImage shot = window->grab().toImage();
    const QString path = QDir(testsupport::artifactDir()).filePath("gesture_setup.png");
    // The picture is saved so that the glyphs can be looked at; the checks here cover only the
    // saving and the size.
    ASSERT_TRUE(shot.save(path));
    // An image's size counts device pixels, so this equality expects a pixel ratio of 1.
    EXPECT_EQ(shot.size(), QSize(Window::kWidth, Window::kHeight));
    // Ends the stroke, so that no press is left open when the window goes. Node 2 is already
    // selected and adds nothing.
    Person::releaseOver(view, gesturetest::nodeCenter(view, 2).toPoint());
}

// ---- entry ----

class GestureEntryTest : public GestureScreensTest {
protected:
    // The base set-up has to run first: it writes the account record that receives the pattern and
    // the try count here.
    void SetUp() override {
        GestureScreensTest::SetUp();
        UserDefaulManager::UpdateLastLoginGes("0,3,6,7,8");
        UserDefaulManager::UpdateLastLoginGesErrorCount(5);
    }

    // Passes on the pattern as the record stores it, which is not the plain drawing. With isBegin
    // true the screen becomes the window's root; otherwise it has presented itself on the shell's
    // top controller. The callback's answers collect in results.
    GesturePasswordInputViewController* showEntry(bool isBegin = true, bool isTurnOff = false) {
        auto* screen = GesturePasswordInputViewController::showGesturePwdInput(
            UserDefaulManager::getLastLoginUser().value("KUseGesPass").toString(),
            [this](bool ok) { results.append(ok); }, isBegin, isTurnOff);
        if (screen && isBegin) {
            window->setRootViewController(screen);
        }
        return screen;
    }

    // Takes the count from the first user record. A missing record or key reads as 0 too.
    static int storedTries() {
        // Read from the file itself, as the next start would.
        UserDefaults reopened(gesturetest::defaultsPath());
        return reopened.arrayForKey("kLoginUsers").value(0).toMap().value("KUserGesError").toInt();
    }

    // A list instead of a flag, so that a callback that runs twice shows up as well as one that
    // never runs.
    QList<bool> results;
};

TEST_F(GestureEntryTest, TheRightPatternCompletesYes) {
    auto* screen = showEntry();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->retryTime(), 5);
    EXPECT_EQ(screen->nickNameLabel()->text(), "小王");
    EXPECT_EQ(screen->pinLabel()->text(), "(agent01)");
    // Hidden with isBegin true and isTurnOff false; the switch account test shows it with the two
    // reversed.
    EXPECT_FALSE(screen->btnSwitchAccount()->isVisible());
    draw(pad(screen), {0, 3, 6, 7, 8});
    EXPECT_EQ(results, QList<bool>{true});
}

TEST_F(GestureEntryTest, FiveWrongPatternsCompleteNoAndRemoveTheSavedPassword) {
    auto* screen = showEntry();
    // Shows that the password is there beforehand, so its absence at the end proves a removal.
    ASSERT_EQ(storedPassword(), "secret-pass");
    // The first wrong drawing takes the count from 5 to 4, and the loop stops at 1 because the
    // fifth drawing behaves differently.
    for (int left = 4; left >= 1; --left) {
        draw(pad(screen), {0, 1, 2, 5});
        EXPECT_EQ(screen->tipsLabel()->text(), QStringLiteral("密码错误，你还有%1次机会，请重试").arg(left));
        EXPECT_EQ(screen->tipsLabel()->textColor(), kErrorColor);
        EXPECT_TRUE(results.isEmpty());
        // Lets the red selection clear; otherwise the next stroke would be added to it.
        clock.advance(500);
    }
    draw(pad(screen), {0, 1, 2, 5});
    EXPECT_EQ(results, QList<bool>{false});
    // No further tries text: the tip is still the one the drawing began with.
    EXPECT_EQ(screen->tipsLabel()->text(), "您正在进行重要操作，请输入手势密码");
    EXPECT_EQ(storedTries(), 0);
    EXPECT_EQ(storedPassword(), std::nullopt);
}

TEST_F(GestureEntryTest, RemainingTriesSurviveARestart) {
    auto* screen = showEntry();
    // Entry has no minimum length: even two nodes use up a try. Two wrong drawings bring 5 down to
    // 3.
    draw(pad(screen), {1, 2});
    clock.advance(500);
    draw(pad(screen), {4, 5, 8});
    EXPECT_EQ(storedTries(), 3);

    // A new start: a fresh screen over the same settings file.
    window->setRootViewController(new ViewController());
    // Completes any deletion of the replaced screen before the new one is made, so that the two do
    // not overlap.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* again = showEntry();
    // Comes from the stored record and not from the default of five.
    EXPECT_EQ(again->retryTime(), 3);
    draw(pad(again), {8, 7, 6});
    EXPECT_EQ(again->tipsLabel()->text(), "密码错误，你还有2次机会，请重试");
    EXPECT_EQ(storedTries(), 2);
}

TEST_F(GestureEntryTest, NoTriesLeftCompletesNoWithoutShowingTheScreen) {
    UserDefaulManager::UpdateLastLoginGesErrorCount(0);
    auto* screen = GesturePasswordInputViewController::showGesturePwdInput(
        "", [this](bool ok) { results.append(ok); }, false, true);
    // A screen object is still returned, though it is not presented, so the caller has to go by
    // the callback and not by the pointer.
    EXPECT_NE(screen, nullptr);
    EXPECT_EQ(shell.top->presentedViewController(), nullptr);
    QCoreApplication::processEvents(); // told on the next turn
    EXPECT_EQ(results, QList<bool>{false});
}

TEST_F(GestureEntryTest, WithoutARecordThereAreFiveTries) {
    // Takes the stored count away together with the rest of the account, which leaves the default
    // to apply.
    UserDefaults::standardUserDefaults().removeObjectForKey("kLoginUsers");
    auto* screen = showEntry();
    EXPECT_EQ(screen->retryTime(), 5);
}

TEST_F(GestureEntryTest, ForgetCompletesNoAndKeepsThePassword) {
    auto* screen = showEntry(false);
    EXPECT_EQ(shell.top->presentedViewController(), screen);
    Person::clickOn(screen->forgetButton());
    EXPECT_EQ(results, QList<bool>{false});
    // Read without moving the clock: the presenter has already let go of the screen when the click
    // returns.
    EXPECT_EQ(shell.top->presentedViewController(), nullptr);
    // The caller gets the same false as after five wrong drawings, but only those remove the
    // password.
    EXPECT_EQ(storedPassword(), "secret-pass");
}

TEST_F(GestureEntryTest, EntryScreenRendersAWrongDrawingInRed) {
    auto* screen = showEntry(false, true);
    // Differs from the stored 0,3,6,7,8. The clock is not moved before the grab, so the error look
    // is still on.
    draw(pad(screen), {0, 4, 8, 5});
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save(QDir(testsupport::artifactDir()).filePath("gesture_entry.png")));
    // The line between the selected nodes is drawn in the error colour.
    const QPointF between = (gesturetest::nodeCenter(screen->gestureView(), 0) +
                             gesturetest::nodeCenter(screen->gestureView(), 4)) /
                            2;
    // The midpoint of nodes 0 and 4 lies outside both, so only the line can colour it. It is
    // mapped from the pad to the window because the grab shows the whole window.
    EXPECT_EQ(shot.pixelColor(screen->gestureView()->mapTo(window.get(), between.toPoint())), kErrorColor);
}

TEST_F(GestureEntryTest, SwitchAccountLogsOutAndThenShowsSignIn) {
    // Set to true beforehand, so that its being false after the click shows that switching
    // accounts resets it.
    UserDefaulManager::setFoceOffLine(true);
    auto* screen = showEntry(false, true);
    ASSERT_TRUE(screen->btnSwitchAccount()->isVisible());
    EXPECT_LT(screen->forgetButton()->geometry().center().x(),
              screen->btnSwitchAccount()->geometry().center().x());
    // The click through the window runs the queued sign-in screen too: sign-out comes first.
    Person::clickOn(screen->btnSwitchAccount());
    EXPECT_TRUE(UserDefaulManager::getAutoLoginUser().isEmpty());
    EXPECT_FALSE(UserDefaulManager::getFoceOffLine());
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.calls, (QStringList{"logout", "showLogin"}));
    // Switching accounts is no answer to the pattern question, so the callback stays silent.
    EXPECT_TRUE(results.isEmpty());
}

} // namespace
