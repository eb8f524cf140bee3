/*
 * Fetches the business figures of a range of days and turns one reply into four cards. The show
 * methods differ in the range they hand to request(), which remembers it for retry(), raises the
 * generation and sets load_ to loading before sending. An answer of the current generation settles
 * load_ first and then emits cardsChanged.
 */
#include "presenter/shop/OperateOverview.h"

#include "LogicManager/Session.h"
#include "platform/dispatch/Dispatch.h"
#include "presenter/shop/ShopDateRules.h"
#include "request/HttpShopRequests.h"

#include <QJsonObject>
#include <QPointer>

OperateOverview::OperateOverview(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {
    // Cards with only their type set, so that cards() has four entries before a reply.
    for (int type = 1; type <= 4; ++type) {
        OperateModel card;
        card.cellType = type;
        cards_.append(card);
    }
}

QList<OperateModel> OperateOverview::cardsFrom(const QJsonObject& body) {
    QList<OperateModel> cards;
    for (int type = 1; type <= 4; ++type) {
        cards.append(OperateModel::fromJson(type, body));
    }
    return cards;
}

void OperateOverview::showDay(const QDate& day) {
    day_ = day;
    emit dayChanged();
    request(day_, day_);
}

void OperateOverview::showPreviousDay() {
    showDay(ShopDateRules::stepDays(day_, -1));
}

void OperateOverview::showWeek() {
    // day_ is not touched, so week and month count back from the same day. With Thursday the 15th
    // shown, the week runs from Monday the 12th to the 15th.
    request(ShopDateRules::weekStart(day_), day_);
}

void OperateOverview::showMonth() {
    request(ShopDateRules::monthStart(day_), day_);
}

void OperateOverview::retry() {
    // Uses the remembered range and not day_, so a failed week is asked again as a week.
    request(start_, end_);
}

void OperateOverview::request(const QDate& start, const QDate& end) {
    start_ = start;
    end_ = end;
    // The handlers keep this copy; a later request raises the member and so outdates them.
    const int generation = ++generation_;
    load_.begin(1);
    emit loadingStarted();
    QPointer<OperateOverview> self(this);
    HttpGetOperateManager::requestWithbeginTime(
        Session::contextOf(session_), ShopDateRules::dayText(start_), ShopDateRules::dayText(end_),
        [self, generation](const QJsonValue& body) {
            if (!self || self->generation_ != generation) {
                return;
            }
            // A body that is not an object counts as a failure; the former cards stay in place,
            // but the state is Failed.
            if (body.isObject()) {
                self->cards_ = cardsFrom(body.toObject());
            }
            self->load_.answered(body.isObject());
            emit self->cardsChanged();
            if (!body.isObject()) {
                emit self->toast(QStringLiteral("获取信息失败"));
            }
        },
        [self, generation](const std::optional<RequestError>&) {
            if (!self || self->generation_ != generation) {
                return;
            }
            self->load_.answered(false);
            emit self->cardsChanged();
            // Told a moment later, as the screen settles.
            dispatch::runOnMainAfter(500, [self] {
                // Checked again, because the presenter may be destroyed during the half second of
                // waiting.
                if (self) {
                    emit self->toast(QStringLiteral("获取信息失败"));
                }
            });
        });
}
