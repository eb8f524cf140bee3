#pragma once

#include <QString>

#include <functional>

// Plain console logging in four levels. Every line that carries a secret (password, token,
// "aid", key, SMS code, push token) passes the secret through mask() first.
// Lines reach the console (stderr) within 50 ms, in the order they were logged,
// and all of them by the time the process exits. Lines below the threshold are dropped; the
// threshold is info unless the environment variable QW_LOG_LEVEL names another level.
class Log {
public:
    enum class Level { Debug, Info, Warning, Error };

    static void debug(const QString& line);
    static void info(const QString& line);
    static void warning(const QString& line);
    static void error(const QString& line);
    static void write(Level level, const QString& line);
    // Whether a line of this level is kept: asked before building a costly line.
    static bool enabled(Level level);
    static void setThreshold(Level level);
    static Level threshold();
    // Writes the lines still waiting, now: before the process ends by its own hand.
    static void flush();
    // Hides a secret: keeps at most its first two characters and its length.
    static QString mask(const QString& secret);
    // Receives every kept line as well as the console (the log store hooks in here). A line of
    // another level than info starts with its level's name in brackets ("[error] ...").
    static void setSink(std::function<void(const QString&)> sink);
};
