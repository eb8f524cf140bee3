#pragma once

#include "platform/log/ErrorReporter.h"

// Sends every reported interface failure to the log-report service as one
// interface-error report; the report's own outcome is only logged.
class RequestErrorReporter : public ErrorReporter {
public:
    void reportRequestError(const QString& name, const QString& type, const QString& errorType,
                            const QString& remark) override;
};

// Installs the reporter for the whole process; called once at start-up.
void installRequestErrorReporter();
