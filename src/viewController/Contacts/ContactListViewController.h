#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/contacts/ContactGroupList.h"
#include "view/DWPOPView.h"

#include <memory>

class ContactSearch;
class QLabel;
class QPushButton;
class Session;

// One group of the organisation tree: its sub-groups, the all/online switch
// and its members in A-Z sections. A sub-group opens in place; the title
// drops down the groups above it; back leaves the screen and the groups it
// opened (the breadcrumb is cut back to where it was when the screen opened). The
// search bar above finds colleagues on the server.
class ContactListViewController : public QWBaseController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public DWPOPViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    using Row = ContactGroupList::Row;
    using Section = ContactGroupList::Section;

    // Opened from the contacts tab, which hands over the directory and its sign-in.
    ContactListViewController(ContactListService& service, std::shared_ptr<Session> session,
                              QWidget* parent = nullptr);
    ~ContactListViewController() override;

    // The open group: set before the screen loads.
    GroupItem groupItem;

    void doGetDatas();
    void navBtnClicked();
    void contactListSectionCell(int index);
    const QList<Section>& dataArray() const { return presenter_->dataArray(); }
    bool navigationShouldPopOnBackButton() override;

    void DWPOPView(class DWPOPView* view, const GroupItem& item) override;
    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(TableView* tableView) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    TableView* tableView;
    ContactSearch* search;
    QPushButton* titleButton;
    QLabel* cateLabel;
    class DWPOPView* popView;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showGroupTitle(const GroupItem& group);
    void showCateText(const QString& name);

    ContactGroupList* presenter_;
};
