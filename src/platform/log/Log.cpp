#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Guards the sink, and is held while the sink runs: once setSink returns, the sink it replaced is not
// running on any thread and is never called again, so its owner may free what it writes into.
std::mutex sinkMutex;
std::function<void(const QString&)>& sinkRef() {
    static std::function<void(const QString&)> sink;
    return sink;
}

// Lines wait here and a thread of their own hands them to the console every 50 ms, so
// that a line costs its caller no system call. Once the process is exiting, lines go
// out at once.
class Console {
public:
    static Console& shared() {
        // Never destroyed: lines logged during static destruction still have somewhere to go.
        static Console* console = [] {
            auto* c = new Console;
            std::atexit([] { shared().exiting(); });
            return c;
        }();
        return *console;
    }

    void append(const QByteArray& text) {
        bool now;
        {
            std::lock_guard lock(pendingMutex_);
            pending_.append(text.constData(), size_t(text.size()));
            pending_ += '\n';
            now = exiting_;
        }
        if (now) {
            flush();
        }
    }

    void flush() {
        // One writer at a time, so lines reach the console in the order they were logged.
        std::lock_guard writing(writeMutex_);
        {
            // The two buffers trade places and keep their room, so appending seldom allocates.
            std::lock_guard lock(pendingMutex_);
            pending_.swap(writing_);
        }
        for (size_t done = 0; done < writing_.size();) {
            const ssize_t n = ::write(STDERR_FILENO, writing_.data() + done, writing_.size() - done);
            if (n <= 0) {
                break; // nowhere to write: the lines are dropped, the caller never blocks on them
            }
            done += size_t(n);
        }
        writing_.clear();
    }

private:
    Console() {
        std::thread([this] {
            std::unique_lock lock(pendingMutex_);
            while (!exiting_) {
                wake_.wait_for(lock, std::chrono::milliseconds(50));
                lock.unlock();
                flush();
                lock.lock();
            }
        }).detach();
    }

    void exiting() {
        {
            std::lock_guard lock(pendingMutex_);
            exiting_ = true;
        }
        wake_.notify_one();
        flush();
    }

    std::mutex writeMutex_;
    std::mutex pendingMutex_;
    std::condition_variable wake_;
    std::string pending_;  // guarded by pendingMutex_
    std::string writing_;  // guarded by writeMutex_
    bool exiting_ = false; // guarded by pendingMutex_
};

} // namespace

namespace {

LogLevel::Level levelFromEnvironment() {
    const QByteArray name = qgetenv("QW_LOG_LEVEL").trimmed().toLower();
    if (name == "debug")
        return LogLevel::Debug;
    if (name == "warning")
        return LogLevel::Warning;
    if (name == "error")
        return LogLevel::Error;
    return LogLevel::Info;
}

std::atomic<LogLevel::Level>& thresholdRef() {
    static std::atomic<LogLevel::Level> level{levelFromEnvironment()};
    return level;
}

QString tagged(LogLevel::Level level, const QString& line) {
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("[debug] ") + line;
    case LogLevel::Warning:
        return QStringLiteral("[warning] ") + line;
    case LogLevel::Error:
        return QStringLiteral("[error] ") + line;
    case LogLevel::Info:
        break;
    }
    return line;
}

} // namespace

void LogLevel::debug(const QString& line) {
    write(Debug, line);
}

void Log::info(const QString& line) {
    LogLevel::write(LogLevel::Info, line);
}

void LogLevel::warning(const QString& line) {
    write(Warning, line);
}

void LogLevel::error(const QString& line) {
    write(Error, line);
}

bool LogLevel::enabled(Level level) {
    return level >= thresholdRef().load(std::memory_order_relaxed);
}

void LogLevel::setThreshold(Level level) {
    thresholdRef().store(level);
}

LogLevel::Level LogLevel::threshold() {
    return thresholdRef().load();
}

void LogLevel::write(Level level, const QString& text) {
    if (!enabled(level)) {
        return;
    }
    const QString line = tagged(level, text);
    Console::shared().append(line.toUtf8());
    // A line the sink logs itself goes to the console only: the sink is never called from inside itself,
    // where it would wait for the lock its own call holds.
    thread_local bool inSink = false;
    if (inSink) {
        return;
    }
    const std::lock_guard lock(sinkMutex);
    if (const auto& sink = sinkRef()) {
        struct Inside {
            Inside() { inSink = true; }
            ~Inside() { inSink = false; }
        } inside;
        sink(line);
    }
}

void Log::flush() {
    Console::shared().flush();
}

QString Log::mask(const QString& secret) {
    if (secret.isEmpty()) {
        return QString();
    }
    const QString head = secret.size() > 8 ? secret.left(2) : QString();
    return QStringLiteral("%1***(%2)").arg(head).arg(secret.size());
}

void Log::setSink(std::function<void(const QString&)> sink) {
    std::function<void(const QString&)> replaced;
    {
        const std::lock_guard lock(sinkMutex);
        replaced = std::exchange(sinkRef(), std::move(sink));
    }
}
