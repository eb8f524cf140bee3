#pragma once

#include <QString>

#include <functional>

// The trap for a call that can only be a coding error: it keeps the call
// stack as the crash log and ends the process with a failure status.
class manager_debug {
public:
    // Where the call stack goes before the process ends (the persisted crash
    // log, once the app has installed it). Without a hook it is only logged.
    static void setCrashLogHook(std::function<void(const QString& callStack)> hook);

    [[noreturn]] static void manager();
};
