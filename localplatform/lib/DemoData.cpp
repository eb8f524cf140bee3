/*
 * Loads the demo shop's JSON resource into one shared object and answers lookups from it. The
 * first call of data() registers, reads and parses the resource; later calls, such as those made
 * by customer() and waiterInfo(), get the same object. The notices do not come from that file:
 * they are written out here and built with DemoShop's functions.
 */
#include "DemoData.h"

#include "DemoShop.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// The resource lives in this library; a program or test linking it statically must register it.
static void registerDemoResource() {
    // Kept in a function outside any namespace, because Q_INIT_RESOURCE does not work inside one.
    Q_INIT_RESOURCE(HttpServicesDemo);
}

const QJsonObject& DemoData::data() {
    // A local static is initialised once, even when several threads arrive first together. A
    // resource that cannot be opened or parsed leaves an empty object, and the lookups then find
    // nothing.
    static const QJsonObject tables = [] {
        registerDemoResource();
        QFile file(QStringLiteral(":/localplatform/HttpServicesDemo.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }();
    return tables;
}

QJsonObject DemoData::customer(const QString& pin) {
    for (const QJsonValue& entry : data().value(QStringLiteral("customers")).toArray()) {
        if (entry[QStringLiteral("customer")].toString().compare(pin, Qt::CaseInsensitive) == 0) {
            return entry.toObject();
        }
    }
    return {};
}

QJsonObject DemoData::waiterInfo(const QString& pin) {
    const QJsonObject shop = data().value(QStringLiteral("shop")).toObject();
    // The shop's level holds unless the agent's account has a numeric one: with 3 for the shop and
    // 5 for the account the answer is 5, while an account level written as text leaves it at 3.
    // The loop runs to the end, so the last matching account decides.
    qint64 level = shop.value(QStringLiteral("level")).toInteger();
    for (const QJsonValue& account : data().value(QStringLiteral("accounts")).toArray()) {
        if (account[QStringLiteral("pin")].toString().compare(pin, Qt::CaseInsensitive) == 0 &&
            account[QStringLiteral("level")].isDouble()) {
            level = account[QStringLiteral("level")].toInteger();
        }
    }
    // "shopID" must be text in the demo file: a JSON number reads as an empty string here and
    // gives a mallId of 0, as does text that is no number.
    return QJsonObject{
        {QStringLiteral("mallId"), shop.value(QStringLiteral("shopID")).toString().toLongLong()},
        {QStringLiteral("mallName"), shop.value(QStringLiteral("shopName"))},
        {QStringLiteral("mallType"), 1},
        {QStringLiteral("level"), level}};
}

QList<QJsonObject> DemoData::notices() {
    // Each call builds the list anew with the current time in it; the server numbers and the texts
    // stay the same.
    return {
        DemoShop::singleNotice(
            700001, QStringLiteral("平台发货规则调整"),
            QStringLiteral("自1月10日起，预售订单须在付款后15天内发货，逾期将影响店铺评分。"), 1),
        DemoShop::singleNotice(700002, QStringLiteral("春节物流安排"),
                               QStringLiteral("春节期间部分快递停运，请提前告知顾客预计送达时间。"), 1),
        DemoShop::orderMessage(700101,
                               QStringLiteral("订单20260106002已发货，顾客王先生可在物流详情中查看。"), 2),
        DemoShop::orderMessage(700102, QStringLiteral("顾客李小姐的订单20260106003等待付款。"), 2),
        DemoShop::unifiedNotice(700201, QStringLiteral("客服周报"),
                                QStringLiteral("本周店铺顾客满意度99%，平均首次响应28秒。"), 3),
    };
}
