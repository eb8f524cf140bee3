#pragma once

#include "DBModel/UserDB.h"
#include "presenter/Presenter.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class QJsonObject;
class Session;
namespace store {
template <class E> class LiveResults;
}

// One goods line of an order.
struct OrderGoodsRow {
    QString imgUrl;
    QString name;
    QString singlePrice; // as the server writes it
};

// One step of an order's delivery trace.
struct OrderTraceStep {
    QString content;
    QString operateTime; // as the server writes it
};

// A row of the order's table: a goods line or a trace step.
using OrderDetailRow = std::variant<OrderGoodsRow, OrderTraceStep>;

// What the order's header shows, empty texts until the detail arrived.
struct OrderSummary {
    QString orderId;
    QString orderPrice;
    QString status;
    QString customer;
    QString phone;
    QString address;
    QString note;
    QString time; // the list time of the order's instant
    qint64 statusCode = 0;
};

// One order: its detail and delivery trace, the note written on it and, with a
// customer, the customer's data sent into the chat and his presence followed.
//
// The detail and the trace are asked for together when the screen opens; a
// trace that failed then is asked for again on the trace tab. The arrival of
// the detail always shows the goods. A trace tab that failed switches the tab
// but keeps the rows shown.
class OrderDetail : public Presenter {
    Q_OBJECT
public:
    // A null session follows no presence and sends nothing.
    explicit OrderDetail(std::shared_ptr<Session> session, QObject* parent = nullptr);
    ~OrderDetail() override;

    // The order, and the customer whose order it is (none from the shop's order list); set before load.
    void setOrderId(const QString& orderId) { orderId_ = orderId; }
    void setUser(const UserDB& user) { user_ = user; }

    QString orderId() const { return orderId_; }
    const std::optional<UserDB>& user() const { return user_; }
    // Whether the order has arrived; the summary is empty before.
    bool answered() const { return detail_.has_value(); }
    OrderSummary summary() const { return detail_.value_or(OrderSummary()); }
    // YES shows the goods, NO the trace.
    bool isDetail() const { return isDetail_; }
    // What the table shows.
    const QList<OrderDetailRow>& tableData() const { return tableData_; }
    // The trace has arrived: its tab shows it without asking again.
    bool hasTrace() const { return trace_.has_value(); }
    // The customer is online (his presence is not 0); false without a customer.
    bool customerOnline() const { return online_; }
    // Customer, phone and address joined by two spaces.
    QString customerDataText() const;

    // Asks for the detail and the trace, and begins following the customer's presence.
    void load();
    void showGoods();
    void showTrace();
    // Whether the note may be written: the detail has a status code and is not cancelled.
    bool mayWriteNote() const;
    // The refusal of an empty note, said to the agent; true when the note may go.
    bool acceptNote(const QString& text);
    void saveNote(const QString& text);
    // Sends the customer's data to the customer; false without a customer.
    bool sendCustomerData();

    // The detail result as the header and goods list read it.
    static OrderSummary summaryFrom(const QJsonObject& result);
    static QList<OrderGoodsRow> goodsFrom(const QJsonObject& result);

signals:
    // The header changed (the detail or the note).
    void summaryChanged();
    // The tab switched; the rows may not have.
    void tabChanged();
    // The table's rows changed: reload.
    void rowsChanged();
    void presenceChanged(bool online);

private:
    void requestTrack(bool fromTab);
    void setPresence(std::optional<qint64> presence);
    QString customerPin() const;

    const std::shared_ptr<Session> session_;
    QString orderId_;
    std::optional<UserDB> user_;
    std::optional<OrderSummary> detail_;
    QList<OrderGoodsRow> goods_;
    std::optional<QList<OrderTraceStep>> trace_;
    QList<OrderDetailRow> tableData_;
    bool isDetail_ = true;
    bool online_ = false;
    std::unique_ptr<store::LiveResults<UserDB>> presence_;
};
