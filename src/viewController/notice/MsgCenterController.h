#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/notice/NoticeGroupList.h"

#include <QList>

#include <vector>

class SystemMessageListCell;

// The notice centre, root of the notices tab: the notice groups with their
// unread counts, the tab's badge as their sum, and a menu to mark all read or
// clear all. Opening a group resets its count and acknowledges its notices;
// coming back resets it once more, for the notices that came while it was open.
// Under ("Main", "NoticeCenterController").
class MsgCenterController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    using GroupRow = NoticeGroupList::GroupRow;

    // Bound to the session of this moment: it shows the notices of that sign-in's store.
    explicit MsgCenterController(QWidget* parent = nullptr);
    ~MsgCenterController() override;
    static void registerScreen();

    void setBadge();
    void getMessage();
    void openGroup(int row);
    void navRightBtnClicked();
    void moreMarkAllRead();
    void moreClearMessage();
    const std::vector<GroupRow>& rows() const { return presenter_->rows(); }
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
    // Empty when made with no session.
    NoticeGroupList* presenter_;
};
