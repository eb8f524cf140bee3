#pragma once

#include "presenter/Presenter.h"

#include <QList>
#include <QString>

#include <memory>

class QJsonObject;
class Session;

// One order in a customer's order list, as its row shows it.
struct UserOrderRow {
    QString orderId;
    QString orderPrice;
    QString paytype;
    QString status;
    QString time;    // the list time of the order's instant
    QString picture; // the first goods line's picture; empty without goods
    qsizetype goodsCount = 0;
};

// One customer's orders: the first page the server sends, in its order.
class UserOrderList : public Presenter {
    Q_OBJECT
public:
    // The request goes as the session's agent (none: it has no address and fails).
    explicit UserOrderList(std::shared_ptr<Session> session, QObject* parent = nullptr);

    const QList<UserOrderRow>& rows() const { return rows_; }
    // The request has ended, answered or not: an empty list shows its empty row.
    bool answered() const { return answered_; }

    // Asks for the first page of the customer's orders (by his raw pin).
    void load(const QString& customerPin);

    static UserOrderRow rowFrom(const QJsonObject& order);

signals:
    void changed();

private:
    const std::shared_ptr<Session> session_;
    QList<UserOrderRow> rows_;
    bool answered_ = false;
};
