#pragma once

#include <QJsonObject>
#include <QString>

// The plain records of the shop reports, one per reply row. Missing or null
// fields read as "" or 0.

// One customer who consulted the shop on a day.
struct CustomManageModel {
    QString customer;        // the customer's pin
    QString lastConsultTime; // "yyyy-MM-dd HH:mm:ss"
    QString remark;
    QString waiter;  // the agent who served the customer
    qint64 mark = 0; // 0 unmarked, 1 starred, 2 ticked
    QString app;     // the customer's application id, when the reply names it

    static CustomManageModel fromJson(const QJsonObject& row);
};

// One agent with the largest number of customers served at once.
struct CumServiceModel {
    QString cumId; // the agent's id
    QString pin;
    QString serverRate; // the share of the group, "%.2f%%"
    int maxServer = 0;
    QString name;
    QString groupName;

    static CumServiceModel fromJson(const QJsonObject& row);
};

// One card of service figures (a day or the month up to it).
struct CumServiceDetailModel {
    double consultNum = 0;
    double serviceNum = 0;
    double orderNum = 0;
    double answerRate = 0;
    double orderRate = 0;
    double satisfiedRate = 0;
    QString dateText; // "当日" or "当月"

    static CumServiceDetailModel fromJson(const QJsonObject& body, const QString& dateText);
};

// One entry of the statistics' scope filter.
struct CumServiceFilterModel {
    enum Type { Shop = 1, Group = 2, Agent = 3 };
    QString cumId;
    QString cumName;
    int filterType = Shop;
};

// One card of the business overview; every card carries all figures.
struct OperateModel {
    int cellType = 1; // 1 traffic, 2 sales, 3 conversion, 4 return visits
    double upv = 0;
    double customNum = 0;
    double shopOrder = 0;
    double collectNum = 0;
    double shopCollectNum = 0;
    double ordCustNum = 0;
    double ordAmt = 0;
    double avgCustPrice = 0;
    double custDealRate = 0;
    double firstPaymentRate = 0;
    double the30ReturnRate = 0;
    double the30RepeatPurchaseRate = 0;

    static OperateModel fromJson(int cellType, const QJsonObject& body);
};

// One product on the recommended-goods screen: a search result, or a stored
// recommendation (`stored`) read into the same fields.
struct RecommendationGoods {
    QString name;
    QString url; // the product's link
    QString imgUrl;
    QString price; // shown as it comes
    QString sku;   // product id
    bool stored = false;

    static RecommendationGoods fromJson(const QJsonObject& row);
};
