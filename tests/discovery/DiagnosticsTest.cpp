#include "LogicManager/LeakManager.h"
#include "LogicManager/UncaughtExceptionHandler.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include "testmain/TestSupport.h"

#include <QStringList>

#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink([this](const QString& line) { lines.append(line); });
    }
    void TearDown() override { Log::setSink(nullptr); }

    QStringList lines;
};

} // namespace

TEST_F(Diagnostics, LeakCheckReportsAScreenStillAliveAfterLeaving) {
    auto* root = new ViewController;
    NavigationController nav(root);
    EXPECT_EQ(LeakManager::checkStatus(root), 1);

    LeakManager& leaks = LeakManager::sharedManager();
    auto* kept = new ViewController;
    auto* freed = new ViewController;
    EXPECT_EQ(LeakManager::checkStatus(kept), 0);
    for (ViewController* screen : {kept, freed, root}) {
        leaks.viewControllerWillDisAppear(screen);
        leaks.viewControllerDidDisAppear(screen);
    }
    delete freed;
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(lines.filter(QStringLiteral("leak check: ViewController is still alive")).size(), 1);
    delete kept;
}

TEST_F(Diagnostics, CrashDialogAnswers) {
    int logouts = 0;
    UncaughtExceptionHandler handler([&] { ++logouts; });
    handler.alertView(1);
    EXPECT_FALSE(handler.dismissed());
    EXPECT_TRUE(lines.contains(QStringLiteral("ssssssss")));
    handler.alertView(0);
    EXPECT_TRUE(handler.dismissed());
    EXPECT_EQ(logouts, 1);

    const QStringList stack = UncaughtExceptionHandler::backtrace();
    EXPECT_FALSE(stack.isEmpty());
    EXPECT_LE(stack.size(), 128);
}

using DiagnosticsDeathTest = Diagnostics;

TEST_F(DiagnosticsDeathTest, HandlerWaitsForTheDialogThenEndsWithTheSameSignalOrException) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto crash = [](UncaughtExceptionHandler::Exception exception) {
        UncaughtExceptionHandler handler([] { std::fprintf(stderr, "logged out\n"); });
        // The dialog is answered on a later turn of the main loop, which the handler keeps turning.
        dispatch::runOnMain([&handler] { handler.alertView(0); });
        handler.handleException(exception);
    };
    UncaughtExceptionHandler::Exception signal{
        QString::fromLatin1(UncaughtExceptionHandler::kSignalExceptionName),
        QStringLiteral("Signal 4 was raised."),
        {{QString::fromLatin1(UncaughtExceptionHandler::kSignalKey), SIGILL}},
        nullptr};
    EXPECT_EXIT(crash(signal), testing::KilledBySignal(SIGILL),
                "crash reason:Signal 4 was raised.(.|\n)*logged out");

    UncaughtExceptionHandler::Exception thrown{QStringLiteral("std::runtime_error"),
                                               QStringLiteral("boom"),
                                               {},
                                               std::make_exception_ptr(std::runtime_error("boom"))};
    // Raised again from the terminate handler it would run in, the exception ends the process.
    auto fromTerminateHandler = [&]() noexcept { crash(thrown); };
    EXPECT_EXIT(fromTerminateHandler(), testing::KilledBySignal(SIGABRT), "crash reason:boom");
}
