#pragma once

#include "platform/dispatch/Timer.h"

#include <QString>

class AppDelegate;

// Signs an account in through the sign-in screen as an agent would, declines
// the gesture lock it is then offered, and saves a picture of the main window
// once the main tab bar shows. Used when the app runs without a display.
class DemoSignIn {
public:
    static constexpr qint64 kPollMs = 200;
    static constexpr qint64 kGiveUpMs = 60000;

    DemoSignIn(AppDelegate& app, QString account, QString password, QString screenshotFile);

    // Reads {"account": ..., "password": ...}; "" on success, otherwise the reason.
    static QString readAccountFile(const QString& path, QString* account, QString* password);

    void start();

private:
    void step();
    void save(const QString& why);

    AppDelegate& app_;
    QString account_;
    QString password_;
    QString screenshotFile_;
    Timer poll_;
    qint64 waitedMs_ = 0;
    int settleTicks_ = 0;
    bool submitted_ = false;
};
