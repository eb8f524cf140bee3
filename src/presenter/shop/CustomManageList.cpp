/*
 * Loads one day's customers page by page and narrows them by mark. refresh() and loadMore() both
 * end in request(), which ties the current ticket to its handlers; takeReply() and takeFailure()
 * act only if that ticket still matches. Accepted rows collect in all_, from which applyFilter()
 * rebuilds shown_.
 */
#include "presenter/shop/CustomManageList.h"

#include "LogicManager/Session.h"
#include "presenter/shop/ShopDateRules.h"
#include "request/HttpShopRequests.h"

#include <QPointer>

const QStringList CustomManageList::kMarkFilters{QStringLiteral("全部"), QStringLiteral("未标记"),
                                                 QStringLiteral("加星"), QStringLiteral("加勾")};

CustomManageList::CustomManageList(std::shared_ptr<Session> session, const QDate& day, QObject* parent)
    : Presenter(parent), session_(std::move(session)), day_(day) {}

void CustomManageList::setDay(const QDate& day) {
    day_ = day;
    refresh();
}

void CustomManageList::refresh() {
    ++generation_;
    pageIndex_ = 1;
    request();
}

void CustomManageList::loadMore() {
    request();
}

void CustomManageList::setMarkFilter(int index) {
    if (index < 0 || index >= kMarkFilters.size()) {
        return;
    }
    markFilter_ = index;
    applyFilter();
}

void CustomManageList::request() {
    const Ticket ticket = currentTicket();
    const QString day = ShopDateRules::dayText(day_);
    QPointer<CustomManageList> self(this);
    HttpGetCustomManager::requestWithPage(
        Session::contextOf(session_), ticket.page, day, day, markFilter_,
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

bool CustomManageList::current(const Ticket& ticket) const {
    // The page matters as well as the generation. Two loadMore() calls in a row may both ask for
    // page 3; the first reply with rows moves pageIndex_ to 4, and the second is dropped instead
    // of adding the rows twice.
    return ticket.generation == generation_ && ticket.page == pageIndex_;
}

void CustomManageList::takeReply(const Ticket& ticket, const QJsonArray& rows) {
    if (!current(ticket)) {
        return;
    }
    answered_ = true;
    // The old rows go only now, so they stay visible while page 1 is under way.
    if (pageIndex_ == 1) {
        all_.clear();
    }
    for (const QJsonValue& row : rows) {
        all_.append(CustomManageModel::fromJson(row.toObject()));
    }
    if (rows.isEmpty()) {
        emit toast(QStringLiteral("没有数据"));
    } else {
        // pageIndex_ is the page to ask for next. After an empty reply it stays, so loadMore()
        // asks for the same page again.
        ++pageIndex_;
    }
    emit requestEnded();
    applyFilter();
}

void CustomManageList::takeFailure(const Ticket& ticket) {
    if (!current(ticket)) {
        return;
    }
    // The rows and pageIndex_ are kept, so loadMore() repeats the failed page.
    answered_ = true;
    emit toast(QStringLiteral("获取信息失败"));
    emit requestEnded();
    emit changed();
}

void CustomManageList::applyFilter() {
    shown_.clear();
    for (const CustomManageModel& row : all_) {
        // Row 0 lets everything through; the others are one above the mark, so row 2 keeps mark 1.
        if (markFilter_ == 0 || row.mark == markFilter_ - 1) {
            shown_.append(row);
        }
    }
    emit changed();
}
