#pragma once

#include <QJsonObject>
#include <QString>

class MessageServer;

// The demo shop's data as the message server hands it out: the organisation
// tree and the notices it pushes to a signed-in agent.
class DemoShop {
public:
    static constexpr const char* kServerPin = "qwserver";
    static constexpr const char* kMateApp = "vu.ruvozi";

    // Answers "org_new" requests for group 1 with the demo tree.
    static void install(MessageServer& server);

    // The tree under group 1: the shop, its after-sales team and that team's night shift.
    static QJsonObject organisationTree();
    // A shop notice, an order message and a unified notice, as the server pushes them.
    static QJsonObject singleNotice(qint64 mid, const QString& title, const QString& summary, qint64 nType);
    static QJsonObject orderMessage(qint64 mid, const QString& content, qint64 nType);
    static QJsonObject unifiedNotice(qint64 mid, const QString& title, const QString& content, qint64 nType);
};
