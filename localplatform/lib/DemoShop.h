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

    // Answers "org_new" requests with the demo tree's groups, a page of members at a time.
    static void install(MessageServer& server);

    // The tree under group 1: the shop, its after-sales team with that team's night
    // shift, and the large service team (listed without its members).
    static QJsonObject organisationTree();
    // A shop notice, an order message and a unified notice, as the server pushes them.
    static QJsonObject singleNotice(qint64 mid, const QString& title, const QString& summary, qint64 nType);
    static QJsonObject orderMessage(qint64 mid, const QString& content, qint64 nType);
    static QJsonObject unifiedNotice(qint64 mid, const QString& title, const QString& content, qint64 nType);
};
