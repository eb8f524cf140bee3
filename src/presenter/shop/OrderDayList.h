#pragma once

#include "presenter/Presenter.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

class Session;

// One order of the day's list, as its row shows it; a field the reply lacks is empty.
struct OrderRow {
    QString orderId;
    QString imgUrl;
    QString sellerPrice;
    // The customer the row's chat button writes to, under the application id the row names
    // (empty when it names none).
    QString customPin;
    QString customerApp;
    QString startTime;
    QString stateRemark;

    bool operator==(const OrderRow&) const = default;
};

// The shop's orders of one day in pages of ten, and the search of one order by
// its number. A page of fewer than ten rows ends the day (no further load).
//
// Each day request carries the generation of the list and the page it asks
// for; a day change starts a new generation, and a reply that is not the page
// the list waits for in the current generation is dropped. A search leaves the
// day's paging as it is: the found order replaces the rows, and the day's next
// page still comes below it on a pull-up. A search's answer is dropped once a
// day change or another search came after it.
class OrderDayList : public Presenter {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    // The requests go as the session's agent (none: they have no address and fail).
    OrderDayList(std::shared_ptr<Session> session, const QDate& day, QObject* parent = nullptr);

    QDate day() const { return day_; }
    int currentPage() const { return currentPage_; }
    bool answered() const { return answered_; }
    // False once a short page came for the day.
    bool hasMore() const { return hasMore_; }
    const QList<OrderRow>& rows() const { return rows_; }

    // Asks for page 1 of the day; the rows of the day before stay until its reply replaces them.
    void setDay(const QDate& day);
    // Asks for the day's next page; the rows are appended. Nothing is asked while a page
    // of the day is still on its way.
    void loadMore();
    // Looks the order up by its number; the found order becomes the only row.
    // An empty number (spaces and tabs only) is refused with a toast.
    void search(const QString& orderId);

    // The search row built from an order-detail result, under the keys of a day's reply row.
    static QJsonObject rowFromDetail(const QJsonObject& result);
    // A reply row as the list shows it: texts and numbers as text, anything else empty.
    static OrderRow rowFrom(const QJsonObject& row);

    struct Ticket {
        int generation = 0;
        int page = 0;
        // A pull-up's page, which shows no busy indicator and so hides none.
        bool pull = false;
    };
    Ticket currentTicket() const { return {generation_, currentPage_}; }
    void takeReply(const Ticket& ticket, const QJsonArray& rows);
    void takeFailure(const Ticket& ticket);

signals:
    void changed();

private:
    const std::shared_ptr<Session> session_;
    // A pull (load-more) shows no busy indicator.
    void request(bool pull);
    void dropReplacedRows();

    QDate day_;
    int currentPage_ = 1;
    int generation_ = 0;
    int searchGeneration_ = 0;
    bool answered_ = false;
    bool hasMore_ = true;
    // The rows are another day's: the next page-1 answer drops them.
    bool replaceRows_ = false;
    // A page of the current generation has been asked for and not answered yet.
    bool waiting_ = false;
    QList<OrderRow> rows_;
};
