#pragma once

#include "presenter/Presenter.h"

#include "DBModel/ShopReportRecords.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

class Session;

// The shop's agents by group, each with the largest number of customers served
// at once (0 to 50) and the share of the group's total. Plus and minus change
// an agent's maximum; save sends every agent changed since the last accepted
// save, whichever group filter is in force, and clears the change marks only
// when the server accepted.
class CumServiceList : public Presenter {
    Q_OBJECT
public:
    static constexpr int kMaxServer = 50;
    static const QString kAllAgents; // the first filter row

    // The requests go as the session's agent (none: they have no address and fail).
    explicit CumServiceList(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // The filter rows: "所有客服", then the groups in reply order.
    const QStringList& filterRows() const { return filterRows_; }
    int filterIndex() const { return filterIndex_; }
    // The agents shown under the filter.
    QList<CumServiceModel> shownAgents() const;
    bool hasChanges() const { return !changed_.isEmpty(); }

    // Reads the agents (ptype "shop_wm_get").
    void load();
    void takeGroups(const QJsonArray& groups);
    void setFilter(int index);
    // Raise or lower the maximum of the shown agent at this row; false when it is at its limit.
    [[nodiscard]] bool plus(int row);
    [[nodiscard]] bool minus(int row);

    // The "data" text of the save: [{"wid", "max"}] for every changed agent.
    QString savePayload() const;
    // Sends the changes when there are any; true when a save went out.
    [[nodiscard]] bool save();

signals:
    void changed();

private:
    const std::shared_ptr<Session> session_;
    CumServiceModel* shownAt(int row);
    void recomputeShares(const QString& groupName);

    QStringList filterRows_;
    int filterIndex_ = 0;
    // Agents by group name, groups in reply order; a later group with the same name replaces the earlier.
    QList<QString> groupOrder_;
    QHash<QString, std::vector<CumServiceModel>> groups_;
    // Changed agents by id, with the maximum to send.
    QHash<QString, int> changed_;
};
