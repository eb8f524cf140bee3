#include "DemoContacts.h"

#include "MessageServer.h"

#include <QJsonObject>

void DemoContacts::install(MessageServer& server) {
    server.setHandler(QStringLiteral("set_customer_starred_flag"),
                      [](MessageServerConnection& connection, const QJsonObject& request) {
                          QJsonObject answer = request.value(QStringLiteral("body")).toObject();
                          answer.insert(QStringLiteral("resultCode"), 1);
                          connection.reply(request, QStringLiteral("set_customer_starred_flag"), answer);
                      });
}
