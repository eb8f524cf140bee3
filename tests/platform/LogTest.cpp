#include "platform/log/Log.h"
#include "platform/log/ErrorReporter.h"
#include "platform/log/LogLevel.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(Log, MaskKeepsNoMoreThanAShortPrefixAndTheLength) {
    struct Row {
        QString secret;
        QString masked;
    } rows[] = {
        {QString(), QString()},
        {QStringLiteral("123456"), QStringLiteral("***(6)")},
        {QStringLiteral("abcdefgh"), QStringLiteral("***(8)")},
        {QStringLiteral("tok-0123456789abcdef"), QStringLiteral("to***(20)")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Log::mask(row.secret), row.masked) << row.secret.toStdString();
    }
}

TEST(Log, SinkReceivesEveryLine) {
    QStringList seen;
    Log::setSink([&](const QString& line) { seen << line; });
    Log::info(QStringLiteral("登录成功"));
    Log::setSink(nullptr);
    Log::info(QStringLiteral("not seen"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("登录成功")});
}

TEST(Log, LinesBelowTheThresholdAreDroppedAndOthersCarryTheirLevel) {
    QStringList seen;
    Log::setSink([&](const QString& line) { seen << line; });
    const LogLevel::Level saved = LogLevel::threshold();
    struct Row {
        LogLevel::Level threshold;
        QStringList kept;
    } rows[] = {
        {LogLevel::Debug, {"[debug] d", "i", "[warning] w", "[error] e"}},
        {LogLevel::Info, {"i", "[warning] w", "[error] e"}},
        {LogLevel::Error, {"[error] e"}},
    };
    for (const Row& row : rows) {
        seen.clear();
        LogLevel::setThreshold(row.threshold);
        EXPECT_EQ(LogLevel::enabled(LogLevel::Debug), row.threshold == LogLevel::Debug);
        LogLevel::debug(QStringLiteral("d"));
        Log::info(QStringLiteral("i"));
        LogLevel::warning(QStringLiteral("w"));
        LogLevel::error(QStringLiteral("e"));
        EXPECT_EQ(seen, row.kept);
    }
    LogLevel::setThreshold(saved);
    Log::setSink(nullptr);
}

TEST(Log, ConsoleGetsEveryLineOnceInEachThreadsOrder) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    Log::flush();
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(::dup2(capture.handle(), STDERR_FILENO), 0);
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                Log::info(QStringLiteral("thread %1 line %2").arg(t).arg(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Log::flush();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    QFile file(capture.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<int> next(kThreads, 0);
    int lines = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4 || words[0] != "thread") {
            continue;
        }
        const int t = words[1].toInt();
        ASSERT_EQ(words[3].toInt(), next[t]) << "thread " << t;
        ++next[t];
        ++lines;
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

// What a sink logs itself goes to the console, and the sink is not called from inside itself: it would wait
// for its own lock for ever. A watchdog ends the program rather than let the test hang.
TEST(Log, ASinkThatLogsGoesOnAndItsLineReachesTheConsole) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    Log::flush();
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(::dup2(capture.handle(), STDERR_FILENO), 0);
    QStringList seen;
    std::promise<void> done;
    std::thread logging([&] {
        Log::setSink([&](const QString& line) {
            seen << line;
            Log::info(QStringLiteral("the sink saw: ") + line);
        });
        Log::info(QStringLiteral("a line"));
        Log::setSink(nullptr);
        done.set_value();
    });
    if (done.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ::dup2(saved, STDERR_FILENO);
        ADD_FAILURE() << "a sink that logs hangs the log";
        std::fflush(stdout);
        std::_Exit(1);
    }
    logging.join();
    Log::flush();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    EXPECT_EQ(seen, QStringList{QStringLiteral("a line")});
    QFile file(capture.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_TRUE(lines.contains("a line"));
    EXPECT_TRUE(lines.contains("the sink saw: a line"));
}

TEST(ErrorReporter, ReportsGoToTheInstalledReporter) {
    struct Recorder : ErrorReporter {
        QStringList got;
        void reportRequestError(const QString& n, const QString& t, const QString& e,
                                const QString& r) override {
            got = {n, t, e, r};
        }
    } recorder;
    ErrorReporter::setShared(&recorder);
    ErrorReporter::report(QStringLiteral("json"), QStringLiteral("jsonErr"), QStringLiteral("2"),
                          QStringLiteral("x"));
    ErrorReporter::setShared(nullptr);
    EXPECT_EQ(recorder.got, (QStringList{QStringLiteral("json"), QStringLiteral("jsonErr"),
                                         QStringLiteral("2"), QStringLiteral("x")}));
}
