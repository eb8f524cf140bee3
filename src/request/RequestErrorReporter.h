#pragma once

#include "platform/log/ErrorReporter.h"
#include "protocol/SessionFacts.h"

#include <QMutex>

#include <functional>
#include <memory>

// Sends every reported interface failure to the log-report service as one
// interface-error report; the report's own outcome is only logged. A failure
// is reported through a process-wide hook that knows no session: the report
// goes with the facts its source answers at that moment.
class RequestErrorReporter : public ErrorReporter {
public:
    using FactsSource = std::function<std::shared_ptr<const SessionFacts>()>;

    // Any thread.
    void setFacts(FactsSource facts);
    void reportRequestError(const QString& name, const QString& type, const QString& errorType,
                            const QString& remark) override;

private:
    QMutex mutex_;
    FactsSource facts_; // guarded by mutex_
};

// Installs the reporter for the whole process, its reports going with the facts
// of that source (it replaces the source of an earlier call).
void installRequestErrorReporter(RequestErrorReporter::FactsSource facts);
