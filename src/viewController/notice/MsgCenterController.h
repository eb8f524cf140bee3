#pragma once

#include "DBModel/SystemMessageGroupDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"

#include <QDateTime>
#include <QList>
#include <QMap>

#include <memory>
#include <optional>
#include <vector>

class Session;
class SystemMessageListCell;
namespace store {
template <class E> class LiveResults;
class Store;
} // namespace store

// The notice centre, root of the notices tab: the notice groups with their
// unread counts, the tab's badge as their sum, and a menu to mark all read or
// clear all. Opening a group resets its count and acknowledges its notices;
// coming back resets it once more, for the notices that came while it was open.
// Under ("Main", "NoticeCenterController").
class MsgCenterController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    // A group as its row shows it, with its newest notice.
    struct GroupRow {
        SystemMessageGroupDB group;
        QString lastTitle;
        QString lastContent;
        std::optional<QDateTime> lastDate;
    };

    // Bound to the session of this moment: it shows the notices of that sign-in's store.
    explicit MsgCenterController(QWidget* parent = nullptr);
    ~MsgCenterController() override;
    static void registerScreen();

    void setBadge();
    void getMessage();
    void openGroup(const SystemMessageGroupDB& group);
    void navRightBtnClicked();
    void moreMarkAllRead();
    void moreClearMessage();
    // Makes room for the offline banner above the groups while the session is offline.
    void offlineNoti(bool off);

    const std::vector<GroupRow>& rows() const { return rows_; }
    // The rows' cells in view.
    QList<SystemMessageListCell*> cells() const;

    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) override;

    TableView* tableView;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void reloadData();
    void watchStore();

    // Null when made with no session: the centre is then empty.
    const std::shared_ptr<Session> session_;
    std::vector<GroupRow> rows_;
    std::shared_ptr<store::Store> store_;
    std::unique_ptr<store::LiveResults<SystemMessageGroupDB>> resultsController_;
    // The group opened last, until the centre is in view again.
    std::optional<store::ObjectId> selectMessageGroup_;
};
