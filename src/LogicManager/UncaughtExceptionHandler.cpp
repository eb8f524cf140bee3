/*
 * Carries one crash, described as an Exception, through a stored log and an optional dialog to the
 * end of the process. handleException drives the whole path, and alertView feeds the dialog's
 * answer back by setting the dismissed flag that the wait loop polls. The log is stored and
 * flushed before the dialog shows, so it is kept even when nobody answers.
 */
#include "LogicManager/UncaughtExceptionHandler.h"

#include "LogicManager/UserDefaulManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <execinfo.h>

namespace {
// Shared by all handler objects and not reset, so only the first crash gets past the exchange in
// handleException.
std::atomic<bool> handling{false};
} // namespace

UncaughtExceptionHandler::UncaughtExceptionHandler(std::function<void()> logout, ShowDialog showDialog)
    : logout_(std::move(logout)), showDialog_(std::move(showDialog)) {}

QStringList UncaughtExceptionHandler::backtrace() {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    char** symbols = ::backtrace_symbols(frames, count);
    QStringList out;
    // backtrace_symbols gives null when it cannot allocate; the loop then adds nothing and the
    // stack is empty.
    for (int i = 0; symbols && i < count; ++i) {
        out.append(QString::fromLocal8Bit(symbols[i]));
    }
    // The texts lie in the same block as the array, so this one call releases them all.
    std::free(symbols);
    return out;
}

QString UncaughtExceptionHandler::crashLogText(const Exception& exception, const QStringList& stack) {
    return QStringLiteral("%1: %2\n%3").arg(exception.name, exception.reason, stack.join(QLatin1Char('\n')));
}

void UncaughtExceptionHandler::handleException(const Exception& exception) {
    if (handling.exchange(true)) {
        // Crashed again while handling the first: nothing more is safe to do.
        std::_Exit(kExitStatus);
    }
    exceptionReason_ = exception.reason;
    exceptionUserInfo_ = exception.userInfo.value(QLatin1String(kAddressesKey));
    Log::info(QStringLiteral("crash reason:%1").arg(exception.reason));
    UserDefaulManager::addCrashLog(crashLogText(exception, backtrace()));
    Log::flush();
    QString userInfo;
    QDebug(&userInfo) << exception.userInfo;
    uploadIepLogByReason(exception.reason, userInfo);

    // Widgets live on the main thread only; a crash elsewhere ends without the dialog.
    if (showDialog_ && QCoreApplication::instance() && dispatch::isMainThread() &&
        showDialog_(exception.reason, [this](int button) { alertView(button); })) {
        const QDeadlineTimer deadline(kDialogWaitMs);
        // The answer arrives through the event loop, which this blocking call has to run itself.
        while (!dismissed_ && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        if (!dismissed_) {
            Log::info(QStringLiteral("crash dialog not answered in time"));
        }
    }

    Log::flush();
    // Default handling is restored first, so that the raise below takes the signal's default
    // action.
    std::set_terminate(nullptr);
    for (int sig : {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE}) {
        std::signal(sig, SIG_DFL);
    }
    if (exception.name == QLatin1String(kSignalExceptionName)) {
        std::raise(exception.userInfo.value(QLatin1String(kSignalKey)).toInt());
    }
    // Ends the process without running static destructors or atexit handlers.
    std::_Exit(kExitStatus);
}

void UncaughtExceptionHandler::alertView(int clickedButtonAtIndex) {
    if (clickedButtonAtIndex == 0) {
        dismissed_ = true;
        if (logout_) {
            logout_();
        }
    } else if (clickedButtonAtIndex == 1) {
        Log::info(QStringLiteral("ssssssss"));
    }
}

void UncaughtExceptionHandler::uploadIepLogByReason(const QString&, const QString&) {}
