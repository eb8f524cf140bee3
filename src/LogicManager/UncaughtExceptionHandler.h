#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <exception>
#include <functional>

// Catches an uncaught exception or a fatal signal, keeps the app's main
// loop turning until the agent has answered the crash dialog, then lets the
// process end the way it would have. Nothing installs it as the process's
// handler.
class UncaughtExceptionHandler {
public:
    static constexpr const char* kSignalExceptionName = "UncaughtExceptionHandlerSignalExceptionName";
    static constexpr const char* kSignalKey = "UncaughtExceptionHandlerSignalKey";
    static constexpr const char* kAddressesKey = "UncaughtExceptionHandlerAddressesKey";

    // What went wrong: an exception, or a signal described as one (name
    // kSignalExceptionName, the signal number under kSignalKey).
    struct Exception {
        QString name;
        QString reason;
        QVariantMap userInfo;
        // The exception itself, raised again at the end; empty for a signal.
        std::exception_ptr original;
    };

    // logout signs the agent out when the dialog's first button is chosen.
    explicit UncaughtExceptionHandler(std::function<void()> logout);

    // The current call stack, at most 128 frames, one text per frame.
    static QStringList backtrace();
    // Logs the reason, waits for the dialog's answer while the main loop
    // turns, restores the default handlers and ends the process with the
    // same exception or signal. Does not return.
    [[noreturn]] void handleException(const Exception& exception);
    // The crash dialog's answer: 0 logs out and lets the process end.
    void alertView(int clickedButtonAtIndex);
    // Crash reports travel through the crash reporting client; nothing is uploaded here.
    void uploadIepLogByReason(const QString& reason, const QString& userInfo);

    QString exceptionReason() const { return exceptionReason_; }
    QVariant exceptionUserInfo() const { return exceptionUserInfo_; }
    bool dismissed() const { return dismissed_; }

private:
    std::function<void()> logout_;
    QString exceptionReason_;
    QVariant exceptionUserInfo_;
    std::atomic<bool> dismissed_{false};
};
