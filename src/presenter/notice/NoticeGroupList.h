#pragma once

#include "DBModel/SystemMessageGroupDB.h"
#include "presenter/Presenter.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Session;
namespace store {
template <class E> class LiveResults;
class Store;
} // namespace store

// The notice centre's groups, in their list order, each with its newest notice, and the sum of
// their unread counts. Opening a group resets its count and acknowledges its notices; the centre
// coming back into view resets it once more, for the notices that came while it was open.
class NoticeGroupList : public Presenter {
    Q_OBJECT
public:
    // A group as its row shows it, with its newest notice.
    struct GroupRow {
        SystemMessageGroupDB group;
        QString lastTitle;
        QString lastContent;
        std::optional<QDateTime> lastDate;
    };

    // The groups of the session's store; none without a session.
    explicit NoticeGroupList(std::shared_ptr<Session> session, QObject* parent = nullptr);
    ~NoticeGroupList() override;

    const std::vector<GroupRow>& rows() const { return rows_; }
    qint64 unreadSum() const;
    // The store the groups are read from (null while there is none).
    const std::shared_ptr<store::Store>& store() const { return store_; }

    // Follows the session's store again: each sign-in may open another agent's store.
    void watchStore();
    // Asks the server for the notices it keeps; those it sends are stored.
    void getMessage();
    // Opens the row's group as it is stored now: its count goes to 0 and its notices are
    // acknowledged. Nothing when the row or the group is gone.
    std::optional<SystemMessageGroupDB> openGroup(int row);
    // The centre is in view again.
    void cameBack();
    // Each is one save; when it fails nothing changed and the agent is told.
    void markAllRead();
    void clearAll();

signals:
    // The rows or the unread sum changed.
    void changed();

private:
    void reloadData();

    const std::shared_ptr<Session> session_;
    std::shared_ptr<store::Store> store_;
    std::unique_ptr<store::LiveResults<SystemMessageGroupDB>> resultsController_;
    std::vector<GroupRow> rows_;
    // The group opened last, until the centre is in view again.
    std::optional<store::ObjectId> selectMessageGroup_;
};
