#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/contacts/RootGroups.h"

#include <memory>

class ContactListService;
class ContactSearch;
class LogicManager;
class Session;

// The contacts tab: the groups right under the organisation's root; a group
// opens its drill-down. The search bar above finds colleagues on the server.
class NewMateListController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    explicit NewMateListController(QWidget* parent = nullptr);
    ~NewMateListController() override;
    // Under ("Main", "NewMateListController").
    static void registerScreen();

    void doGetDatas();
    const QList<GroupItem>& dataArray() const { return presenter_->dataArray(); }

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    TableView* tableView;
    ContactSearch* search;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutList();

    // What the tab and the groups it opens share: the directory, the facade and the sign-in the tab
    // was made in (null before any).
    ContactListService& service_;
    LogicManager& logic_;
    std::shared_ptr<Session> session_;
    RootGroups* presenter_;
};
