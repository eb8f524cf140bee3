#include "LogicManager/UncaughtExceptionHandler.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDebug>

#include <csignal>
#include <cstdlib>
#include <execinfo.h>

UncaughtExceptionHandler::UncaughtExceptionHandler(std::function<void()> logout)
    : logout_(std::move(logout)) {}

QStringList UncaughtExceptionHandler::backtrace() {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    char** symbols = ::backtrace_symbols(frames, count);
    QStringList out;
    for (int i = 0; symbols && i < count; ++i) {
        out.append(QString::fromLocal8Bit(symbols[i]));
    }
    std::free(symbols);
    return out;
}

void UncaughtExceptionHandler::handleException(const Exception& exception) {
    exceptionReason_ = exception.reason;
    exceptionUserInfo_ = exception.userInfo.value(QLatin1String(kAddressesKey));
    Log::info(QStringLiteral("crash reason:%1").arg(exception.reason));
    Log::flush();
    QString userInfo;
    QDebug(&userInfo) << exception.userInfo;
    uploadIepLogByReason(exception.reason, userInfo);

    while (!dismissed_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    Log::flush();
    std::set_terminate(nullptr);
    for (int sig : {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE}) {
        std::signal(sig, SIG_DFL);
    }
    if (exception.name == QLatin1String(kSignalExceptionName)) {
        std::raise(exception.userInfo.value(QLatin1String(kSignalKey)).toInt());
    } else if (exception.original) {
        std::rethrow_exception(exception.original);
    }
    std::abort();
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
