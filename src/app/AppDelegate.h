#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The application delegate: owns the main window and offers the app-wide
// services code everywhere relies on (reaching the main thread, reporting a
// failed interface call).
class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();

    static AppDelegate* shared();

    // Runs the block now on the main thread, or on the main thread while the caller waits.
    static void safeMainBlock(const std::function<void()>& block);
    void executeInMain(const std::function<void()>& block);

    // Sends one interface-error report to the log-report service.
    void reportRequestError(const QString& name, const QString& type, const QString& errorType,
                            const QString& remark);

    QWidget* window() const { return window_.get(); }
    void showWindow();

private:
    std::unique_ptr<QWidget> window_;
};
