#pragma once

#include "request/RequestBase.h"

#include <QVariant>

// The shop-management service (customers and marks, agents, business figures,
// orders, agent statistics) and the agent's remark on a customer. Dates are
// given as "yyyy/MM/dd" and sent as "yyyy-MM-dd"; a date that does not read
// is left out.

class HttpGetCustomManager : public RequestBase {
public:
    HttpGetCustomManager() : RequestBase(QStringLiteral("HttpGetCustomManager")) {}
    // The mark is not sent (the screen filters by it); success gets the reply's "body".
    static std::shared_ptr<HttpGetCustomManager> requestWithPage(const RequestContext& context, int page,
                                                                 const QString& beginTime,
                                                                 const QString& endTime, int mark,
                                                                 Success didSuccecc, Failure didFailed);
};

class HttpGetCustomService : public RequestBase {
public:
    HttpGetCustomService() : RequestBase(QStringLiteral("HttpGetCustomService")) {}
    // The agents by group; the type is not sent. Success gets the reply's "body".
    static std::shared_ptr<HttpGetCustomService> requestWithCustomType(const RequestContext& context,
                                                                       const QVariant& type,
                                                                       Success didSuccecc, Failure didFailed);
    // Sets the agents' maximum concurrent chats from the JSON text of [{"wid", "max"}].
    static std::shared_ptr<HttpGetCustomService> requestSetMaxHandleNum(const RequestContext& context,
                                                                        const QString& data,
                                                                        Success didSuccecc,
                                                                        Failure didFailed);
};

class HttpGetOperateManager : public RequestBase {
public:
    HttpGetOperateManager() : RequestBase(QStringLiteral("HttpGetOperateManager")) {}
    static std::shared_ptr<HttpGetOperateManager> requestWithbeginTime(const RequestContext& context,
                                                                       const QString& beginTime,
                                                                       const QString& endTime,
                                                                       Success didSuccecc, Failure didFailed);
};

class HttpShopGetOrderList : public RequestBase {
public:
    HttpShopGetOrderList() : RequestBase(QStringLiteral("HttpShopGetOrderList")) {}
    // The group id is not sent. "orderId" only when given; "beginTime" and "endTime" both the day when given.
    static std::shared_ptr<HttpShopGetOrderList>
    requestWithOrderId(const RequestContext& context, const QString& orderId, const QString& day,
                       const QString& gid, int page, int pageSize, Success didSuccecc, Failure didFailed);
};

class HttpSetOrderComment : public RequestBase {
public:
    HttpSetOrderComment() : RequestBase(QStringLiteral("HttpSetOrderComment")) {}
    static std::shared_ptr<HttpSetOrderComment> requestWithOrder(const RequestContext& context,
                                                                 const QString& orderId,
                                                                 const QString& comment, Success succecc,
                                                                 Failure didFailed);
};

class HttpGetCumSeviceDetailManager : public RequestBase {
public:
    HttpGetCumSeviceDetailManager() : RequestBase(QStringLiteral("HttpGetCumSeviceDetailManager")) {}
    // "waiter" and "gid" only when neither empty nor null.
    static std::shared_ptr<HttpGetCumSeviceDetailManager>
    requestWithbeginTime(const RequestContext& context, const QString& beginTime, const QString& endTime,
                         const QString& waiter, const QString& gid, Success didSuccecc, Failure didFailed);
};

class HttpGetCustomServiceDetail : public RequestBase {
public:
    HttpGetCustomServiceDetail() : RequestBase(QStringLiteral("HttpGetCustomServiceDetail")) {}
    // Success gets the whole reply ("level" and the groups in "body").
    static std::shared_ptr<HttpGetCustomServiceDetail>
    requestWithCustomServiceDetailDidSuccecc(const RequestContext& context, Success didSuccecc,
                                             Failure didFailed);
};

class HttpShopCmSet : public RequestBase {
public:
    HttpShopCmSet() : RequestBase(QStringLiteral("HttpShopCmSet")) {}
    static std::shared_ptr<HttpShopCmSet> requestWithWaiter(const RequestContext& context,
                                                            const QString& waiter, const QString& customer,
                                                            int mark, Success didSuccecc, Failure didFailed);
};

class HttpShopSetNote : public RequestBase {
public:
    HttpShopSetNote() : RequestBase(QStringLiteral("HttpShopSetNote")) {}
    static std::shared_ptr<HttpShopSetNote> postNoteWithCustomer(const RequestContext& context,
                                                                 const QString& customer,
                                                                 const QString& appId, const QString& note,
                                                                 Success didSuccecc, Failure didFailed);
};

class HttpShopCrmGet : public RequestBase {
public:
    HttpShopCrmGet() : RequestBase(QStringLiteral("HttpShopCrmGet")) {}
    // Without an application id the customer is taken as one of "vu.ruvozi".
    static std::shared_ptr<HttpShopCrmGet> requestWithCustomer(const RequestContext& context,
                                                               const QString& customer, const QString& capp,
                                                               Success didSuccecc, Failure didFailed);
};
