#pragma once

#include <QString>

// Levelled console lines for the diagnostics console's users: printed only
// while the console runs, never stored.
class QWLog {
public:
    enum Level : unsigned { Trace = 0, Warning = 1, Error = 2 };

    // "LEVEL-=>function: message"; the file name is taken but not written.
    static void Log(unsigned level, const char* filemodel, const char* function, const QString& message);
    // The line Log prints.
    static QString line(unsigned level, const char* function, const QString& message);
};
