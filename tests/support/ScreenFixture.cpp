/*
 * Builds one process-wide test rig in a chain, environment first, then the local platform, then
 * the launched app, and drives the app's sign-in and screens on top of it. Each stage calls the
 * one before it, so asking for the app is enough to get them all in order. Two kinds of waiting
 * run through the code: stepping the manual clock for what the interface times, and running the
 * loop in real time for platform replies. Both the set-up and the sign-in judge success by the
 * signed-in state together with the type of the window's root controller.
 */
#include "ScreenFixture.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/TrackerManager.h"
#include "UI_Extensions/sampleTextField.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "view/AppShell.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <utility>

namespace testsupport {

const QString ScreenFixture::kCustomerApp = QStringLiteral("im.customer");

namespace {

// The counter lives for the whole process and is raised before use, so the first test gets
// screen_buyer1, the next screen_buyer2, and no number comes back in a later suite.
QString nextCustomerPin() {
    static int made = 0;
    return QStringLiteral("screen_buyer%1").arg(++made);
}

// Gives null while another root or another top screen is in place, and also until the sign-in
// screen reports that it has appeared, so callers can poll it through a transition.
MVKLoginViewController* shownLogin() {
    auto* nav = qobject_cast<NavigationController*>(Window::mainWindow()->rootViewController());
    auto* login = nav ? qobject_cast<MVKLoginViewController*>(nav->topViewController()) : nullptr;
    return login && login->isAppeared() ? login : nullptr;
}

// Both halves matter: a session can exist while the gesture lock offer is still the root, and that
// does not count as arrived.
bool onTabBar() {
    return LogicManager::sharedLogicManager().isLogined() && ScreenFixture::app().mainWindow() &&
           qobject_cast<MainTabController*>(ScreenFixture::app().mainWindow()->rootViewController());
}

} // namespace

TestEnvironment& ScreenFixture::environment() {
    // A function-local static filled by a lambda runs its set-up once, on first call. The object
    // is held by pointer and never deleted, so no destructor runs at process exit.
    static auto* made = [] {
        auto* env = new TestEnvironment(Reachability::kViaWiFi, TestEnvironment::Time::Manual);
        // The app's other files (log store, caches) go under the same folder, apart from
        // the user's own and from those of test programs running at the same time.
        for (const auto& [variable, name] :
             {std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CACHE_HOME", "/cache"},
              std::pair{"XDG_CONFIG_HOME", "/config"}}) {
            qputenv(variable, QFile::encodeName(env->folder() + QLatin1String(name)));
        }
        return env;
    }();
    return *made;
}

WholePlatform& ScreenFixture::platform() {
    static auto* made = [] {
        // Called for its effect: the environment variables have to be set before the platform and
        // the app start using folders.
        environment();
        auto* p = new WholePlatform;
        // A failed start is recorded as a test failure but does not stop here, since a
        // value-returning function cannot use ASSERT_EQ.
        const QString error = p->start(environment().folder() + QStringLiteral("/platform"));
        EXPECT_EQ(error, QString());
        p->pointAppAt();
        return p;
    }();
    return *made;
}

AppDelegate& ScreenFixture::app() {
    static auto* made = [] {
        platform();
        // The first-run intro and the sign-in teaching overlay have been seen.
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("teachLogin"), true);
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("kVuduv_1"), true);
        // Made only after the two flags above are stored, so that the launch below finds them
        // already set.
        auto* delegate = new AppDelegate();
        delegate->mainWindow()->resize(Window::kWidth, Window::kHeight);
        EXPECT_TRUE(delegate->didFinishLaunching({QStringLiteral("--endpoints"), platform().endpointsFile}));
        delegate->showWindow();
        return delegate;
    }();
    return *made;
}

// GoogleTest constructs a new fixture object for each test, before SetUp(), so this is where the
// platform is first started and where each test's customer gets its own pin.
ScreenFixture::ScreenFixture()
    : customer(platform().messageServer, nextCustomerPin(), kCustomerApp, WholePlatform::kDemoPin) {}

void ScreenFixture::SetUp() {
    app();
    // The pins are compared without regard to case, so a mere difference in case does not cause a
    // new sign-in. Another account, or a root other than the tab bar, does.
    if (!onTabBar() || LogicManager::sharedLogicManager().currentPin().compare(WholePlatform::kDemoPin,
                                                                               Qt::CaseInsensitive) != 0) {
        ASSERT_EQ(signIn(), QString());
    }
    // tabs() is not null here: either the check above found the tab bar, or signIn() returned an
    // empty string, which it does only after seeing it. A failed ASSERT_EQ has already left
    // SetUp().
    tabs()->setSelectedIndex(MainTabController::kConversationsTab);
    drain();
}

void ScreenFixture::TearDown() {
    drain();
}

void ScreenFixture::TearDownTestSuite() {
    LogicManager::sharedLogicManager().logout();
    // Its timer must not outlive the application object, which the process exit would make it do.
    TrackerManager::sharedTrackerManager().stopRequstTrackerTask();
    drain();
}

QWidget* ScreenFixture::window() {
    return app().mainWindow();
}

MainTabController* ScreenFixture::tabs() {
    return qobject_cast<MainTabController*>(app().mainWindow()->rootViewController());
}

