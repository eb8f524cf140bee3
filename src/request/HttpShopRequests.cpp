/*
 * Sends the shop management requests: customers, service staff, orders, operating figures and
 * customer remarks. Most go to one path at the address of kind 4, where "ptype" selects the
 * operation and shopParams supplies the common parameters. The two remark requests use another
 * path at the address of kind 6, with "action" as the selector and a map from remarkParams. Some
 * callers get only the reply's "body", through replyField, and others the whole reply, so check
 * which form a method passes on before changing it or its users.
 */
#include "request/HttpShopRequests.h"

#include "Utility/NSString_Extensions.h"
#include "platform/log/Log.h"
#include "request/RequestBase.h"

#include <QDate>

namespace {

const QString kAppId = QStringLiteral("vu.ruvozi");
// Shared by every request that is told apart by "ptype"; the path alone does not say which
// operation is meant.
const QString kShopPath = QStringLiteral("/mobile/api.action");
const QString kCustomerPath = QStringLiteral("/httpApi/customer/api");

// Returns a fresh map for each request, so callers add their fields to it freely. "ptype" goes in
// last and replaces any value the common parameters may hold for it.
QVariantMap shopParams(const SessionFacts& facts, const QString& ptype) {
    QVariantMap params = RequestBase::getSpecialParams(facts);
    params.insert(QStringLiteral("ptype"), ptype);
    return params;
}

// "yyyy/MM/dd" as "yyyy-MM-dd"; a null text (left out) when it does not read as a date.
// A calendar day has no zone, so reading and writing cannot shift it.
QString convertedDate(const QString& text) {
    // The pattern takes months and days without a leading zero, and the output pads them:
    // "2024/3/5" becomes "2024-03-05". A text with dashes or an impossible day such as "2024/2/30"
    // gives an invalid date and so a null text.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Each end is converted on its own, so one unreadable date does not affect the other. Both keys
// are put into the map even when the value is null.
void insertDates(QVariantMap& params, const QString& beginTime, const QString& endTime) {
    params.insert(QStringLiteral("beginTime"), convertedDate(beginTime));
    params.insert(QStringLiteral("endTime"), convertedDate(endTime));
}

// Common fields of the two remark requests. Customer and waiter are stored as given, so whether
// they are encoded is the caller's decision, and the callers below differ in it.
QVariantMap remarkParams(const SessionFacts& facts, const QString& action, const QString& customer,
                         const QString& customerApp, const QString& waiter) {
    return {{QStringLiteral("customer"), customer}, {QStringLiteral("customerApp"), customerApp},
            {QStringLiteral("waiter"), waiter},     {QStringLiteral("aid"), facts.aidText()},
            {QStringLiteral("appid"), kAppId},      {QStringLiteral("action"), action}};
}

} // namespace

std::shared_ptr<HttpGetCustomManager>
HttpGetCustomManager::requestWithPage(const RequestContext& context, int page, const QString& beginTime,
                                      const QString& endTime, int, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-客户请求管理数据】"));
    QVariantMap params = shopParams(context.facts(), QStringLiteral("shop_cm_get"));
    // The page number is sent as text here, whereas HttpShopGetOrderList inserts it as a number.
    params.insert(QStringLiteral("page"), QString::number(page));
    insertDates(params, beginTime, endTime);
    return launch<HttpGetCustomManager>(context, serverAddress(context.facts(), 4), kShopPath, params,
                                        replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

std::shared_ptr<HttpGetCustomService>
HttpGetCustomService::requestWithCustomType(const RequestContext& context, const QVariant&,
                                            Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取客服信息】"));
    // Sends the same "ptype" as HttpGetCustomServiceDetail, but hands on only the reply's "body"
    // where that one hands on the whole reply.
    return launch<HttpGetCustomService>(context, serverAddress(context.facts(), 4), kShopPath,
                                        shopParams(context.facts(), QStringLiteral("shop_wm_get")),
                                        replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

// Writes through the same class that reads, with "shop_wm_set" in place of "shop_wm_get". The data
// text is passed on unchanged, so the caller must have it in the form the service expects.
std::shared_ptr<HttpGetCustomService>
HttpGetCustomService::requestSetMaxHandleNum(const RequestContext& context, const QString& data,
                                             Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-设置最大接待量】"));
    QVariantMap params = shopParams(context.facts(), QStringLiteral("shop_wm_set"));
    params.insert(QStringLiteral("data"), data);
    return launch<HttpGetCustomService>(context, serverAddress(context.facts(), 4), kShopPath, params,
                                        replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

std::shared_ptr<HttpGetOperateManager>
HttpGetOperateManager::requestWithbeginTime(const RequestContext& context, const QString& beginTime,
                                            const QString& endTime, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取店铺经营数据】"));
    QVariantMap params = shopParams(context.facts(), QStringLiteral("shop_vcn_get"));
    // Expects dates with slashes, as convertedDate reads them; dates already written with dashes
    // would turn into null texts.
    insertDates(params, beginTime, endTime);
    return launch<HttpGetOperateManager>(context, serverAddress(context.facts(), 4), kShopPath, params,
                                         replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                         std::move(didFailed));
}

std::shared_ptr<HttpShopGetOrderList>
HttpShopGetOrderList::requestWithOrderId(const RequestContext& context, const QString& orderId,
                                         const QString& day, const QString&, int page, int pageSize,
                                         Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取店铺订单列表】"));
    QVariantMap params = shopParams(context.facts(), QStringLiteral("shop_om_get"));
    // Order id and day are independent filters. An empty one is left out of the map altogether
    // rather than sent as an empty value, and with both empty only the paging limits the list.
    if (!orderId.isEmpty()) {
        params.insert(QStringLiteral("orderId"), orderId);
    }
    // One day serves as both begin and end, so the range covers just that day. It does not pass
    // through convertedDate, so it must already be in the service's own format.
    if (!day.isEmpty()) {
        params.insert(QStringLiteral("beginTime"), day);
        params.insert(QStringLiteral("endTime"), day);
    }
    params.insert(QStringLiteral("page"), page);
    params.insert(QStringLiteral("pageSize"), pageSize);
    return launch<HttpShopGetOrderList>(context, serverAddress(context.facts(), 4), kShopPath, params,
                                        replyField(QStringLiteral("body"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

std::shared_ptr<HttpSetOrderComment>
HttpSetOrderComment::requestWithOrder(const RequestContext& context, const QString& orderId,
                                      const QString& comment, Success succecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-设置商品备注】"));
    QVariantMap params = shopParams(context.facts(), QStringLiteral("shop_cod_set"));
    params.insert(QStringLiteral("content"), comment);
    params.insert(QStringLiteral("orderId"), orderId);
    // The success callback is passed on directly, so it gets the whole reply and not just "body".
    return launch<HttpSetOrderComment>(context, serverAddress(context.facts(), 4), kShopPath, params,
                                       std::move(succecc), std::move(didFailed));
}

std::shared_ptr<HttpGetCumSeviceDetailManager> HttpGetCumSeviceDetailManager::requestWithbeginTime(
    const RequestContext& context, const QString& beginTime, const QString& endTime, const QString& waiter,
    const QString& gid, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-客户概况详情】"));
    QVariantMap params = shopParams(context.facts(), QStringLiteral("shop_wlp_get"));
    insertDates(params, beginTime, endTime);
    // Waiter and group narrow the figures only when given. Either, both or neither may be sent,
    // and an empty one must stay out of the map so that it is not taken as a filter.
    if (!NSString_Extensions::isEmptyString(waiter)) {
        params.insert(QStringLiteral("waiter"), waiter);
    }
    if (!NSString_Extensions::isEmptyString(gid)) {
        params.insert(QStringLiteral("gid"), gid);
    }
    return launch<HttpGetCumSeviceDetailManager>(
        context, serverAddress(context.facts(), 4), kShopPath, params,
        replyField(QStringLiteral("body"), std::move(didSuccecc)), std::move(didFailed));
}

// Takes no filter at all; the caller gets the reply unopened and must take "body" out itself.
std::shared_ptr<HttpGetCustomServiceDetail>
HttpGetCustomServiceDetail::requestWithCustomServiceDetailDidSuccecc(const RequestContext& context,
                                                                     Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取客服信息】"));
    return launch<HttpGetCustomServiceDetail>(context, serverAddress(context.facts(), 4), kShopPath,
                                              shopParams(context.facts(), QStringLiteral("shop_wm_get")),
                                              std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpShopCmSet> HttpShopCmSet::requestWithWaiter(const RequestContext& context,
                                                                const QString& waiter,
                                                                const QString& customer, int mark,
                                                                Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-设置回话标识】"));
    QVariantMap params = shopParams(context.facts(), QStringLiteral("shop_cm_set"));
    // Waiter and customer go through urlEncoded before they enter the map, unlike the "waiter" of
    // HttpGetCumSeviceDetailManager, which is inserted as it is.
    params.insert(QStringLiteral("waiter"), urlEncoded(waiter));
    params.insert(QStringLiteral("customer"), urlEncoded(customer));
    params.insert(QStringLiteral("mark"), QString::number(mark));
    return launch<HttpShopCmSet>(context, serverAddress(context.facts(), 4), kShopPath, params,
                                 std::move(didSuccecc), std::move(didFailed));
}

// Stores a note about a customer with "action" 1. The waiter is the session's own pin, so a note
// is written in the name of whoever is signed in. Customer, pin and note enter the map unencoded.
std::shared_ptr<HttpShopSetNote>
HttpShopSetNote::postNoteWithCustomer(const RequestContext& context, const QString& customer,
                                      const QString& appId, const QString& note, Success didSuccecc,
                                      Failure didFailed) {
    Log::info(QStringLiteral("[HTTP-set_cus_remark]"));
    QVariantMap params =
        remarkParams(context.facts(), QStringLiteral("1"), customer, appId, context.facts().pin);
    params.insert(QStringLiteral("data"), note);
    return launch<HttpShopSetNote>(context, serverAddress(context.facts(), 6), kCustomerPath, params,
                                   std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpShopCrmGet> HttpShopCrmGet::requestWithCustomer(const RequestContext& context,
                                                                    const QString& customer,
                                                                    const QString& capp, Success didSuccecc,
                                                                    Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取客户备注】"));
    // Reads the remark with "action" 2. Customer and pin are encoded first, in contrast to
    // postNoteWithCustomer. An empty capp falls back to kAppId, so a customer without a stated app
    // is looked up under this application's own id.
    const QVariantMap params = remarkParams(context.facts(), QStringLiteral("2"), urlEncoded(customer),
                                            capp.isEmpty() ? kAppId : capp, urlEncoded(context.facts().pin));
    return launch<HttpShopCrmGet>(context, serverAddress(context.facts(), 6), kCustomerPath, params,
                                  std::move(didSuccecc), std::move(didFailed));
}
