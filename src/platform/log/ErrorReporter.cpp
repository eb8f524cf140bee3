/*
 * Passes a failed call to the reporter held in one atomic pointer, or logs it while that pointer
 * is null.
 */
#include "platform/log/ErrorReporter.h"

#include "platform/log/Log.h"

#include <atomic>

namespace {
std::atomic<ErrorReporter*> shared{nullptr};
}

void ErrorReporter::setShared(ErrorReporter* reporter) {
    shared.store(reporter);
}

void ErrorReporter::report(const QString& name, const QString& type, const QString& errorType,
                           const QString& remark) {
    if (ErrorReporter* reporter = shared.load()) {
        reporter->reportRequestError(name, type, errorType, remark);
        return;
    }
    // Only the length of the remark goes into the log line, not its text.
    Log::info(
        QStringLiteral("interface error %1 %2 %3 (%4 chars)").arg(name, type, errorType).arg(remark.size()));
}
