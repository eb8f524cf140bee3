/*
 * Builds the calls for products, orders, link previews, chat history and recommended goods. Most
 * methods start from one of two common parameter sets, gatewayParams or customerParams, add their
 * own pairs and pass the map to launch with a server selector and a path; the link, history and
 * search calls put their maps together differently. Where the caller wants just one field of the
 * reply, the success callback is wrapped by replyField before launch gets it. The parameter set,
 * selector and path belong together, since the services spell the same facts with different keys.
 */
#include "request/HttpGoodsRequests.h"

#include "platform/log/Log.h"
#include "request/RequestBase.h"

namespace {

// Sent as "appId" by the gateway and history calls but as "appid" by the customer and search
// calls; the value is shared, the key's spelling is not.
const QString kAppId = QStringLiteral("vu.ruvozi");
const QString kGatewayPath = QStringLiteral("/request.do");
const QString kCustomerPath = QStringLiteral("/httpApi/customer/api");

// Common pairs for "/request.do", where "ptype" names the operation. The agent's pin goes under
// "_pin_" and the session id under "_token_", which leaves the plain "pin" key free for the
// customer in the order calls.
QVariantMap gatewayParams(const SessionFacts& facts, const QString& ptype) {
    return {{QStringLiteral("appId"), kAppId},
            {QStringLiteral("ptype"), ptype},
            {QStringLiteral("_token_"), facts.aidText()},
            {QStringLiteral("clientType"), QStringLiteral("ios")},
            {QStringLiteral("_pin_"), facts.pin}};
}

// Common pairs for the customer path, where "action" selects the operation. The agent's pin is
// sent as "waiter" and passes through urlEncoded first, unlike the pin in gatewayParams, so the
// two sets can't be swapped by renaming keys.
QVariantMap customerParams(const SessionFacts& facts, const QString& action) {
    return {{QStringLiteral("waiter"), RequestBase::urlEncoded(facts.pin)},
            {QStringLiteral("aid"), facts.aidText()},
            {QStringLiteral("appid"), kAppId},
            {QStringLiteral("action"), action}};
}

} // namespace

std::shared_ptr<HttpGetProductInfo> HttpGetProductInfo::requestWithPId(const RequestContext& context,
                                                                       const QString& pid, Success succecc,
                                                                       Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-取得产品信息】"));
    QVariantMap params = gatewayParams(context.facts(), QStringLiteral("product.getProduct2"));
    params.insert(QStringLiteral("pid"), pid);
    // replyField takes over the success callback and is told to pick "result", so the caller never
    // handles the whole reply. The failure callback is passed on unwrapped.
    return launch<HttpGetProductInfo>(context, serverAddress(context.facts(), 1), kGatewayPath, params,
                                      replyField(QStringLiteral("result"), std::move(succecc)),
                                      std::move(didFailed));
}

std::shared_ptr<HttpGetOrderDetail> HttpGetOrderDetail::requestWithId(const RequestContext& context,
                                                                      const QString& orderId,
                                                                      const QString& userPin,
                                                                      Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取订单详情】"));
    QVariantMap params = gatewayParams(context.facts(), QStringLiteral("order.getOrderDetail"));
    // This is the customer's pin. It stands beside the agent's "_pin_" from gatewayParams and
    // doesn't replace it.
    params.insert(QStringLiteral("pin"), userPin);
    params.insert(QStringLiteral("orderId"), orderId);
    return launch<HttpGetOrderDetail>(context, serverAddress(context.facts(), 1), kGatewayPath, params,
                                      replyField(QStringLiteral("result"), std::move(didSuccecc)),
                                      std::move(didFailed));
}

