#pragma once

#include <QString>

// The levels of the log (Log.h): lines below the threshold are dropped, and a line of another level
// than info starts with its level's name in brackets ("[error] ..."), on the console and in the log
// store alike. Log::info writes at info. The threshold is info unless the environment variable
// QW_LOG_LEVEL names another level (debug, warning, error).
class LogLevel {
public:
    enum Level { Debug, Info, Warning, Error };

    static void debug(const QString& line);
    static void warning(const QString& line);
    static void error(const QString& line);
    static void write(Level level, const QString& line);
    // Whether a line of this level is kept: asked before building a costly line.
    static bool enabled(Level level);
    static void setThreshold(Level level);
    static Level threshold();
};
