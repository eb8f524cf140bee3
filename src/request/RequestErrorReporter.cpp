#include "request/RequestErrorReporter.h"

#include "platform/log/Log.h"
#include "request/HttpSessionRequests.h"

#include <QJsonDocument>
#include <QJsonObject>

void RequestErrorReporter::reportRequestError(const QString& name, const QString& type,
                                              const QString& errorType, const QString& remark) {
    HttpInterfaceErr::requestError(
        name, type, errorType, remark,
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

void installRequestErrorReporter() {
    static RequestErrorReporter reporter;
    ErrorReporter::setShared(&reporter);
}