ViewController* ScreenFixture::topScreen() {
    ViewController* top = app().getTopViewController();
    return top ? top : app().mainWindow()->rootViewController();
}

QAbstractButton* ScreenFixture::findButton(const QString& text) {
    for (QAbstractButton* button : window()->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

QString ScreenFixture::shownHudTexts() {
    QStringList texts;
    for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
        if (hud->isVisible()) {
            texts << hud->labelText() << hud->detailsLabelText();
        }
    }
    // A null QString equals an empty one, so this drops the labels without text: "Loading" with no
    // details gives "Loading", not "Loading|".
    texts.removeAll(QString());
    return texts.join(QLatin1Char('|'));
}

bool ScreenFixture::busyShown() {
    for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
        // The mode is what separates a spinner from a plain toast, which uses the same class.
        if (hud->isVisible() && hud->mode() == ProgressHUD::Mode::Indeterminate) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<store::Store> ScreenFixture::agentStore() {
    return CurrentSession::currentStore();
}

bool ScreenFixture::click(QWidget* widget, std::optional<QPoint> at, Qt::MouseButton button) {
    return Person::clickOn(widget, at, button);
}

bool ScreenFixture::typeText(QWidget* widget, const QString& text) {
    return Person::typeInto(widget, text);
}

void ScreenFixture::push(ViewController* screen) {
    AppShell::shared()->currentNavPush(screen);
    // The extra 50 ms takes the clock past the end of the transition rather than exactly onto it.
    advance(ViewController::kTransitionMs + 50);
}

void ScreenFixture::pop(ViewController* screen) {
    screen->navigationController()->popViewControllerAnimated(false);
    advance(ViewController::kTransitionMs + 50);
}

bool ScreenFixture::waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    return testsupport::waitUntil(predicate, timeoutMs);
}

bool ScreenFixture::advanceUntil(const std::function<bool()>& predicate, qint64 maxMs, qint64 stepMs) {
    // The predicate is tested before each step, so one that already holds costs no clock time.
    // With the defaults it is tested at 0, 50 and so on up to 4950, then once more below at 5000.
    // The step must be above zero or the loop would not end, and a limit that is not a multiple is
    // overshot: 120 in steps of 50 moves 150.
    for (qint64 moved = 0; moved < maxMs; moved += stepMs) {
        drain();
        if (predicate()) {
            return true;
        }
        environment().clock.advance(stepMs);
    }
    drain();
    return predicate();
}

void ScreenFixture::advance(qint64 ms) {
    environment().clock.advance(ms);
    drain();
}

void ScreenFixture::drain() {
    // An empty job is run on the queue and waited for, which shows that the queue has got through
    // to it. Sockets go first because their handlers post work to the main thread.
    EXPECT_TRUE(testsupport::runOnSocketQueue([] {})) << "the socket queue did not drain";
    // What is due now on the clock, then what the socket queue and that posted to the main thread.
    environment().clock.advance(0);
    EXPECT_TRUE(testsupport::runOnMainQueue([] {})) << "the main queue did not drain";
    // Objects given to deleteLater() may otherwise linger when no event loop has been entered with
    // exec(). The null receiver covers every object of this thread, so a test must not keep raw
    // pointers to closed screens across a drain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString ScreenFixture::screenshot(const QString& fileName) {
    const QString path = artifactDir() + QLatin1Char('/') + fileName;
    // With no format given, Qt picks it from the file name's suffix, so the name has to carry one.
    return window()->grab().save(path) ? path : QString();
}

QString ScreenFixture::signIn(const QString& pin) {
    if (LogicManager::sharedLogicManager().isLogined()) {
        LogicManager::sharedLogicManager().logout();
    }
    app().showLogin();
    // The screen's appearance is timed by the manual clock, so waiting without moving that clock
    // might never see it.
    if (!advanceUntil([] { return shownLogin() != nullptr; })) {
        return QStringLiteral("the sign-in screen did not show");
    }
    MVKLoginViewController* login = shownLogin();
    // Typing goes in at the cursor, so text already in the field would mix with the pin.
    login->textLoginName()->clear();
    typeText(login->textLoginName(), pin);
    login->password()->clear();
    typeText(login->password(), platform().passwordOf(pin));
    click(login->btnLogin());
    // The reply comes over the network; the gesture lock is offered after it.
    if (!waitUntil(
            [] {
                return qobject_cast<GesturePasswordSettingViewController*>(
                           app().mainWindow()->rootViewController()) ||
                       onTabBar();
            },
            30000)) {
        // The wait accepts either the gesture lock offer or the tab bar as the root, for up to 30
        // seconds of real time. The toasts then on screen are added to the message, as they may
        // say why sign-in stalled.
        return QStringLiteral("sign-in did not finish: %1").arg(shownHudTexts());
    }
    // Optional step: when the tab bar came directly, the cast gives null and nothing is clicked.
    if (auto* offer =
            qobject_cast<GesturePasswordSettingViewController*>(app().mainWindow()->rootViewController())) {
        click(offer->skipButton());
    }
    if (!advanceUntil(onTabBar)) {
        return QStringLiteral("the main tab bar did not show");
    }
    // Tests read the agent's data through this store, so a session without one counts as a failed
    // sign-in.
    if (!CurrentSession::currentStore()) {
        return QStringLiteral("signed in without the agent's store");
    }
    return QString();
}

} // namespace testsupport
