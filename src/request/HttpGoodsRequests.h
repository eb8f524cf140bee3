#pragma once

#include "request/RequestBase.h"

// Goods, orders, link previews, the customer's chat history on the server and
// the shop's recommended goods.

class HttpGetProductInfo : public RequestBase {
public:
    HttpGetProductInfo() : RequestBase(QStringLiteral("HttpGetProductInfo")) {}
    // Success gets the reply's "result".
    static std::shared_ptr<HttpGetProductInfo>
    requestWithPId(const RequestContext& context, const QString& pid, Success succecc, Failure didFailed);
};

class HttpGetOrderDetail : public RequestBase {
public:
    HttpGetOrderDetail() : RequestBase(QStringLiteral("HttpGetOrderDetail")) {}
    // Success gets the reply's "result". A null customer pin is left out, an empty one sent empty.
    static std::shared_ptr<HttpGetOrderDetail> requestWithId(const RequestContext& context,
                                                             const QString& orderId, const QString& userPin,
                                                             Success didSuccecc, Failure didFailed);
};

class HttpGetTrack : public RequestBase {
public:
    HttpGetTrack() : RequestBase(QStringLiteral("HttpGetTrack")) {}
    // Success gets the whole reply; its "result" holds the track entries.
    static std::shared_ptr<HttpGetTrack> requestWithId(const RequestContext& context, const QString& orderId,
                                                       const QString& userPin, Success didSuccecc,
                                                       Failure didFailed);
};

// A link preview: any 2xx reply succeeds, whatever its "code".
class HttpGetLinkInfo : public RequestBase {
public:
    HttpGetLinkInfo() : RequestBase(QStringLiteral("HttpGetLinkInfo")) {}
    static std::shared_ptr<HttpGetLinkInfo> requestWithUrl(const RequestContext& context, const QString& url,
                                                           Success succecc, Failure didFailed);

protected:
    bool isResponseSuccess(int status, const QJsonValue& reply) const override;
};

// One page of a customer's chat history; succeeds only on "code" "100".
class HttpGetRemoteMessages : public RequestBase {
public:
    HttpGetRemoteMessages() : RequestBase(QStringLiteral("HttpGetRemoteMessages")) {
        setCorrectServerCode(QStringLiteral("100"));
    }
    // base 0 asks for the newest page; success gets the reply's "body".
    static std::shared_ptr<HttpGetRemoteMessages> requestWithCustomer(const RequestContext& context,
                                                                      const QString& customer, qint64 base,
                                                                      const QString& data, Success succecc,
                                                                      Failure didFailed);
};

class HttpShopPrGet : public RequestBase {
public:
    HttpShopPrGet() : RequestBase(QStringLiteral("HttpShopPrGet")) {}
    static std::shared_ptr<HttpShopPrGet> requestWithSuccecc(const RequestContext& context, Success succecc,
                                                             Failure didFailed);
};

class HttpShopPrSet : public RequestBase {
public:
    HttpShopPrSet() : RequestBase(QStringLiteral("HttpShopPrSet")) {}
    static std::shared_ptr<HttpShopPrSet> requestWithSku(const RequestContext& context, const QString& sku,
                                                         Success succecc, Failure didFailed);
};

class HttpShopPrSearch : public RequestBase {
public:
    HttpShopPrSearch() : RequestBase(QStringLiteral("HttpShopPrSearch")) {}
    // The account is not sent.
    static std::shared_ptr<HttpShopPrSearch> requestWithKeyword(const RequestContext& context,
                                                                const QString& keyword, const QString& page,
                                                                const QString& account, Success succecc,
                                                                Failure didFailed);
};

class HttpUserGetOrderList : public RequestBase {
public:
    HttpUserGetOrderList() : RequestBase(QStringLiteral("HttpUserGetOrderList")) {}
    // Success gets the reply's "data".
    static std::shared_ptr<HttpUserGetOrderList> requestWithPin(const RequestContext& context,
                                                                const QString& pin, int page,
                                                                Success didSuccecc, Failure didFailed);
};

class HttpGetUserOrder : public RequestBase {
public:
    HttpGetUserOrder() : RequestBase(QStringLiteral("HttpGetUserOrder")) {}
    // Success gets the reply's "result".
    static std::shared_ptr<HttpGetUserOrder> requestWitchCustomer(const RequestContext& context,
                                                                  const QString& customer, uint page,
                                                                  int pageSize, int month, Success didSuccecc,
                                                                  Failure didFailed);
};
