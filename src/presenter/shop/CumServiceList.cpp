/*
 * Holds the shop's agents by group and lets their maxima be edited locally until they are saved.
 * takeGroups() fills groups_ and groupOrder_ from the reply to load(). shownAgents() and shownAt()
 * walk these in the same order, so a row number from the one finds the same agent through the
 * other. plus() and minus() change the agent in place, mark it in changed_ and have
 * recomputeShares() refresh its group and announce the change. save() sends the marked agents and
 * removes the marks the server accepted.
 */
#include "presenter/shop/CumServiceList.h"

#include "DBModel/ShopFigures.h"
#include "LogicManager/Session.h"
#include "Utility/NSDictionary_Extend.h"
#include "request/HttpShopRequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

const QString CumServiceList::kAllAgents = QStringLiteral("所有客服");

CumServiceList::CumServiceList(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)), filterRows_{kAllAgents} {}

void CumServiceList::load() {
    QPointer<CumServiceList> self(this);
    HttpGetCustomService::requestWithCustomType(
        Session::contextOf(session_), 0,
        [self](const QJsonValue& body) {
            if (self) {
                self->takeGroups(body.toArray());
            }
        },
        [self](const std::optional<RequestError>&) {
            if (self) {
                emit self->toast(QStringLiteral("获取信息失败"));
            }
        });
}

void CumServiceList::takeGroups(const QJsonArray& groups) {
    // An empty reply leaves the groups, the filter rows and the change marks as they were.
    if (groups.isEmpty()) {
        emit toast(QStringLiteral("没有更多数据了"));
        return;
    }
    filterRows_ = {kAllAgents};
    for (const QJsonValue& value : groups) {
        const QJsonObject group = value.toObject();
        const QString name = getStringElementForKey(group, QStringLiteral("groupName"));
        filterRows_.append(name);
        std::vector<CumServiceModel> agents;
        for (const QJsonValue& agent : group.value(QStringLiteral("waiterList")).toArray()) {
            agents.push_back(CumServiceModel::fromJson(agent.toObject()));
        }
        // A name already known keeps its place, so the walks over groupOrder_ meet each group
        // once.
        if (!groups_.contains(name)) {
            groupOrder_.append(name);
        }
        groups_.insert(name, std::move(agents));
    }
    emit changed();
}

void CumServiceList::setFilter(int index) {
    if (index < 0 || index >= filterRows_.size()) {
        return;
    }
    filterIndex_ = index;
    emit changed();
}

QList<CumServiceModel> CumServiceList::shownAgents() const {
    QList<CumServiceModel> out;
    if (filterIndex_ == 0) {
        for (const QString& name : groupOrder_) {
            // Dereferenced without a check: takeGroups() gives every name in groupOrder_ an entry
            // in groups_. Code that removes a group must remove it from both.
            const auto it = groups_.constFind(name);
            out.append(QList<CumServiceModel>(it->begin(), it->end()));
        }
        return out;
    }
    // value() yields an empty name instead of failing when a reload left fewer filter rows than
    // the chosen index.
    const auto it = groups_.constFind(filterRows_.value(filterIndex_));
    if (it != groups_.constEnd()) {
        out.append(QList<CumServiceModel>(it->begin(), it->end()));
    }
    return out;
}

// The pointer leads into the vectors in groups_, so that edits reach the stored agent. It must not
// be kept across takeGroups(), which replaces those vectors.
CumServiceModel* CumServiceList::shownAt(int row) {
    if (row < 0) {
        return nullptr;
    }
    // Looks for the row in one group, or adds the group's size to the rows passed so far. With
    // groups of 3 and 4 agents, row 4 is not in the first (4 is not below 3); skipped becomes 3,
    // and 4 - 3 gives index 1 in the second.
    const auto at = [row](std::vector<CumServiceModel>& agents, int& skipped) -> CumServiceModel* {
        if (row - skipped < static_cast<int>(agents.size())) {
            return &agents[static_cast<size_t>(row - skipped)];
        }
        skipped += static_cast<int>(agents.size());
        return nullptr;
    };
    int skipped = 0;
    if (filterIndex_ == 0) {
        for (const QString& name : groupOrder_) {
            if (CumServiceModel* agent = at(groups_[name], skipped)) {
                return agent;
            }
        }
        return nullptr;
    }
    const auto it = groups_.find(filterRows_.value(filterIndex_));
    // Nothing has been skipped here, so the row is directly the index within the chosen group.
    return it == groups_.end() ? nullptr : at(*it, skipped);
}

