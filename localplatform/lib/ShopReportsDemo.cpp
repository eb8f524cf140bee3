/*
 * Fills the demo tables with generated customers and orders, and scales base figures to the range
 * and scope asked for. The rows follow from the date and a running index, and the figures from the
 * base values, so the same input gives the same answer. The functions keep no state: extend()
 * alters the object it is given, and the other two return changed copies of their base.
 */
#include "ShopReportsDemo.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>

namespace {

// Both ends count: 2024-03-01 to 2024-03-07 is 7 days. An unreadable date or an end before the
// beginning counts as one day, so the figures never drop to zero or below for a bad range.
int daysIn(const QString& begin, const QString& end) {
    const QDate from = QDate::fromString(begin, QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(end, QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid() || to < from) {
        return 1;
    }
    return static_cast<int>(from.daysTo(to)) + 1;
}

// Only the listed keys are multiplied and rounded to whole numbers; other fields keep their base
// value. A listed key that is missing or not a number comes out as 0.
QJsonObject scaled(const QJsonObject& base, const QStringList& counts, double factor) {
    QJsonObject out = base;
    for (const QString& key : counts) {
        out.insert(key, std::round(base.value(key).toDouble() * factor));
    }
    return out;
}

} // namespace

// Appends to the rows already in the tables, so a second call on the same object would double the
// generated ones. The products must be in place beforehand, as the orders are built from them.
void ShopReportsDemo::extend(QJsonObject& demo, const QDate& today) {
    QJsonArray customers = demo.value(QStringLiteral("customers")).toArray();
    // Rows run backwards from 22:59 in steps of a minute, so the first is the newest. Every fourth
    // goes to demo_staff, which gives that waiter 5 of 23, and mark cycles through 1, 2 and 0.
    const auto addCustomers = [&](const QDate& day, int count, const QString& prefix) {
        for (int i = 1; i <= count; ++i) {
            customers.append(QJsonObject{
                {QStringLiteral("customer"),
                 QStringLiteral("%1%2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("lastConsultTime"), QDateTime(day, QTime(23, 0).addSecs(-i * 60))
                                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                {QStringLiteral("remark"), QString()},
                {QStringLiteral("waiter"),
                 i % 4 == 0 ? QStringLiteral("demo_staff") : QStringLiteral("demo_agent")},
                {QStringLiteral("mark"), i % 3}});
        }
    };
    addCustomers(today, kCustomersToday, QStringLiteral("shopbuyer_"));
    addCustomers(today.addDays(-1), 12, QStringLiteral("oldbuyer_"));
    demo.insert(QStringLiteral("customers"), customers);

    QJsonArray orders = demo.value(QStringLiteral("orders")).toArray();
    const QJsonObject products = demo.value(QStringLiteral("products")).toObject();
    const QStringList pids = products.keys();
    // The remainder keeps the index in range and spreads the orders over the products: with five
    // of them, order 5 takes the first key again. Without products no order is added, and the
    // remainder by zero is never reached.
    for (int i = 1; i <= kOrdersToday && !pids.isEmpty(); ++i) {
        const QJsonObject p = products.value(pids[i % pids.size()]).toObject();
        // Fixed to UTC so that the millisecond value does not depend on the machine's time zone;
        // order 1 is at 11:59, order 23 at 11:37.
        const QDateTime at(today, QTime(12, 0).addSecs(-i * 60), QTimeZone::utc());
        const bool cancelled = i == 3;
        // The id joins 9, the date and a three-digit index: order 3 of 2024-03-05 is 920240305003.
        // The customer name is padded like those of today's list, so each order belongs to a
        // customer found there.
        orders.append(QJsonObject{
            {QStringLiteral("orderId"), QStringLiteral("9%1%2")
                                            .arg(today.toString(QStringLiteral("yyyyMMdd")))
                                            .arg(i, 3, 10, QLatin1Char('0'))},
            {QStringLiteral("customer"), QStringLiteral("shopbuyer_%1").arg(i, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("orderPrice"), p.value(QStringLiteral("price2"))},
            {QStringLiteral("orderTypeName"), QStringLiteral("普通订单")},
            {QStringLiteral("time"), static_cast<double>(at.toMSecsSinceEpoch())},
            {QStringLiteral("status"), cancelled ? QStringLiteral("取消") : QStringLiteral("未发货")},
            {QStringLiteral("statusCode"), cancelled ? 9 : 1},
            {QStringLiteral("ophone"), QStringLiteral("139****%1").arg(1000 + i)},
            {QStringLiteral("oremarks"), QString()},
            {QStringLiteral("oaddr"), QStringLiteral("杭州市西湖区示例路%1号").arg(i)},
            {QStringLiteral("paytype"), QStringLiteral("在线支付")},
            {QStringLiteral("products"),
             QJsonArray{QJsonObject{{QStringLiteral("pid"), p.value(QStringLiteral("pid"))},
                                    {QStringLiteral("name"), p.value(QStringLiteral("name"))},
                                    {QStringLiteral("singlePrice"), p.value(QStringLiteral("price2"))},
                                    {QStringLiteral("num"), 1},
                                    {QStringLiteral("imgUrl"), p.value(QStringLiteral("imgurl"))}}}},
            {QStringLiteral("track"),
             QJsonArray{QJsonObject{
                 {QStringLiteral("content"), QStringLiteral("订单已提交")},
                 {QStringLiteral("operateTime"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}}}}});
    }
    demo.insert(QStringLiteral("orders"), orders);
}

QJsonObject ShopReportsDemo::agentFigures(const QJsonObject& base, const QString& begin, const QString& end,
                                          const QString& waiter, const QString& gid) {
    // A group answers for half the shop, an agent for a third.
    const double scope = !waiter.isEmpty() ? 1.0 / 3 : (!gid.isEmpty() ? 0.5 : 1.0);
    // A waiter takes precedence over a group when both are given. A base of 10 over 7 days for one
    // agent gives 70 / 3, rounded to 23.
    return scaled(base,
                  {QStringLiteral("consultNum"), QStringLiteral("serviceNum"), QStringLiteral("orderNum")},
                  daysIn(begin, end) * scope);
}

QJsonObject ShopReportsDemo::overview(const QJsonObject& base, const QString& begin, const QString& end) {
    const int days = daysIn(begin, end);
    QJsonObject out =
        scaled(base,
               {QStringLiteral("upv"), QStringLiteral("customNum"), QStringLiteral("shopOrder"),
                QStringLiteral("collectNum"), QStringLiteral("shopCollectNum"), QStringLiteral("ordCustNum")},
               days);
    // The amount is text in the base and stays text with two decimals: "120.50" over 7 days
    // becomes "843.50". A missing amount, or one that is not a string, gives "0.00".
    out.insert(QStringLiteral("ordAmt"),
               QString::asprintf("%.2f", base.value(QStringLiteral("ordAmt")).toString().toDouble() * days));
    return out;
}
