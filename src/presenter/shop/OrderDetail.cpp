/*
 * Gathers what one order's screen shows: header, goods lines, delivery trace, note and the
 * customer's online state. load starts two independent requests; the detail reply fills detail_
 * and goods_, the trace reply fills trace_, and showGoods or showTrace copies one of these into
 * tableData_, which is what the table reads. The order id and the customer must be set before
 * load, as both go into the requests. Each network callback checks its QPointer first, because a
 * reply can outlive the presenter.
 */
#include "presenter/shop/OrderDetail.h"

#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/NSDictionary_Extend.h"
#include "platform/store/LiveResults.h"
#include "request/HttpGoodsRequests.h"
#include "request/HttpShopRequests.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

OrderDetail::OrderDetail(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

// Defined here because the header only forward-declares LiveResults, and the unique_ptr member
// needs the complete type to delete it.
OrderDetail::~OrderDetail() = default;

OrderSummary OrderDetail::summaryFrom(const QJsonObject& result) {
    OrderSummary s;
    s.orderId = getStringElementForKey(result, QStringLiteral("orderId"));
    s.orderPrice = getStringElementForKey(result, QStringLiteral("orderPrice"));
    s.status = getStringElementForKey(result, QStringLiteral("status"));
    s.customer = getStringElementForKey(result, QStringLiteral("customer"));
    s.phone = getStringElementForKey(result, QStringLiteral("ophone"));
    s.address = getStringElementForKey(result, QStringLiteral("oaddr"));
    s.note = getStringElementForKey(result, QStringLiteral("oremarks"));
    s.statusCode = getIntegerElementForKey(result, QStringLiteral("statusCode"));
    // Milliseconds since 1970, cut to whole seconds.
    const double millis = getDoubleElementForKey(result, QStringLiteral("time"));
    // floor rounds towards the past on both sides of 1970: 1999 gives 1, and -1 gives -1 where a
    // plain cast would give 0.
    const qint64 seconds = static_cast<qint64>(std::floor(millis / 1000));
    s.time = NSDate_Extensions::dateToStringDate(QDateTime::fromSecsSinceEpoch(seconds));
    return s;
}

QList<OrderGoodsRow> OrderDetail::goodsFrom(const QJsonObject& result) {
    QList<OrderGoodsRow> rows;
    for (const QJsonValue& value : getArrayElementForKey(result, QStringLiteral("products"))) {
        const QJsonObject goods = value.toObject();
        rows.append({getStringElementForKey(goods, QStringLiteral("imgUrl")),
                     getStringElementForKey(goods, QStringLiteral("name")),
                     getStringElementForKey(goods, QStringLiteral("singlePrice"))});
    }
    return rows;
}

// The requests carry rawPin, while load finds the stored user by pin, so the two fields are not
// interchangeable here. Without a customer the pin is empty.
QString OrderDetail::customerPin() const {
    return user_ ? user_->rawPin.value_or(QString()) : QString();
}

QString OrderDetail::customerDataText() const {
    const OrderSummary s = summary();
    // The three-argument arg fills all places in one pass, so a %2 inside a customer's name is
    // kept as text; chained arg calls would replace it.
    return QStringLiteral("%1  %2  %3").arg(s.customer, s.phone, s.address);
}

void OrderDetail::load() {
    setPresence(std::nullopt);
    if (user_) {
        // With a store and a nonzero id the stored user is watched, so later presence changes keep
        // arriving; otherwise the presence in the UserDB given to setUser is taken once.
        if (const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
            store && user_->id != 0) {
            presence_ = std::make_unique<store::LiveResults<UserDB>>(
                store, store::Fetch<UserDB>{
                           store::key(&UserDB::pin) == user_->pin.value_or(QString()), {}, 1, std::nullopt});
            // Captures a plain this, which relies on presence_ being a member that goes with the
            // presenter. It is also called once directly below, to take the present state without
            // waiting for a change. An empty result counts as offline.
            const auto follow = [this] {
                setPresence(presence_->objects().empty() ? std::nullopt
                                                         : presence_->objects().front().presence);
            };
            presence_->setOnChange([follow](const store::ResultChanges&) { follow(); });
            follow();
        } else {
            setPresence(user_->presence);
        }
    }
    showGoods();

    QPointer<OrderDetail> self(this);
    emit busy(QString());
    HttpGetOrderDetail::requestWithId(
        Session::contextOf(session_), orderId_, customerPin(),
        [self](const QJsonValue& reply) {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            const QJsonObject result = reply.toObject();
            // A reply that is no object becomes an empty one and ends here, with detail_ and
            // goods_ left as they were.
            if (result.isEmpty()) {
                return;
            }
            self->detail_ = summaryFrom(result);
            self->goods_ = goodsFrom(result);
            emit self->summaryChanged();
            self->showGoods();
        },
        [self](const std::optional<RequestError>&) {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            emit self->toast(QStringLiteral("获取详细数据失败"));
        });
    requestTrack(false);
}

void OrderDetail::setPresence(std::optional<qint64> presence) {
    online_ = user_ && presence.value_or(0) != 0;
    emit presenceChanged(online_);
}

void OrderDetail::requestTrack(bool fromTab) {
    QPointer<OrderDetail> self(this);
    if (fromTab) {
        emit busy(QString());
    }
    HttpGetTrack::requestWithId(
        Session::contextOf(session_), orderId_, customerPin(),
        [self, fromTab](const QJsonValue& reply) {
            if (!self) {
                return;
            }
            if (fromTab) {
                emit self->busyEnded();
            }
            QList<OrderTraceStep> steps;
            for (const QJsonValue& value :
                 getArrayElementForKey(reply.toObject(), QStringLiteral("result"))) {
                const QJsonObject step = value.toObject();
                steps.append({getStringElementForKey(step, QStringLiteral("content")),
                              getStringElementForKey(step, QStringLiteral("operateTime"))});
            }
            // Set even when there are no steps: trace_ must hold a value before showTrace runs, or
            // showTrace would send the request again.
            self->trace_ = steps;
            if (fromTab) {
                self->showTrace();
            }
        },
        [self, fromTab](const std::optional<RequestError>&) {
            // At load a failed trace is silent: the tab asks again.
            if (!fromTab || !self) {
                return;
            }
            emit self->busyEnded();
            self->isDetail_ = false;
            emit self->tabChanged();
            emit self->toast(QStringLiteral("获取数据失败"));
        });
}

void OrderDetail::showGoods() {
    isDetail_ = true;
    tableData_.clear();
    for (const OrderGoodsRow& row : goods_) {
        tableData_.append(row);
    }
    emit tabChanged();
    emit rowsChanged();
}

void OrderDetail::showTrace() {
    if (!trace_) {
        requestTrack(true);
        return;
    }
    isDetail_ = false;
    tableData_.clear();
    for (const OrderTraceStep& step : *trace_) {
        tableData_.append(step);
    }
    emit tabChanged();
    emit rowsChanged();
}

bool OrderDetail::mayWriteNote() const {
    return detail_ && detail_->statusCode != 0 && detail_->status != u"取消";
}

bool OrderDetail::acceptNote(const QString& text) {
    if (text.isEmpty()) {
        emit toast(QStringLiteral("请输入备注"));
        return false;
    }
    return true;
}

// When mayWriteNote is true, detail_ holds a value, which the request below dereferences. The text
// is not checked here; refusing an empty one is acceptNote's part. The note in detail_ changes
// only once the server has answered, so a failed save leaves the old one in the header.
void OrderDetail::saveNote(const QString& text) {
    if (!mayWriteNote()) {
        return;
    }
    // Told wherever the agent is by then: the screen releases this presenter as it goes.
    const AnswerToken token = awaitAnswer(session_ ? session_->scope() : nullptr);
    QPointer<OrderDetail> self(this);
    HttpSetOrderComment::requestWithOrder(
        Session::contextOf(session_), detail_->orderId, text,
        [self, token, text](const QJsonValue&) {
            if (!self || !self->answerCame(token)) {
                return;
            }
            if (self->detail_) {
                self->detail_->note = text;
            }
            emit self->summaryChanged();
            emit self->toast(QStringLiteral("备注成功"));
        },
        [self, token](const std::optional<RequestError>&) {
            if (self && self->answerCame(token)) {
                emit self->toast(QStringLiteral("备注失败"));
            }
        });
}

// The result tells whether there is a customer, not whether a message went out: with a customer
// but a null session it is true and nothing is sent.
bool OrderDetail::sendCustomerData() {
    if (!user_) {
        return false;
    }
    if (session_) {
        session_->outgoing().sendMsgToUser(customerDataText(), user_, 1);
    }
    return true;
}