std::shared_ptr<HttpGetTrack> HttpGetTrack::requestWithId(const RequestContext& context,
                                                          const QString& orderId, const QString& userPin,
                                                          Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取订单Track】"));
    QVariantMap params = gatewayParams(context.facts(), QStringLiteral("order.getOrderTrack"));
    params.insert(QStringLiteral("pin"), userPin);
    params.insert(QStringLiteral("orderId"), orderId);
    // The parameters match the order detail call except for "ptype", but the success callback
    // isn't wrapped in replyField, so adding a wrapper here would change what callers receive.
    return launch<HttpGetTrack>(context, serverAddress(context.facts(), 1), kGatewayPath, params,
                                std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpGetLinkInfo> HttpGetLinkInfo::requestWithUrl(const RequestContext& context,
                                                                 const QString& url, Success succecc,
                                                                 Failure didFailed) {
    Log::info(QStringLiteral("[HTTP-GetLinkInfo]"));
    // Starts from the session parameters that RequestBase supplies, not from either common set of
    // this file; "url" is added to them as given.
    QVariantMap params = getSpecialParams(context.facts());
    params.insert(QStringLiteral("url"), url);
    return launch<HttpGetLinkInfo>(context, serverAddress(context.facts(), 5),
                                   QStringLiteral("/url/get.action"), params, std::move(succecc),
                                   std::move(didFailed));
}

// Replaces the base class's judgement of a reply. Both bounds are included and the body is
// ignored: 200 and 204 succeed, while 199, 302 and 404 fail.
bool HttpGetLinkInfo::isResponseSuccess(int status, const QJsonValue&) const {
    return status >= 200 && status <= 299;
}

std::shared_ptr<HttpGetRemoteMessages>
HttpGetRemoteMessages::requestWithCustomer(const RequestContext& context, const QString& customer,
                                           qint64 base, const QString& data, Success succecc,
                                           Failure didFailed) {
    Log::info(QStringLiteral("HTTP-Remote MSG"));
    const QString shopId = context.facts().shopId;
    // The map is written out in full because this service mixes the keys of the other two: "appId"
    // and "clientType" as in the gateway set, "aid" as in the customer set. "customer" is whose
    // history is wanted, "pin" the agent asking.
    const QVariantMap params = {
        {QStringLiteral("customer"), customer},
        {QStringLiteral("appId"), kAppId},
        {QStringLiteral("type"), 2},
        {QStringLiteral("venderId"), shopId.isEmpty() ? QStringLiteral("") : shopId},
        {QStringLiteral("base"), base != 0 ? QString::number(base) : QStringLiteral("")},
        {QStringLiteral("data"), data},
        {QStringLiteral("pin"), context.facts().pin},
        {QStringLiteral("aid"), context.facts().aidText()},
        {QStringLiteral("clientType"), QStringLiteral("ios")}};
    return launch<HttpGetRemoteMessages>(
        context, serverAddress(context.facts(), 2), QStringLiteral("/log/queryLogs.do"), params,
        replyField(QStringLiteral("body"), std::move(succecc)), std::move(didFailed));
}

std::shared_ptr<HttpShopPrGet> HttpShopPrGet::requestWithSuccecc(const RequestContext& context,
                                                                 Success succecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-商品推荐接口】"));
    // Action "3" reads the recommended goods and needs no pairs beyond the common ones;
    // HttpShopPrSet uses the same path with action "5".
    return launch<HttpShopPrGet>(context, serverAddress(context.facts(), 6), kCustomerPath,
                                 customerParams(context.facts(), QStringLiteral("3")), std::move(succecc),
                                 std::move(didFailed));
}

std::shared_ptr<HttpShopPrSet> HttpShopPrSet::requestWithSku(const RequestContext& context,
                                                             const QString& sku, Success succecc,
                                                             Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-商品设置推荐接口】"));
    QVariantMap params = customerParams(context.facts(), QStringLiteral("5"));
    // The product is sent under "pid", though the argument is called sku.
    params.insert(QStringLiteral("pid"), sku);
    return launch<HttpShopPrSet>(context, serverAddress(context.facts(), 6), kCustomerPath, params,
                                 std::move(succecc), std::move(didFailed));
}

// The third string parameter is unnamed because it isn't used; it only keeps its place in the
// signature, so callers still have to pass something.
std::shared_ptr<HttpShopPrSearch> HttpShopPrSearch::requestWithKeyword(const RequestContext& context,
                                                                       const QString& keyword,
                                                                       const QString& page, const QString&,
                                                                       Success succecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-商品搜索接口】"));
    // Doesn't use customerParams: this path takes the agent's pin as "pin", without urlEncoded,
    // and has no "action".
    const QVariantMap params = {{QStringLiteral("pin"), context.facts().pin},
                                {QStringLiteral("aid"), context.facts().aidText()},
                                {QStringLiteral("appid"), kAppId},
                                {QStringLiteral("keyword"), keyword},
                                {QStringLiteral("page"), page},
                                {QStringLiteral("type"), QStringLiteral("SEARCH_FROM_MAIN_SITE")}};
    return launch<HttpShopPrSearch>(context, serverAddress(context.facts(), 6),
                                    QStringLiteral("/httpApi/searchProduct"), params, std::move(succecc),
                                    std::move(didFailed));
}

std::shared_ptr<HttpUserGetOrderList> HttpUserGetOrderList::requestWithPin(const RequestContext& context,
                                                                           const QString& pin, int page,
                                                                           Success didSuccecc,
                                                                           Failure didFailed) {
    Log::info(QStringLiteral("UserOrderList"));
    // The empty action is only a placeholder. The insert of "action" below replaces it with the
    // number 4, so that line must stay after this one.
    QVariantMap params = customerParams(context.facts(), QString());
    params.insert(QStringLiteral("customer"), pin);
    params.insert(QStringLiteral("action"), 4);
    params.insert(QStringLiteral("page"), page);
    // Same path and action as HttpGetUserOrder, yet this call picks "data" from the reply and that
    // one picks "result"; a caller can't switch between them without handling a different value.
    return launch<HttpUserGetOrderList>(context, serverAddress(context.facts(), 6), kCustomerPath, params,
                                        replyField(QStringLiteral("data"), std::move(didSuccecc)),
                                        std::move(didFailed));
}

std::shared_ptr<HttpGetUserOrder>
HttpGetUserOrder::requestWitchCustomer(const RequestContext& context, const QString& customer, uint page,
                                       int pageSize, int month, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-获取用户订单信息】"));
    QVariantMap params = customerParams(context.facts(), QStringLiteral("4"));
    // The customer's pin is passed through urlEncoded here, while HttpUserGetOrderList inserts it
    // unchanged.
    params.insert(QStringLiteral("customer"), urlEncoded(customer));
    // The numbers are turned into decimal text before they go into the map, so page 2 is stored as
    // "2". No range is checked here for page, pageSize or month.
    params.insert(QStringLiteral("page"), QString::number(page));
    params.insert(QStringLiteral("pageSize"), QString::number(pageSize));
    params.insert(QStringLiteral("month"), QString::number(month));
    return launch<HttpGetUserOrder>(context, serverAddress(context.facts(), 6), kCustomerPath, params,
                                    replyField(QStringLiteral("result"), std::move(didSuccecc)),
                                    std::move(didFailed));
}
