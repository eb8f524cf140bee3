#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a normal quit of the main loop, so that the
// application's usual way out runs (the session's "out", the store closed)
// instead of the process dying where it stands. The signal handler only
// writes a byte into a pipe; the main loop reads it and quits.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Installs the handlers; false (after a log line) when the pipe cannot be made.
    [[nodiscard]] bool install();

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> notifier_;
};
