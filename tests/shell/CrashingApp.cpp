// The application's crash handling in a program of its own, for the tests that
// watch it end. Arguments: the settings file and what goes wrong: "exception"
// (thrown by a task on the main thread), "pool-exception" (thrown on a pool
// thread, logged, and the pool goes on), "store-error" (a store error met by a task on the main thread) or
// "trap" (a debug trap sprung by a task on the main thread).
// Prints "alive" when the main loop runs on after the task.
#include "Utility/manager_debug.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    Application app(argc, argv);
    if (argc < 3) {
        return 2;
    }
    UserDefaults::setStandardPath(QString::fromLocal8Bit(argv[1]));
    const QByteArray mode = argv[2];
    AppDelegate delegate;
    delegate.addCrashReporter();
    delegate.showWindow();
    if (mode == "pool-exception") {
        // A pool task that throws is logged and the pool goes on: the next task still runs.
        dispatch::runOnPool([] { throw std::runtime_error("thrown on a pool thread"); });
        dispatch::runOnPool([] {
            dispatch::runOnMain([] {
                std::puts("alive");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
        return app.exec();
    }
    dispatch::runOnMain([mode] {
        if (mode == "exception") {
            throw std::runtime_error("thrown by a main-thread task");
        }
        if (mode == "trap") {
            manager_debug::manager();
        }
        if (mode == "store-error") {
            throw SQLite::Exception("database disk image is malformed", SQLITE_CORRUPT);
        }
    });
    dispatch::runOnMain([] {
        std::puts("alive");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
