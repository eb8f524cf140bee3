// An uncaught exception ends the program, after its crash log is written, with
// a non-zero status and within a bounded time; a store error on the main
// thread is an error, not a crash. Each case runs in a program of its own.
#include "platform/defaults/UserDefaults.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QByteArray out;
    QString crashLog;
};

Outcome runCrashingApp(const QString& mode) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("UserDefaults.ini"));
    QProcess app;
    app.start(QStringLiteral(QW_CRASHING_APP), {settings, mode});
    Outcome run;
    // Bounded: the offscreen program shows no dialog and must not wait for one.
    run.finished = app.waitForFinished(60000);
    if (!run.finished) {
        app.kill();
        app.waitForFinished();
    }
    run.status = app.exitStatus();
    run.code = app.exitCode();
    run.out = app.readAllStandardOutput();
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
    };
    for (const auto& c : cases) {
        const Outcome run = runCrashingApp(QLatin1String(c.mode));
        ASSERT_TRUE(run.finished) << c.mode << ": the process hangs";
        EXPECT_EQ(run.status, QProcess::NormalExit) << c.mode;
        EXPECT_NE(run.code, 0) << c.mode;
        EXPECT_FALSE(run.out.contains("alive")) << c.mode;
        EXPECT_TRUE(run.crashLog.contains(QLatin1String(c.reason)))
            << c.mode << ": " << run.crashLog.toStdString();
    }
}

// A pool task that throws must not end the agent's session: it is logged and the pool runs the next task.
TEST(CrashHandling, AnExceptionOnAPoolThreadIsLoggedAndTheProgramGoesOn) {
    const Outcome run = runCrashingApp(QStringLiteral("pool-exception"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.contains("alive"));
    EXPECT_TRUE(run.crashLog.isEmpty());
}

TEST(CrashHandling, AStoreErrorOnTheMainThreadIsAnErrorNotACrash) {
    const Outcome run = runCrashingApp(QStringLiteral("store-error"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.contains("alive"));
    EXPECT_TRUE(run.crashLog.isEmpty());
}
