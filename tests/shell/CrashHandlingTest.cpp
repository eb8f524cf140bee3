// An uncaught exception ends the program, after its crash log is written, with
// a non-zero status and within a bounded time; a pool task that throws and a
// store error on the main thread are errors, not crashes. Each case runs in a
// program of its own.
#include "platform/defaults/UserDefaults.h"
#include "testmain/ChildProgram.h"
#include "testmain/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    bool finished = false;
    // The status the program exited with; none when a signal ended it.
    std::optional<int> code;
    QByteArray out;
    QString crashLog;
};

Outcome runCrashingApp(const QString& mode) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("UserDefaults.ini"));
    testsupport::ChildProgram app(QStringLiteral(QW_CRASHING_APP), {settings, mode});
    Outcome run;
    // Bounded: the offscreen program shows no dialog and must not wait for one.
    run.finished = testsupport::waitUntil(
        [&] {
            run.out += app.read(0);
            return app.ended();
        },
        60000);
    run.out += app.read(0);
    app.kill();
    run.code = app.exitCode();
    run.crashLog = UserDefaults(settings).stringForKey(QStringLiteral("kCrashLog"));
    return run;
}

} // namespace

TEST(CrashHandling, AnUncaughtExceptionWritesTheCrashLogAndEndsNonZero) {
    const struct {
        const char* mode;
        const char* reason;
    } cases[] = {
        {"exception", "thrown by a main-thread task"},
        // The trap's report is its call stack, which names the program.
        {"trap", "shell_crashing_app"},
    };
    for (const auto& c : cases) {
        const Outcome run = runCrashingApp(QLatin1String(c.mode));
        ASSERT_TRUE(run.finished) << c.mode << ": the process hangs";
        ASSERT_TRUE(run.code.has_value()) << c.mode << ": ended by a signal";
        EXPECT_NE(*run.code, 0) << c.mode;
        EXPECT_FALSE(run.out.contains("alive")) << c.mode;
        EXPECT_TRUE(run.crashLog.contains(QLatin1String(c.reason)))
            << c.mode << ": " << run.crashLog.toStdString();
    }
}

// Neither a pool task that throws nor a store error on the main thread ends the agent's session:
// each is logged and the program runs its next task.
TEST(CrashHandling, FailuresThatAreErrorsNotCrashesLeaveTheProgramRunning) {
    for (const char* mode : {"pool-exception", "store-error"}) {
        const Outcome run = runCrashingApp(QLatin1String(mode));
        ASSERT_TRUE(run.finished) << mode << ": the process hangs";
        EXPECT_EQ(run.code, std::optional<int>(0)) << mode;
        EXPECT_TRUE(run.out.contains("alive")) << mode;
        EXPECT_TRUE(run.crashLog.isEmpty()) << mode << ": " << run.crashLog.toStdString();
    }
}
