/*
 * Confirms an agent's invitation to evaluate the service, or turns it down when it names no
 * customer. The one handler works from the request alone, keeps nothing, and answers on the
 * connection the invitation came in on.
 */
#include "DemoEvaluation.h"

#include "MessageServer.h"

#include "platform/dispatch/Clock.h"

#include <QJsonObject>
#include <QUuid>

const QString DemoEvaluation::kConfirmation = QStringLiteral("已邀请客户评价本次服务");

void DemoEvaluation::install(MessageServer& server) {
    server.setHandler(QStringLiteral("chat_invite_evaluate"), [](MessageServerConnection& connection,
                                                                 const QJsonObject& request) {
        const QJsonObject body = request.value(QStringLiteral("body")).toObject();
        const QString customer = body.value(QStringLiteral("customer")).toString();
        // A "customer" that is missing or is not text also reads as empty and ends here.
        if (customer.isEmpty()) {
            connection.reply(
                request, QStringLiteral("failure"),
                QJsonObject{{QStringLiteral("code"), 2}, {QStringLiteral("msg"), "no customer"}});
            return;
        }
        // The confirmation reverses the direction: the invitation's "to" becomes its sender, and
        // the invitation's "from" its recipient.
        const QJsonObject from = request.value(QStringLiteral("to")).toObject();
        // Goes out through send() with a fresh id, as a message in its own right, unlike the
        // failure above, which is a reply to the request. An "appId" the invitation lacks is left
        // out here too, since a QJsonObject stores no undefined value.
        connection.send(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("chat_invite_evaluate")},
                        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                        {QStringLiteral("ver"), QStringLiteral("4.1")},
                        {QStringLiteral("datetime"),
                         Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                        {QStringLiteral("from"), from},
                        {QStringLiteral("to"), request.value(QStringLiteral("from"))},
                        {QStringLiteral("body"),
                         QJsonObject{{QStringLiteral("msg"), kConfirmation},
                                     {QStringLiteral("customer"), customer},
                                     {QStringLiteral("appId"), body.value(QStringLiteral("appId"))}}}});
    });
}
