#pragma once

#include <QString>

// Where failed interface calls are reported. The HTTP layer installs the
// reporter that sends them to the log-report service; until then reports are
// only logged.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void reportRequestError(const QString& name, const QString& type, const QString& errorType,
                                    const QString& remark) = 0;

    static void setShared(ErrorReporter* reporter);
    // Reports through the installed reporter; callable from any thread.
    static void report(const QString& name, const QString& type, const QString& errorType,
                       const QString& remark);
};
