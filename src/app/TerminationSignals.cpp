/*
 * Carries a signal from its handler to the Qt event loop through a non-blocking socket pair:
 * onSignal() writes the signal number to end 0, and the notifier on end 1 wakes readSignal(),
 * which logs it and quits. Logging and quitting are not async-signal-safe, so they stay out of the
 * handler. The pair belongs to the process, and a later install() reuses it.
 */
#include "app/TerminationSignals.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read on the main thread; kept open for the
// process's life, so a signal arriving during shutdown still has somewhere to go.
int signalPipe[2] = {-1, -1};

// Restores errno because the interrupted code may be about to read it. When the buffer is full the
// byte is dropped, since blocking here would stall the interrupted thread.
void onSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::install() {
    if (signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
            Log::info(QStringLiteral("signals: cannot make the signal pipe: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
            signalPipe[0] = signalPipe[1] = -1;
            return false;
        }
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM}) {
        if (::sigaction(number, &action, nullptr) != 0) {
            Log::info(QStringLiteral("signals: cannot handle signal %1").arg(number));
            return false;
        }
    }
    return true;
}

void TerminationSignals::readSignal() {
    char byte = 0;
    // Drains all queued bytes before quitting; the non-blocking read returns -1 once the pair is
    // empty, which ends the loop.
    while (::read(signalPipe[1], &byte, 1) == 1) {
        Log::info(QStringLiteral("signals: %1 received, quitting")
                      .arg(byte == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM")));
    }
    QCoreApplication::quit();
}
