/*
 * Turns JSON objects from the shop reports into plain records, using the typed getters for each
 * key. Each fromJson starts from a default record, fills it and returns it by value, with no state
 * shared between calls. Some values are reshaped on the way, and a few come from the caller
 * instead of the JSON.
 */
#include "DBModel/ShopReportRecords.h"

#include "Utility/NSDictionary_Extend.h"

CustomManageModel CustomManageModel::fromJson(const QJsonObject& row) {
    CustomManageModel m;
    m.customer = getStringElementForKey(row, QStringLiteral("customer"));
    m.lastConsultTime = getStringElementForKey(row, QStringLiteral("lastConsultTime"));
    m.remark = getStringElementForKey(row, QStringLiteral("remark"));
    m.waiter = getStringElementForKey(row, QStringLiteral("waiter"));
    m.mark = getIntegerElementForKey(row, QStringLiteral("mark"));
    m.app = getStringElementForKey(row, QStringLiteral("app"));
    return m;
}

CumServiceModel CumServiceModel::fromJson(const QJsonObject& row) {
    CumServiceModel m;
    // The id is read as a number and kept as text, so a row without one gets "0", not an empty
    // string.
    m.cumId = QString::number(getIntegerElementForKey(row, QStringLiteral("id")));
    m.pin = getStringElementForKey(row, QStringLiteral("pin"));
    // The value is taken as a percentage already and is not multiplied by 100: 12.5 becomes
    // "12.50%", the same form as ShopFigures::rate.
    m.serverRate = QString::asprintf("%.2f%%", getDoubleElementForKey(row, QStringLiteral("serverRate")));
    m.maxServer = static_cast<int>(getIntegerElementForKey(row, QStringLiteral("maxServer")));
    // The name is a copy of the pin, not a key of its own, so this must stay after pin is read.
    m.name = m.pin;
    m.groupName = getStringElementForKey(row, QStringLiteral("groupName"));
    return m;
}

// The rates stay raw doubles here, unlike CumServiceModel's serverRate, so formatting is left to
// whoever shows them. The date label is the caller's and is not read from the body.
CumServiceDetailModel CumServiceDetailModel::fromJson(const QJsonObject& body, const QString& dateText) {
    CumServiceDetailModel m;
    m.consultNum = getDoubleElementForKey(body, QStringLiteral("consultNum"));
    m.serviceNum = getDoubleElementForKey(body, QStringLiteral("serviceNum"));
    m.orderNum = getDoubleElementForKey(body, QStringLiteral("orderNum"));
    m.answerRate = getDoubleElementForKey(body, QStringLiteral("answerRate"));
    m.orderRate = getDoubleElementForKey(body, QStringLiteral("orderRate"));
    m.satisfiedRate = getDoubleElementForKey(body, QStringLiteral("satisfiedRate"));
    m.dateText = dateText;
    return m;
}

// cellType is stored as passed, without a range check, and does not affect which keys are read.
OperateModel OperateModel::fromJson(int cellType, const QJsonObject& body) {
    OperateModel m;
    m.cellType = cellType;
    // Captures body by reference, which is fine because the lambda is used only inside this call.
    const auto read = [&body](const char* key) { return getDoubleElementForKey(body, QLatin1String(key)); };
    m.upv = read("upv");
    m.customNum = read("customNum");
    m.shopOrder = read("shopOrder");
    m.collectNum = read("collectNum");
    m.shopCollectNum = read("shopCollectNum");
    m.ordCustNum = read("ordCustNum");
    m.ordAmt = read("ordAmt");
    m.avgCustPrice = read("avgCustPrice");
    m.custDealRate = read("custDealRate");
    m.firstPaymentRate = read("firstPaymentRate");
    m.the30ReturnRate = read("the30ReturnRate");
    m.the30RepeatPurchaseRate = read("the30RepeatPurchaseRate");
    return m;
}

RecommendationGoods RecommendationGoods::fromJson(const QJsonObject& row) {
    RecommendationGoods g;
    g.name = getStringElementForKey(row, QStringLiteral("name"));
    g.url = getStringElementForKey(row, QStringLiteral("url"));
    // The reply's key is all lower case, "imgurl", unlike the member's name.
    g.imgUrl = getStringElementForKey(row, QStringLiteral("imgurl"));
    g.price = getStringElementForKey(row, QStringLiteral("price"));
    // The product id arrives under "pid" but is kept as sku. The stored flag is not touched and
    // keeps its default, false.
    g.sku = getStringElementForKey(row, QStringLiteral("pid"));
    return g;
}
