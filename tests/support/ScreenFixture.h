#pragma once

#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"
#include "Person.h"
#include "WholePlatform.h"
#include "testmain/TestSupport.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class MainTabController;
class ViewController;
class QAbstractButton;

namespace store {
class Store;
}

namespace testsupport {

// Where the widget tests of the app's screens start from.
//
// Once per test program: a TestEnvironment on the manual clock whose network
// fake says Wi-Fi, the whole local platform (WholePlatform) with the app
// pointed at it, and the app launched against it with its phone-sized window
// shown offscreen.
//
// Before each test: the demo agent is signed in through the sign-in screen
// (unless he already is),
// having declined the gesture lock offered after it, and the main tab bar is
// the window's root, on its conversations tab. A test that signs out or
// leaves the tab bar is followed by a fresh sign-in; so is each suite, since
// the agent signs out at the end of one. The agent's store lives on across
// the tests of a program, so each test gets a customer of its own:
// `customer` writes to the agent as that customer does.
//
// Time stands still unless a test moves it: screen transitions, toasts and
// time-outs wait on the manual clock (advance(), advanceUntil()); a toast
// stays in a screenshot until the clock passes its delay. Replies from the
// platform arrive in real time (waitUntil(), drain()).
class ScreenFixture : public ::testing::Test {
public:
    // The customers' app name.
    static const QString kCustomerApp;

    // Made on first use, for the rest of the process.
    static TestEnvironment& environment();
    static WholePlatform& platform();
    static AppDelegate& app();

protected:
    // Drags and keys a test gives through the window as a person does (clicks and typing have their own
    // calls below).
    using Person = testsupport::Person;

    ScreenFixture();
    void SetUp() override;
    void TearDown() override;
    // Signs out: the next suite signs in afresh.
    static void TearDownTestSuite();

    // ---- What shows ----

    static QWidget* window();
    // The main tab bar when it is the window's root, else nullptr.
    static MainTabController* tabs();
    // The screen on top of the current tab's navigation, or the root screen.
    static ViewController* topScreen();
    // The first visible widget of the type in the window, by object name when one is given.
    template <class T> static T* find(const QString& objectName = QString()) {
        for (T* widget : window()->findChildren<T*>(objectName)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // The first visible button whose text is this one.
    static QAbstractButton* findButton(const QString& text);
    // The texts of the toasts and busy indicators shown, joined with "|"; "" when none.
    static QString shownHudTexts();
    // A busy indicator (a spinner, with a text or without) shows.
    static bool busyShown();
    // The agent's store (null when signed out).
    static std::shared_ptr<store::Store> agentStore();

    // ---- Input, as a user gives it ----

    // A left click through the window at the point of the widget (its middle when none is given), where
    // Qt's own hit-testing picks the widget that gets it. Fails the test, clicking nothing, when the
    // widget is hidden, outside the window there or covered; answers whether it clicked.
    static bool click(QWidget* widget, std::optional<QPoint> at = std::nullopt,
                      Qt::MouseButton button = Qt::LeftButton);
    // Clicks into the field as a person does to type there, then types the text into what took the
    // focus, one key press per character (Chinese included); answers whether the click reached it.
    static bool typeText(QWidget* widget, const QString& text);

    // ---- Screens ----

    // Pushes the screen on the current tab's navigation, or pops it, and lets the transition end.
    static void push(ViewController* screen);
    static void pop(ViewController* screen);

    // ---- Waiting ----

    // Runs the main loop, without moving the clock, until the predicate holds; answers it.
    static bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = kWaitMs);
    // Moves the clock a step at a time, running the loop in between, until the
    // predicate holds or the clock has moved maxMs; answers the predicate.
    static bool advanceUntil(const std::function<bool()>& predicate, qint64 maxMs = 5000, qint64 stepMs = 50);
    // Moves the clock and runs what fell due and what that queued.
    static void advance(qint64 ms);
    // Lets the socket queue finish what it holds, then the main queue.
    static void drain();

    // ---- Pictures ----

    // Saves a picture of the window as the PNG file name under the build
    // folder's artifacts; answers its path ("" when it could not be saved).
    static QString screenshot(const QString& fileName);

    // Signs the demo agent (or another demo account) in through the sign-in
    // screen and reaches the main tab bar (signing out first when signed in);
    // answers "" or what failed. The next test signs the demo agent in again.
    static QString signIn(const QString& pin = WholePlatform::kDemoPin);

    // A customer of this test's own, chatting with the agent.
    CustomerSimulator customer;
};

} // namespace testsupport
