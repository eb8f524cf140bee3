#include "request/HttpShopRequests.h"

#include "Utility/NSString_Extensions.h"
#include "platform/log/Log.h"
#include "request/RequestBase.h"

#include <QDate>

namespace {

const QString kAppId = QStringLiteral("vu.ruvozi");
const QString kShopPath = QStringLiteral("/mobile/api.action");
const QString kCustomerPath = QStringLiteral("/httpApi/customer/api");

QVariantMap shopParams(const QString& ptype) {
    QVariantMap params = RequestBase::getSpecialParams();
    params.insert(QStringLiteral("ptype"), ptype);
    return params;
}

// "yyyy/MM/dd" as "yyyy-MM-dd"; a null text (left out) when it does not read as a date.
// A calendar day has no zone, so reading and writing cannot shift it.
QString convertedDate(const QString& text) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void insertDates(QVariantMap& params, const QString& beginTime, const QString& endTime) {
    params.insert(QStringLiteral("beginTime"), convertedDate(beginTime));
    params.insert(QStringLiteral("endTime"), convertedDate(endTime));
}

QVariantMap remarkParams(const QString& action, const QString& customer, const QString& customerApp,
                         const QString& waiter) {
    return {{QStringLiteral("customer"), customer},
            {QStringLiteral("customerApp"), customerApp},
            {QStringLiteral("waiter"), waiter},
            {QStringLiteral("aid"), RequestBase::sessionFacts()->aidText()},
            {QStringLiteral("appid"), kAppId},
            {QStringLiteral("action"), action}};
}

} // namespace

std::shared_ptr<HttpGetCustomManager>
HttpGetCustomManager::requestWithPage(int page, const QString& beginTime, const QString& endTime, int,
                                      Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-客户请求管理数据】"));
    QVariantMap params = shopParams(QStringLiteral("shop_cm_get"));
    params.insert(QStringLiteral("page"), QString::number(page));
    insertDates(params, beginTime, endTime);
    return launch<HttpGetCustomManager>(serverAddress(4), kShopPath, params,
                                        replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

std::shared_ptr<HttpGetCustomService>
HttpGetCustomService::requestWithCustomType(const QVariant&, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取客服信息】"));
    return launch<HttpGetCustomService>(
        serverAddress(4), kShopPath, shopParams(QStringLiteral("shop_wm_get")),
        replyField(QStringLiteral("body"), std::move(didSuccecc)), std::move(didFailed));
}

std::shared_ptr<HttpGetCustomService>
HttpGetCustomService::requestSetMaxHandleNum(const QString& data, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-设置最大接待量】"));
    QVariantMap params = shopParams(QStringLiteral("shop_wm_set"));
    params.insert(QStringLiteral("data"), data);
    return launch<HttpGetCustomService>(serverAddress(4), kShopPath, params,
                                        replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

std::shared_ptr<HttpGetOperateManager> HttpGetOperateManager::requestWithbeginTime(const QString& beginTime,
                                                                                   const QString& endTime,
                                                                                   Success didSuccecc,
                                                                                   Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取店铺经营数据】"));
    QVariantMap params = shopParams(QStringLiteral("shop_vcn_get"));
    insertDates(params, beginTime, endTime);
    return launch<HttpGetOperateManager>(serverAddress(4), kShopPath, params,
                                         replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                         std::move(didFailed));
}

std::shared_ptr<HttpShopGetOrderList>
HttpShopGetOrderList::requestWithOrderId(const QString& orderId, const QString& day, const QString&, int page,
                                         int pageSize, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取店铺订单列表】"));
    QVariantMap params = shopParams(QStringLiteral("shop_om_get"));
    if (!orderId.isEmpty()) {
        params.insert(QStringLiteral("orderId"), orderId);
    }
    if (!day.isEmpty()) {
        params.insert(QStringLiteral("beginTime"), day);
        params.insert(QStringLiteral("endTime"), day);
    }
    params.insert(QStringLiteral("page"), page);
    params.insert(QStringLiteral("pageSize"), pageSize);
    return launch<HttpShopGetOrderList>(serverAddress(4), kShopPath, params,
                                        replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

std::shared_ptr<HttpSetOrderComment> HttpSetOrderComment::requestWithOrder(const QString& orderId,
                                                                           const QString& comment,
                                                                           Success succecc,
                                                                           Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-设置商品备注】"));
    QVariantMap params = shopParams(QStringLiteral("shop_cod_set"));
    params.insert(QStringLiteral("content"), comment);
    params.insert(QStringLiteral("orderId"), orderId);
    return launch<HttpSetOrderComment>(serverAddress(4), kShopPath, params, std::move(succecc),
                                       std::move(didFailed));
}

std::shared_ptr<HttpGetCumSeviceDetailManager>
HttpGetCumSeviceDetailManager::requestWithbeginTime(const QString& beginTime, const QString& endTime,
                                                    const QString& waiter, const QString& gid,
                                                    Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-客户概况详情】"));
    QVariantMap params = shopParams(QStringLiteral("shop_wlp_get"));
    insertDates(params, beginTime, endTime);
    if (!NSString_Extensions::isEmptyString(waiter)) {
        params.insert(QStringLiteral("waiter"), waiter);
    }
    if (!NSString_Extensions::isEmptyString(gid)) {
        params.insert(QStringLiteral("gid"), gid);
    }
    return launch<HttpGetCumSeviceDetailManager>(serverAddress(4), kShopPath, params,
                                                 replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                                 std::move(didFailed));
}

std::shared_ptr<HttpGetCustomServiceDetail>
HttpGetCustomServiceDetail::requestWithCustomServiceDetailDidSuccecc(Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取客服信息】"));
    return launch<HttpGetCustomServiceDetail>(serverAddress(4), kShopPath,
                                              shopParams(QStringLiteral("shop_wm_get")),
                                              std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpShopCmSet> HttpShopCmSet::requestWithWaiter(const QString& waiter,
                                                                const QString& customer, int mark,
                                                                Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-设置回话标识】"));
    QVariantMap params = shopParams(QStringLiteral("shop_cm_set"));
    params.insert(QStringLiteral("waiter"), urlEncoded(waiter));
    params.insert(QStringLiteral("customer"), urlEncoded(customer));
    params.insert(QStringLiteral("mark"), QString::number(mark));
    return launch<HttpShopCmSet>(serverAddress(4), kShopPath, params, std::move(didSuccecc),
                                 std::move(didFailed));
}

std::shared_ptr<HttpShopSetNote>
HttpShopSetNote::postNoteWithCustomer(const QString& customer, const QString& appId, const QString& note,
                                      Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("[HTTP-set_cus_remark]"));
    QVariantMap params = remarkParams(QStringLiteral("1"), customer, appId, RequestBase::sessionFacts()->pin);
    params.insert(QStringLiteral("data"), note);
    return launch<HttpShopSetNote>(serverAddress(6), kCustomerPath, params, std::move(didSuccecc),
                                   std::move(didFailed));
}

std::shared_ptr<HttpShopCrmGet> HttpShopCrmGet::requestWithCustomer(const QString& customer,
                                                                    const QString& capp, Success didSuccecc,
                                                                    Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取客户备注】"));
    const QVariantMap params =
        remarkParams(QStringLiteral("2"), urlEncoded(customer), capp.isEmpty() ? kAppId : capp,
                     urlEncoded(RequestBase::sessionFacts()->pin));
    return launch<HttpShopCrmGet>(serverAddress(6), kCustomerPath, params, std::move(didSuccecc),
                                  std::move(didFailed));
}
