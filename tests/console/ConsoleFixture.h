#pragma once

#include "platform/ui/Window.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The app's main window (offscreen) for the console to grab and inspect.
class WindowShell {
public:
    WindowShell();
    QWidget* window() { return &window_; }

private:
    Window window_;
};

// A folder of its own for the stores and settings, a window, and the console
// started on a free loopback port with "Setting_Log" on.
class ConsoleFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    struct Reply {
        int status = 0;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    // A request over loopback with Qt's HTTP client; the token is added unless told otherwise.
    static Reply request(const QByteArray& method, const QString& pathAndQuery, bool withToken = true);
    static Reply get(const QString& pathAndQuery, bool withToken = true) {
        return request("GET", pathAndQuery, withToken);
    }
    // The bytes a raw request line gets back, for paths a client would tidy first.
    static QByteArray rawRequest(const QByteArray& line);
    // Adds a log record dated seconds after a fixed moment.
    static void addLog(int level, const QString& content, int seconds);

    static QTemporaryDir& folder();
    std::unique_ptr<WindowShell> shell_;
};
