// The app started without a network, before anyone signed in: a program of its own, since the
// session core reads the network's state once, when it is first made.
#include "ShellFixture.h"

#include "LoopbackPlatform.h"
#include "Person.h"

#include "app/AppDelegate.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "viewController/login/MVKLoginViewController.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace shelltest;
using testsupport::Person;
using testsupport::waitUntil;

namespace {

TEST(OfflineStartTest, TheSignInScreenSaysTheNetworkIsGone) {
    static testsupport::TestEnvironment environment(Reachability::kNotReachable,
                                                    testsupport::TestEnvironment::Time::Manual);
    freshSettings();
    app();
    ASSERT_TRUE(waitUntil([] { return loginScreen() && loginScreen()->isAppeared(); }));
    ASSERT_TRUE(testsupport::drainQueues());
    Person person(app().mainWindow());
    QWidget* banner = person.see(QStringLiteral("检测到网络断开..."));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(person.unreachable({banner}).isEmpty())
        << person.unreachable({banner}).join(u',').toStdString();
    EXPECT_FALSE(person.see(QStringLiteral("同步中...")));
    // The screen stays usable under it.
    EXPECT_TRUE(person.unreachable({loginScreen()->btnLogin()}).isEmpty());
    screenshot(QStringLiteral("signin-offline-before-any-sign-in.png"));
}

} // namespace
