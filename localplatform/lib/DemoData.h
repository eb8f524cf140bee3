#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The demo shop's tables as the demo file holds them (accounts, customers,
// orders, goods, what the customers say, plugins, ...), and what the message
// server makes of them for one agent.
class DemoData {
public:
    // The whole demo file, read once.
    static const QJsonObject& data();
    // A demo customer's entry ("customer", "nickname", "presence", ...); empty for a pin the shop does not
    // know.
    static QJsonObject customer(const QString& pin);
    // The shop as "get_waiter_info" names it for that agent (the level of his account).
    static QJsonObject waiterInfo(const QString& pin);
    // The demo shop's notices, some of each notice type, under fixed server numbers (so that pushing
    // them again stores nothing twice).
    static QList<QJsonObject> notices();
};
