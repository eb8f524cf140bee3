/*
 * Loads one day's shop orders page by page and looks up a single order by number, both into the
 * same row list. A day request travels with a Ticket, and its reply comes back through takeReply
 * or takeFailure, which act on it only while the ticket still matches the list's generation and
 * page. A search has its own counter, so a newer search or a day change can overtake it without
 * disturbing the paging. Callbacks hold the presenter through a QPointer and do nothing once it is
 * gone.
 */
#include "presenter/shop/OrderDayList.h"

#include "LogicManager/Session.h"
#include "Utility/NSDictionary_Extend.h"
#include "request/HttpGoodsRequests.h"
#include "request/HttpShopRequests.h"

#include <QPointer>

OrderDayList::OrderDayList(std::shared_ptr<Session> session, const QDate& day, QObject* parent)
    : Presenter(parent), session_(std::move(session)), day_(day) {}

// Raising generation_ is what lets a new day be asked for while waiting_ is still true: the old
// reply no longer matches and returns before it can clear the flag, which by then belongs to the
// new request.
void OrderDayList::setDay(const QDate& day) {
    day_ = day;
    ++generation_;
    ++searchGeneration_;
    currentPage_ = 1;
    hasMore_ = true;
    replaceRows_ = true;
    request(false);
}

void OrderDayList::loadMore() {
    if (hasMore_ && !waiting_) {
        request(true);
    }
}

void OrderDayList::request(bool pull) {
    Ticket ticket = currentTicket();
    ticket.pull = pull;
    waiting_ = true;
    QPointer<OrderDayList> self(this);
    if (!pull) {
        emit busy(QString());
    }
    HttpShopGetOrderList::requestWithOrderId(
        Session::contextOf(session_), QString(), day_.toString(QStringLiteral("yyyy-MM-dd")), QString(),
        ticket.page, kPageSize,
        [self, ticket](const QJsonValue& body) {
            if (self) {
                self->takeReply(ticket, body.toArray());
            }
        },
        [self, ticket](const std::optional<RequestError>&) {
            if (self) {
                self->takeFailure(ticket);
            }
        });
}

void OrderDayList::takeReply(const Ticket& ticket, const QJsonArray& rows) {
    // A taken reply moves currentPage_ on, so it cannot be taken twice: after page 2 the list
    // waits for page 3, and a second answer for page 2 is dropped.
    if (ticket.generation != generation_ || ticket.page != currentPage_) {
        return;
    }
    waiting_ = false;
    if (!ticket.pull) {
        emit busyEnded();
    }
    answered_ = true;
    dropReplacedRows();
    for (const QJsonValue& row : rows) {
        rows_.append(rowFrom(row.toObject()));
    }
    // Ten rows leave hasMore_ true even when they are the day's last: the next load then brings an
    // empty page, and 0 < 10 ends the day.
    if (rows.size() < kPageSize) {
        hasMore_ = false;
    }
    ++currentPage_;
    emit changed();
}

// Leaves currentPage_ and hasMore_ as they are, so the next loadMore asks for the same page again.
// The old day's rows go here too, since they must not stand under the new day.
void OrderDayList::takeFailure(const Ticket& ticket) {
    if (ticket.generation != generation_ || ticket.page != currentPage_) {
        return;
    }
    waiting_ = false;
    if (!ticket.pull) {
        emit busyEnded();
    }
    answered_ = true;
    dropReplacedRows();
    emit toast(QStringLiteral("请求订单失败"));
    emit changed();
}

void OrderDayList::dropReplacedRows() {
    if (replaceRows_) {
        replaceRows_ = false;
        rows_.clear();
    }
}

void OrderDayList::search(const QString& orderId) {
    QString trimmed = orderId;
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t')) {
        trimmed.chop(1);
    }
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t')) {
        trimmed.remove(0, 1);
    }
    if (trimmed.isEmpty()) {
        emit toast(QStringLiteral("请输入订单号"));
        return;
    }
    const int generation = ++searchGeneration_;
    // The rows are cleared now: a day page still on its way comes below the found order.
    replaceRows_ = false;
    rows_.clear();
    emit changed();
    emit busy(QStringLiteral("查询中"));
    QPointer<OrderDayList> self(this);
    // Both answers of this search test this before touching self; a newer search or setDay has
    // raised the counter by then.
    auto finished = [self, generation] { return self && self->searchGeneration_ == generation; };
    HttpGetOrderDetail::requestWithId(
        Session::contextOf(session_), orderId, QStringLiteral(""),
        [self, finished](const QJsonValue& result) {
            if (!finished()) {
                return;
            }
            emit self->busyEnded();
            self->answered_ = true;
            if (!result.isObject()) {
                emit self->toast(QStringLiteral("未搜索到指定订单"));
                emit self->changed();
                return;
            }
            // Above any day page that came in while the search was on its way.
            self->rows_.prepend(rowFrom(rowFromDetail(result.toObject())));
            emit self->changed();
        },
        [self, finished](const std::optional<RequestError>&) {
            if (!finished()) {
                return;
            }
            emit self->busyEnded();
            self->answered_ = true;
            emit self->toast(QStringLiteral("请求订单失败"));
            emit self->changed();
        });
}

// Uses the keys rowFrom reads, so that a found order and a day's row go through the same
// conversion. No app key is written, so customerApp stays empty for a found order.
QJsonObject OrderDayList::rowFromDetail(const QJsonObject& result) {
    QJsonObject row;
    const QJsonArray skus = getArrayElementForKey(result, QStringLiteral("osku"));
    row.insert(QStringLiteral("order_img_url"),
               skus.isEmpty() ? QString()
                              : getStringElementForKey(skus[0].toObject(), QStringLiteral("imgUrl")));
    // Two decimals are forced, so a price of 12.5 becomes 12.50.
    row.insert(QStringLiteral("order_seller_price"),
               QString::asprintf("%.2f", getDoubleElementForKey(result, QStringLiteral("oprice"))));
    row.insert(QStringLiteral("customPin"), getStringElementForKey(result, QStringLiteral("customerPin")));
    if (result.contains(QStringLiteral("otime"))) {
        row.insert(QStringLiteral("order_start_time"), result.value(QStringLiteral("otime")));
    }
    if (result.contains(QStringLiteral("orStatus"))) {
        row.insert(QStringLiteral("order_state_remark"), result.value(QStringLiteral("orStatus")));
    }
    row.insert(QStringLiteral("order_id"), getStringElementForKey(result, QStringLiteral("orderId")));
    return row;
}

OrderRow OrderDayList::rowFrom(const QJsonObject& row) {
    const auto text = [&row](const char* key) { return getStringElementForKey(row, QLatin1String(key)); };
    return {.orderId = text("order_id"),
            .imgUrl = text("order_img_url"),
            .sellerPrice = text("order_seller_price"),
            .customPin = text("customPin"),
            .customerApp = text("app"),
            .startTime = text("order_start_time"),
            .stateRemark = text("order_state_remark")};
}
