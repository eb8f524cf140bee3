#pragma once

#include <QApplication>

// The application object. Every event on the main thread reaches its receiver
// through notify(), so an exception that escapes a handler stops here instead
// of unwinding through the event loop. A store error is an error of the work
// at hand: it is logged, the event is dropped and the program goes on. Any
// other exception is a crash, for the process's terminate handler.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
