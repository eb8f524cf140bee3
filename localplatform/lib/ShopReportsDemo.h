#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

// The shop-report side of the demo shop: customers and orders of today and
// yesterday (more than a page of each), and figures that follow the range and
// the scope asked for, so that a day, a week and a month answer differently.
class ShopReportsDemo {
public:
    // Customers on today's list, and orders of today.
    static constexpr int kCustomersToday = 23;
    static constexpr int kOrdersToday = 23;

    // Adds the generated customers and orders to the demo tables.
    static void extend(QJsonObject& demo, const QDate& today);
    // The agent statistics of the range ("yyyy-MM-dd" days) for the shop, a group or an agent.
    static QJsonObject agentFigures(const QJsonObject& base, const QString& begin, const QString& end,
                                    const QString& waiter, const QString& gid);
    // The business figures of the range.
    static QJsonObject overview(const QJsonObject& base, const QString& begin, const QString& end);
    // Levels that may read other agents' figures and change the agents' maxima: main account, team leader.
    static bool mayManage(int level) { return level == 1 || level == 2; }
};
