#pragma once

// What the presenter tests share: the program's one test environment on a manual clock, the message
// server and HTTP services on loopback for each test, and an agent signed in by the test, so that each
// test has a store of its own. GoogleTest, so tests only.
#include "LoopbackPlatform.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

namespace testsupport {

class SignedInTest : public ::testing::Test {
public:
    // One for the whole program: the facade keeps using what it installs.
    static TestEnvironment& environment() {
        static auto* environment = new TestEnvironment(Reachability::kViaWiFi, TestEnvironment::Time::Manual);
        return *environment;
    }

protected:
    void SetUp() override {
        env = &environment();
        ASSERT_EQ(platform.start(env->folder()), QString());
        ASSERT_EQ(pointClientAt(platform.endpointsFile), QString());
    }
    void TearDown() override {
        LogicManager::sharedLogicManager().logout();
        EXPECT_TRUE(drainQueues());
    }
    // Signs in an agent the server learns now.
    void signIn(const QString& pin, const QString& password = QStringLiteral("secret-p")) {
        platform.server.addAccount(pin, password);
        ASSERT_EQ(testsupport::signIn(pin, password), QString());
        session = CurrentSession::current();
        ASSERT_TRUE(session && session->store());
    }

    TestEnvironment* env = nullptr;
    LoopbackPlatform platform;
    std::shared_ptr<Session> session;
};

} // namespace testsupport
