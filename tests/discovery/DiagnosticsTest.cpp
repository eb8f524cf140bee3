/*
 * Checks how faults are reported: the log line for a screen that outlives its departure, the
 * answers to the crash dialog, and the log and end of a process that crashed. The first two cases
 * run in place and read the log through a sink that the fixture installs. The crash case runs its
 * handler in child processes, so it judges them by their stderr, the way they ended and a settings
 * file they leave behind.
 */
#include "LogicManager/UncaughtExceptionHandler.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "view/LeakManager.h"

#include "testmain/TestSupport.h"

#include <QFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink([this](const QString& line) { lines.append(line); });
    }
    // The sink captures the fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { Log::setSink(nullptr); }

    QStringList lines;
};

} // namespace

TEST_F(Diagnostics, LeakCheckReportsAScreenStillAliveAfterLeaving) {
    auto* root = new ViewController;
    NavigationController nav(root);
    // A screen held by a navigation controller answers 1; one in none, like kept below, answers 0.
    EXPECT_EQ(LeakManager::checkStatus(root), 1);

    LeakManager& leaks = LeakManager::sharedManager();
    auto* kept = new ViewController;
    auto* freed = new ViewController;
    EXPECT_EQ(LeakManager::checkStatus(kept), 0);
    for (ViewController* screen : {kept, freed, root}) {
        leaks.viewControllerWillDisAppear(screen);
        leaks.viewControllerDidDisAppear(screen);
    }
    // Deleted before the queues are drained, so it is gone when the check runs. With root still in
    // nav, only kept is left to report: three screens leave, one line is logged.
    delete freed;
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(lines.filter(QStringLiteral("leak check: ViewController is still alive")).size(), 1);
    delete kept;
}

TEST_F(Diagnostics, CrashDialogAnswers) {
    int logouts = 0;
    UncaughtExceptionHandler handler([&] { ++logouts; });
    // Answer 1 leaves the dialog open, answer 0 dismisses it; both together log out once.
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

// Each case runs in a child process; the crash log goes to a settings file both can name.
TEST_F(DiagnosticsDeathTest, HandlerWritesTheCrashLogAwaitsTheDialogThenEndsNonZero) {
    // This style starts the test program anew for each death statement, so the settings path must
    // come out the same in parent and child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString settings = testsupport::artifactDir() + QStringLiteral("/diagnostics-crash.ini");
    auto crash = [&settings](UncaughtExceptionHandler::Exception exception, bool dialog) {
        UserDefaults::setStandardPath(settings);
        UncaughtExceptionHandler handler([] { std::fprintf(stderr, "logged out\n"); },
                                         [dialog](const QString&, std::function<void(int)> answer) {
                                             // False says that no dialog could be shown, so the
                                             // handler must end the process without waiting for an
                                             // answer.
                                             if (!dialog) {
                                                 return false;
                                             }
                                             // Answered on a later turn of the main loop, which the
                                             // handler keeps turning.
                                             dispatch::runOnMain([answer] { answer(0); });
                                             return true;
                                         });
        handler.handleException(exception);
    };
    auto crashLog = [&settings] { return UserDefaults(settings).stringForKey(QStringLiteral("kCrashLog")); };

    // A log left by an earlier run would otherwise pass for this one's.
    QFile::remove(settings);
    UncaughtExceptionHandler::Exception signal{
        QString::fromLatin1(UncaughtExceptionHandler::kSignalExceptionName),
        QStringLiteral("Signal 4 was raised."),
        {{QString::fromLatin1(UncaughtExceptionHandler::kSignalKey), SIGILL}},
        nullptr};
    // The child must die of the signal itself, not exit with a code, and the reason must reach
    // stderr before the logout that answer 0 sets off.
    EXPECT_EXIT(crash(signal, true), testing::KilledBySignal(SIGILL),
                "crash reason:Signal 4 was raised.(.|\n)*logged out");
    EXPECT_TRUE(
        crashLog().startsWith(QStringLiteral("UncaughtExceptionHandlerSignalExceptionName: Signal 4")))
        << crashLog().toStdString();

    QFile::remove(settings);
    UncaughtExceptionHandler::Exception thrown{QStringLiteral("std::runtime_error"),
                                               QStringLiteral("boom"),
                                               {},
                                               std::make_exception_ptr(std::runtime_error("boom"))};
    // From the terminate handler it runs in; no window can show the dialog here.
    auto fromTerminateHandler = [&]() noexcept { crash(thrown, false); };
    // Without a signal the process ends with the handler's own exit status.
    EXPECT_EXIT(fromTerminateHandler(), testing::ExitedWithCode(UncaughtExceptionHandler::kExitStatus),
                "crash reason:boom");
    EXPECT_TRUE(crashLog().startsWith(QStringLiteral("std::runtime_error: boom")))
        << crashLog().toStdString();
}
