/*
 * Logs the call stack, hands it to the installed hook and ends the process. The mutex guards the
 * hook, which may be set from one thread while another is in the trap.
 */
#include "Utility/manager_debug.h"

#include "platform/log/Log.h"

#include <QMutex>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

namespace {
QMutex hookMutex;
std::function<void(const QString&)>& hookRef() {
    static std::function<void(const QString&)> hook;
    return hook;
}

QString callStackSymbols() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    // backtrace_symbols gives null when it cannot allocate; the stack text is then empty.
    for (int i = 0; symbols != nullptr && i < count; ++i) {
        lines.append(QString::fromLocal8Bit(symbols[i]));
    }
    // The strings lie in the same block as the array, so one free releases all.
    std::free(symbols);
    return lines.join(u'\n');
}
} // namespace

void manager_debug::setCrashLogHook(std::function<void(const QString& callStack)> hook) {
    QMutexLocker lock(&hookMutex);
    hookRef() = std::move(hook);
}

void manager_debug::manager() {
    const QString stack = callStackSymbols();
    Log::info(QStringLiteral("manager sent to a value that has none; call stack:\n%1").arg(stack));
    std::function<void(const QString&)> hook;
    {
        // The hook is copied under the lock and called outside it, so a hook that calls
        // setCrashLogHook does not deadlock.
        QMutexLocker lock(&hookMutex);
        hook = hookRef();
    }
    if (hook) {
        hook(stack);
    }
    Log::flush();
    std::fflush(nullptr);
    // No static destructors: the process is in a state no one planned for.
    std::_Exit(EXIT_FAILURE);
}
