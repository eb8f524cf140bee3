#include "app/Application.h"

#include "platform/log/Log.h"

#include <SQLiteCpp/Exception.h>

#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const SQLite::Exception& e) {
        Log::info(QStringLiteral("store error, the work at hand is dropped: %1 (%2)")
                      .arg(QString::fromUtf8(e.what()))
                      .arg(e.getErrorCode()));
        return false;
    } catch (...) {
        // Inside the handler the exception is still the current one, for the crash log.
        std::terminate();
    }
}
