/*
 * Turns a numeric level, a function name and a message into one line and passes it to the
 * application log while QWConsole's flag is on; otherwise the line is not even built.
 */
#include "Log/QWLog.h"

#include "Log/QWConsole.h"
#include "platform/log/Log.h"

QString QWLog::line(unsigned level, const char* function, const QString& message) {
    QString levelText;
    switch (level) {
    case Trace:
        levelText = QStringLiteral("TRACE");
        break;
    case Warning:
        levelText = QStringLiteral("WARNING");
        break;
    case Error:
        levelText = QStringLiteral("ERROR");
        break;
    default:
        levelText = QStringLiteral("No Log Level");
        break;
    }
    // All three values go in through one arg call, so a "%1" inside a message stays as written.
    return QStringLiteral("%1-=>%2: %3").arg(levelText, QString::fromUtf8(function), message);
}

void QWLog::Log(unsigned level, const char* filemodel, const char* function, const QString& message) {
    (void)filemodel;
    if (QWConsole::isNeedLog()) {
        ::Log::info(line(level, function, message));
    }
}
