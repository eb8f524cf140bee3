/*
 * Loads the service figures of one scope as two cards, one for a day and one for the month up to
 * it. load() asks for the agent list and today's cards side by side; takeAgentList() then either
 * fills the scopes or locks the filter. Cards are requested through showDay(), also for a retry, a
 * step back or a new scope. It raises the generation before requestCard() captures it, so answers
 * to earlier askings are recognised and dropped. The two remaining answers are counted into one
 * state by load_.
 */
#include "presenter/shop/CumServiceFigures.h"

#include "DBModel/ShopDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/Session.h"
#include "Utility/NSDictionary_Extend.h"
#include "presenter/shop/ShopDateRules.h"
#include "request/HttpShopRequests.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace {
// Serves both as the label and as the key in filters_, so choosing this row finds the shop entry.
const QString kAllAgents = QStringLiteral("所有客服");
const QString kDayTitle = QStringLiteral("当日");
const QString kMonthTitle = QStringLiteral("当月");
} // namespace

CumServiceFigures::CumServiceFigures(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)), filterName_(kAllAgents) {
    cards_[0].dateText = kDayTitle;
    cards_[1].dateText = kMonthTitle;
    // The shop scope is there from the start, so the filter has a row before the agent list
    // answers.
    filters_.insert(kAllAgents, {QStringLiteral("0"), kAllAgents, CumServiceFilterModel::Shop});
}

void CumServiceFigures::load() {
    QPointer<CumServiceFigures> self(this);
    HttpGetCustomServiceDetail::requestWithCustomServiceDetailDidSuccecc(
        Session::contextOf(session_),
        [self](const QJsonValue& reply) {
            if (self) {
                self->takeAgentList(reply.toObject());
            }
        },
        [self](const std::optional<RequestError>&) {
            if (self) {
                emit self->toast(QStringLiteral("获取信息失败"));
            }
        });
    // The cards do not wait for the agent list. They are asked with the waiter and group as they
    // stand, both empty until a scope is chosen.
    showDay(ShopDateRules::today());
}

void CumServiceFigures::takeAgentList(const QJsonObject& reply) {
    // The reply's level decides; without one, the shop record stored at sign-in does.
    const qint64 level = reply.contains(QStringLiteral("level"))
                             ? getIntegerElementForKey(reply, QStringLiteral("level"))
                             : (session_ ? session_->getCurrentShop().level.value_or(0) : 0);
    if (level == 27 || level == 17) {
        locked_ = true;
        const auto me = session_ ? session_->me() : std::nullopt;
        // The nickname is preferred, then rawPin; without a stored row the text is empty.
        filterName_ = me ? me->nick.value_or(me->rawPin.value_or(QString())) : QString();
        emit filterChanged();
        return;
    }
    locked_ = false;
    for (const QJsonValue& g : getArrayElementForKey(reply, QStringLiteral("body"))) {
        const QJsonObject group = g.toObject();
        const QString groupName = getStringElementForKey(group, QStringLiteral("groupName"));
        // Keyed by the displayed name, since that is what chooseFilter() looks up. Inserting
        // overwrites an entry with the same key, so taking the same list twice adds no duplicate
        // rows.
        filters_.insert(groupName, {getStringElementForKey(group, QStringLiteral("groupId")), groupName,
                                    CumServiceFilterModel::Group});
        for (const QJsonValue& a : getArrayElementForKey(group, QStringLiteral("waiterList"))) {
            const QJsonObject agent = a.toObject();
            const QString pin = getStringElementForKey(agent, QStringLiteral("pin"));
            filters_.insert(pin, {QString::number(getIntegerElementForKey(agent, QStringLiteral("id"))), pin,
                                  CumServiceFilterModel::Agent});
        }
    }
    emit filterChanged();
}

QStringList CumServiceFigures::filterRows() const {
    QList<CumServiceFilterModel> entries = filters_.values();
    // A hash has no dependable order, so the rows are sorted by scope type and then by name. The
    // picker's row positions depend on this.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.filterType != b.filterType ? a.filterType < b.filterType : a.cumName < b.cumName;
    });
    QStringList rows;
    for (const CumServiceFilterModel& entry : entries) {
        rows.append(entry.cumName);
    }
    return rows;
}

void CumServiceFigures::showDay(const QDate& day) {
    day_ = day;
    // Must come before the requestCard() calls, which copy the number into their handlers. The 2
    // given to begin() has to match the number of those calls, or the state would settle too early
    // or never. For the 17th, card 0 covers the 17th alone and card 1 the 1st to the 17th.
    ++generation_;
    load_.begin(2);
    emit dayChanged();
    emit loadingStarted();
    requestCard(0, day, day);
    requestCard(1, ShopDateRules::monthStart(day), day);
}

void CumServiceFigures::retry() {
    showDay(day_);
}

void CumServiceFigures::showPreviousDay() {
    showDay(ShopDateRules::stepDays(day_, -1));
}

void CumServiceFigures::chooseFilter(int index, const QString& name) {
    filterIndex_ = index;
    filterName_ = name;
    const CumServiceFilterModel entry = filters_.value(name);
    // Both are cleared first, so at most one of them narrows the request and the shop scope leaves
    // both empty. A group is sent by its id, an agent by the name stored in the entry, which is
    // the pin and not the numeric id.
    currentWaiter_.clear();
    groupId_.clear();
    if (entry.filterType == CumServiceFilterModel::Group) {
        groupId_ = entry.cumId;
    } else if (entry.filterType == CumServiceFilterModel::Agent) {
        currentWaiter_ = entry.cumName;
    }
    emit filterChanged();
    // Asking for the same day again raises the generation, so figures still on their way for the
    // former scope are not shown under the new one.
    showDay(day_);
}

void CumServiceFigures::requestCard(int index, const QDate& from, const QDate& to) {
    QPointer<CumServiceFigures> self(this);
    const int generation = generation_;
    HttpGetCumSeviceDetailManager::requestWithbeginTime(
        Session::contextOf(session_), ShopDateRules::dayText(from), ShopDateRules::dayText(to),
        currentWaiter_, groupId_,
        [self, generation, index](const QJsonValue& body) {
            // Checked before load_ is touched: a late answer would otherwise be counted as one of
            // the two now awaited.
            if (!self || self->generation_ != generation) {
                return;
            }
            // An answer without a body still has to be counted, or the load would stay in Loading.
            // It makes the whole load end as Failed, even if the other card came.
            if (body.isUndefined() || body.isNull()) {
                self->load_.answered(false);
                emit self->cardsChanged();
                emit self->toast(QStringLiteral("没有数据"));
                return;
            }
            // The card is stored before the answer is counted, so a listener that sees Shown on
            // cardsChanged finds both cards filled.
            self->cards_[index] =
                CumServiceDetailModel::fromJson(body.toObject(), index == 0 ? kDayTitle : kMonthTitle);
            self->load_.answered(true);
            emit self->cardsChanged();
        },
        [self, generation](const std::optional<RequestError>&) {
            if (self && self->generation_ == generation) {
                self->load_.answered(false);
                emit self->cardsChanged();
                emit self->toast(QStringLiteral("获取信息失败"));
            }
        });
}
