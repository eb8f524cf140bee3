/*
 * Turns the server's answer for one customer into order rows. load() starts a request and returns;
 * the success callback passes each entry of "dataList" through rowFrom(), appends the results to
 * rows_ in the order received and announces the batch with a single changed(). The failure
 * callback adds a toast and leaves the rows alone. Both callbacks end the busy state first.
 */
#include "presenter/shop/UserOrderList.h"

#include "LogicManager/Session.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/NSDictionary_Extend.h"
#include "request/HttpGoodsRequests.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

UserOrderList::UserOrderList(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

UserOrderRow UserOrderList::rowFrom(const QJsonObject& order) {
    UserOrderRow row;
    const QJsonArray products = getArrayElementForKey(order, QStringLiteral("products"));
    // An order without products skips products[0] and keeps an empty picture beside a goodsCount
    // of 0.
    if (!products.isEmpty()) {
        row.picture = getStringElementForKey(products[0].toObject(), QStringLiteral("imgurl"));
    }
    // Counts the entries of "products": three entries give 3, whatever each one holds.
    row.goodsCount = products.size();
    row.orderId = getStringElementForKey(order, QStringLiteral("orderId"));
    row.orderPrice = getStringElementForKey(order, QStringLiteral("orderPrice"));
    row.paytype = getStringElementForKey(order, QStringLiteral("paytype"));
    row.status = getStringElementForKey(order, QStringLiteral("status"));
    // Milliseconds since 1970.
    row.time = NSDate_Extensions::dateStringFormTimeInterval(
        getDoubleElementForKey(order, QStringLiteral("time")) / 1000);
    return row;
}

void UserOrderList::load(const QString& customerPin) {
    QPointer<UserOrderList> self(this);
    emit busy(QString());
    HttpUserGetOrderList::requestWithPin(
        Session::contextOf(session_), customerPin, 1,
        [self](const QJsonValue& data) {
            // The request may outlive this presenter; the guarded pointer is then null and the
            // answer is dropped.
            if (!self) {
                return;
            }
            emit self->busyEnded();
            self->answered_ = true;
            for (const QJsonValue& row : getArrayElementForKey(data.toObject(), QStringLiteral("dataList"))) {
                self->rows_.append(rowFrom(row.toObject()));
            }
            emit self->changed();
        },
        [self](const std::optional<RequestError>&) {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            emit self->toast(QStringLiteral("获取数据失败"));
            // Set on failure too, and before changed(), so that a slot reading answered() can tell
            // an empty list from one still waiting.
            self->answered_ = true;
            emit self->changed();
        });
}