bool CumServiceList::plus(int row) {
    CumServiceModel* agent = shownAt(row);
    // An agent at 49 can still be raised to 50; the next call returns false, marks nothing and
    // emits nothing.
    if (!agent || agent->maxServer >= kMaxServer) {
        return false;
    }
    ++agent->maxServer;
    // The mark holds the resulting maximum, not the step, so repeated clicks leave one entry per
    // agent. An agent brought back to its former value stays marked and is sent too.
    changed_.insert(agent->cumId, agent->maxServer);
    recomputeShares(agent->groupName);
    return true;
}

bool CumServiceList::minus(int row) {
    CumServiceModel* agent = shownAt(row);
    if (!agent || agent->maxServer <= 0) {
        return false;
    }
    --agent->maxServer;
    changed_.insert(agent->cumId, agent->maxServer);
    recomputeShares(agent->groupName);
    return true;
}

void CumServiceList::recomputeShares(const QString& groupName) {
    const auto it = groups_.find(groupName);
    if (it != groups_.end()) {
        // A share is relative to the group's total, so one changed maximum alters the shares of
        // the others as well. The shares are read back by position and must stay in the order of
        // the agents.
        std::vector<int> maxima;
        for (const CumServiceModel& agent : *it) {
            maxima.push_back(agent.maxServer);
        }
        const QStringList shares = ShopFigures::shares(maxima);
        for (size_t i = 0; i < it->size(); ++i) {
            (*it)[i].serverRate = shares[static_cast<int>(i)];
        }
    }
    // Emitted even if no group has that name, because the agent's maximum has already changed.
    emit changed();
}

QString CumServiceList::savePayload() const {
    QJsonArray items;
    // In row order of the whole list, so the text does not depend on hashing.
    for (const QString& name : groupOrder_) {
        for (const CumServiceModel& agent : *groups_.constFind(name)) {
            // The walk ignores the filter, so changes made under another group are sent too. The
            // maximum goes as text: 12 becomes "12".
            if (changed_.contains(agent.cumId)) {
                items.append(QJsonObject{{QStringLiteral("wid"), agent.cumId},
                                         {QStringLiteral("max"), QString::number(agent.maxServer)}});
            }
        }
    }
    return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

bool CumServiceList::save() {
    if (changed_.isEmpty()) {
        return false;
    }
    // A copy of the marks as sent, since changed_ can move on before the answer comes.
    const QHash<QString, int> sent = changed_;
    QPointer<CumServiceList> self(this);
    // The request is the session's agent's and ends with his session.
    const AnswerToken token = awaitAnswer(session_ ? session_->scope() : nullptr);
    HttpGetCustomService::requestSetMaxHandleNum(
        Session::contextOf(session_), savePayload(),
        [self, sent, token](const QJsonValue&) {
            if (self && self->answerCame(token)) {
                // A change made while the save was on its way stays marked.
                for (auto it = sent.begin(); it != sent.end(); ++it) {
                    // If 5 was sent and the agent has since been raised to 6, the values differ
                    // and the mark stays for the next save. The -1 stands for no mark, as plus()
                    // and minus() do not produce a negative maximum.
                    if (self->changed_.value(it.key(), -1) == it.value()) {
                        self->changed_.remove(it.key());
                    }
                }
                emit self->toast(QStringLiteral("保存成功"));
            }
        },
        [self, token](const std::optional<RequestError>&) {
            // The marks are left alone on failure, so the next save() sends these agents again.
            if (self && self->answerCame(token)) {
                emit self->toast(QStringLiteral("获取信息失败"));
            }
        });
    return true;
}
