/*
 * Answers two kinds of request about the agent's contacts on the message server it is given.
 * Neither handler keeps state: the star request is answered from its own body, and the card
 * request passes its list of users through cards(), which looks each pin up in the demo file.
 */
#include "DemoContacts.h"

#include "DemoData.h"
#include "MessageServer.h"

#include <QJsonObject>

QJsonArray DemoContacts::cards(const QJsonArray& asked) {
    QJsonArray cards;
    for (const QJsonValue& item : asked) {
        const QString pin = item[QStringLiteral("pin")].toString();
        const QJsonObject customer = DemoData::customer(pin);
        if (customer.isEmpty()) {
            continue;
        }
        // The lookup ignores case, and the card carries the pin as it was asked for, not as the
        // demo file spells it. A pin asked for twice gets two cards.
        cards.append(QJsonObject{{QStringLiteral("pin"), pin},
                                 {QStringLiteral("app"), item[QStringLiteral("app")]},
                                 {QStringLiteral("nickname"), customer[QStringLiteral("nickname")]}});
    }
    return cards;
}

void DemoContacts::install(MessageServer& server) {
    server.setHandler(QStringLiteral("set_customer_starred_flag"),
                      [](MessageServerConnection& connection, const QJsonObject& request) {
                          // The request's body is the base of the answer, so its other keys return
                          // unchanged and a resultCode already in it is overwritten.
                          QJsonObject answer = request.value(QStringLiteral("body")).toObject();
                          answer.insert(QStringLiteral("resultCode"), 1);
                          connection.reply(request, QStringLiteral("set_customer_starred_flag"), answer);
                      });
    server.setHandler(QStringLiteral("get_card"),
                      [](MessageServerConnection& connection, const QJsonObject& request) {
                          const QJsonArray found = cards(request.value(QStringLiteral("body")).toArray());
                          // When nobody in the request is a demo customer, no reply goes out, not
                          // even an empty list.
                          if (!found.isEmpty()) {
                              connection.reply(request, QStringLiteral("get_card"), found);
                          }
                      });
}
