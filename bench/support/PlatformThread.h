#pragma once

#include "LoopbackPlatform.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// The local platform (message server and HTTP services on loopback) on a thread of its own, as the real
// platform runs beside the app on a machine of its own: it reads, answers and writes there, so that what a
// benchmark measures on the app's main thread is the app's work alone. Made and ended on the main thread;
// the platform itself is made, used and destroyed on its thread only (through run()).
class PlatformThread {
public:
    PlatformThread();
    ~PlatformThread();
    PlatformThread(const PlatformThread&) = delete;
    PlatformThread& operator=(const PlatformThread&) = delete;

    // Starts the servers on the platform's thread, then points the client at them and signs the agent in
    // from the calling (main) thread; answers "" or what failed.
    QString startAndSignIn(const QString& folder);

    // Runs work on the platform's thread, with the platform, and waits until it is done. Objects the work
    // makes there (a timer that writes at a pace) live on that thread; a later run() ends them.
    void run(const std::function<void(testsupport::LoopbackPlatform&)>& work);

    // The processor time the platform's thread has used, in ms.
    double threadMs();

private:
    QThread thread_;
    QObject* context_; // lives on the platform's thread
    std::unique_ptr<testsupport::LoopbackPlatform> platform_;
};
