/*
 * Turns a reported interface failure into one HttpInterfaceErr request and logs how that request
 * ended. The session facts come from a source set at install time, copied under the mutex for each
 * report.
 */
#include "request/RequestErrorReporter.h"

#include "platform/log/Log.h"
#include "request/HttpSessionRequests.h"

#include <QJsonDocument>
#include <QJsonObject>

void RequestErrorReporter::setFacts(FactsSource facts) {
    QMutexLocker lock(&mutex_);
    facts_ = std::move(facts);
}

void RequestErrorReporter::reportRequestError(const QString& name, const QString& type,
                                              const QString& errorType, const QString& remark) {
    FactsSource source;
    {
        // Only the copy is made under the lock; the source runs outside it, so it may take its own
        // locks or call setFacts().
        QMutexLocker lock(&mutex_);
        source = facts_;
    }
    // Without a source the facts are null, and RequestContext puts default ones in their place.
    const std::shared_ptr<const SessionFacts> facts = source ? source() : nullptr;
    HttpInterfaceErr::requestError(
        RequestContext(facts), name, type, errorType, remark,
        [](const QJsonValue& reply) {
            Log::info(QString::fromUtf8(
                QJsonDocument(JVBaseRequest::maskedJson(reply).toObject()).toJson(QJsonDocument::Compact)));
        },
        [](const std::optional<RequestError>& error) {
            Log::info(error ? QStringLiteral("interface error report failed: %1 %2")
                                  .arg(error->code)
                                  .arg(error->localizedDescription)
                            : QStringLiteral("interface error report failed"));
        });
}

void installRequestErrorReporter(RequestErrorReporter::FactsSource facts) {
    static RequestErrorReporter reporter;
    reporter.setFacts(std::move(facts));
    ErrorReporter::setShared(&reporter);
}
