#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <exception>
#include <functional>

// What happens to an uncaught exception or a fatal signal: the crash log is
// written (kept for the upload after the next sign-in), the crash dialog shows
// where a window can show it, for a bounded time, and the process ends with a
// non-zero status.
class UncaughtExceptionHandler {
public:
    static constexpr const char* kSignalExceptionName = "UncaughtExceptionHandlerSignalExceptionName";
    static constexpr const char* kSignalKey = "UncaughtExceptionHandlerSignalKey";
    static constexpr const char* kAddressesKey = "UncaughtExceptionHandlerAddressesKey";
    // The status the process ends with after an uncaught exception.
    static constexpr int kExitStatus = 70;
    // How long the crash dialog waits for its answer.
    static constexpr int kDialogWaitMs = 30000;

    // What went wrong: an exception, or a signal described as one (name
    // kSignalExceptionName, the signal number under kSignalKey).
    struct Exception {
        QString name;
        QString reason;
        QVariantMap userInfo;
        std::exception_ptr original;
    };

    // Shows the crash dialog with the reason and hands its answer (the button's
    // index) to the block; answers false when no window can show it.
    using ShowDialog = std::function<bool(const QString& reason, std::function<void(int button)> answer)>;

    // logout signs the agent out when the dialog's first button is chosen.
    explicit UncaughtExceptionHandler(std::function<void()> logout, ShowDialog showDialog = {});

    // The current call stack, at most 128 frames, one text per frame.
    static QStringList backtrace();
    // The crash log of the exception: its name, reason and the call stack.
    static QString crashLogText(const Exception& exception, const QStringList& stack);
    // Logs the reason and writes the crash log; on the main thread shows the
    // dialog and waits for its answer, at most kDialogWaitMs; then ends the
    // process: a signal is raised again with its default action, an exception
    // ends it with kExitStatus. A second crash while this runs ends it at once.
    [[noreturn]] void handleException(const Exception& exception);
    // The crash dialog's answer: 0 logs out and lets the process end.
    void alertView(int clickedButtonAtIndex);
    // Crash reports travel through the stored crash log; nothing is uploaded here.
    void uploadIepLogByReason(const QString& reason, const QString& userInfo);

    QString exceptionReason() const { return exceptionReason_; }
    QVariant exceptionUserInfo() const { return exceptionUserInfo_; }
    bool dismissed() const { return dismissed_; }

private:
    std::function<void()> logout_;
    ShowDialog showDialog_;
    QString exceptionReason_;
    QVariant exceptionUserInfo_;
    std::atomic<bool> dismissed_{false};
};
