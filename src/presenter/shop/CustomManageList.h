#pragma once

#include "presenter/Presenter.h"

#include "DBModel/ShopReportRecords.h"

#include <QDate>
#include <QJsonArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class Session;

// The customers who consulted the shop on one day, page by page, with the
// mark filter applied on the client (the mark is not sent).
//
// Each request carries the generation of the list and the page it asks for;
// a day change or a refresh starts a new generation. A reply is taken only
// when it belongs to the current generation and is the page the list waits
// for, so a late page-1 reply cannot wipe the pages loaded after it, nor a
// reply for an earlier day fill the day shown.
class CustomManageList : public Presenter {
    Q_OBJECT
public:
    // Filter rows, by index: all, unmarked (0), starred (1), ticked (2).
    static const QStringList kMarkFilters;

    // The requests go as the session's agent (none: they have no address and fail).
    CustomManageList(std::shared_ptr<Session> session, const QDate& day, QObject* parent = nullptr);

    QDate day() const { return day_; }
    int pageIndex() const { return pageIndex_; }
    int markFilter() const { return markFilter_; }
    // True from the first reply (success or failure) on.
    bool answered() const { return answered_; }
    const QList<CustomManageModel>& allRows() const { return all_; }
    const QList<CustomManageModel>& shownRows() const { return shown_; }

    // Shows another day: page 1 of it is requested; the rows stay until it answers.
    void setDay(const QDate& day);
    // Page 1 again; its reply replaces the rows.
    void refresh();
    // The next page.
    void loadMore();
    // Filters the loaded rows; sends nothing.
    void setMarkFilter(int index);

    // A request's identity, handed back with its reply.
    struct Ticket {
        int generation = 0;
        int page = 0;
    };
    Ticket currentTicket() const { return {generation_, pageIndex_}; }
    void takeReply(const Ticket& ticket, const QJsonArray& rows);
    void takeFailure(const Ticket& ticket);

signals:
    // The shown rows or the state changed.
    void changed();
    // A reply ended a refresh or a load-more.
    void requestEnded();

private:
    const std::shared_ptr<Session> session_;
    void request();
    bool current(const Ticket& ticket) const;
    void applyFilter();

    QDate day_;
    int pageIndex_ = 1;
    int generation_ = 0;
    int markFilter_ = 0;
    bool answered_ = false;
    QList<CustomManageModel> all_;
    QList<CustomManageModel> shown_;
};
