#pragma once

#include <QString>

#include <functional>

class MyHTTPConnection;

// The diagnostics console: a small web site served on port 8019 (a setting)
// to support staff on the agent's network, started only while the setting
// "Setting_Log" is on. Every request must carry the access token, which is
// new at every start. Main thread only.
class QWConsole {
public:
    static constexpr const char* kLogSettingKey = "Setting_Log";
    static constexpr const char* kPortSettingKey = "ConsolePort";
    static constexpr int kDefaultPort = 8019;

    // With "Setting_Log" on: turns the console log lines on and starts a new
    // server in place of any earlier one. A start that fails is logged.
    static void initializeLog();
    // Back in the foreground: the existing server listens again if it stopped;
    // without one, the failed start is logged.
    static void restart();
    static bool isNeedLog();

    // The running server, or nullptr.
    static MyHTTPConnection* server();
    // The listening port, or 0 when the console does not listen.
    static quint16 port();
    // The access token of the running server; empty when none runs.
    static QString token();

    // What ends the process after a new server configuration was stored;
    // by default the application quits through its event loop. Tests replace it.
    static void setQuitHandler(std::function<void()> quit);
    static void quit();
    // Stops and forgets the server (tests).
    static void stop();
};
