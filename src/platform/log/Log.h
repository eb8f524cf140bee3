#pragma once

#include <QString>

#include <functional>

// Plain console logging. Every line that carries a secret (password, token,
// "aid", key, SMS code, push token) passes the secret through mask() first.
// Lines reach the console (stderr) within 50 ms, in the order they were logged,
// and all of them by the time the process exits.
class Log {
public:
    static void info(const QString& line);
    // Writes the lines still waiting, now: before the process ends by its own hand.
    static void flush();
    // Hides a secret: keeps at most its first two characters and its length.
    static QString mask(const QString& secret);
    // Receives every line as well as the console (the log store hooks in here), one line at a time. Once
    // it returns, the sink it replaced is neither running nor ever called again. What a sink logs itself
    // reaches the console, not the sink. A sink must not set a sink, nor wait for a thread that logs.
    static void setSink(std::function<void(const QString&)> sink);
};
