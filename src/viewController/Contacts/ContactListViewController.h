#pragma once

#include "Service/ContactListService.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "view/DWPOPView.h"

#include <QHash>
#include <QSet>

#include <memory>

class ContactSearch;
class LogicManager;
class QLabel;
class QPushButton;
class Session;
namespace store {
class Store;
struct StoreChanges;
} // namespace store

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

    struct Row {
        enum class Kind { Group, Switch, User } kind = Kind::Group;
        GroupItem group;
        UserItem user;
    };
    using Section = QPair<QString, QList<Row>>;

    // Opened from the contacts tab, which hands over the directory, the facade and its sign-in.
    ContactListViewController(ContactListService& service, LogicManager& logic,
                              std::shared_ptr<Session> session, QWidget* parent = nullptr);
    ~ContactListViewController() override;

    // The open group: set before the screen loads.
    GroupItem groupItem;

    void doGetDatas();
    void navBtnClicked();
    void contactListSectionCell(int index);
    const QList<Section>& dataArray() const { return dataArray_; }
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
    void setMembers(const ContactSections& sections);
    // Presence changes of shown members: the user rows a save changed, read back in one query.
    void refreshPresence(const store::StoreChanges& changes);

    // The organisation tree the contact screens share, its breadcrumb included.
    ContactListService& service_;
    // The sign-in the screen was opened in (null before any): its store holds the members.
    std::shared_ptr<Session> session_;
    QList<Section> dataArray_;
    // The listed members by their user key, each with its rows (section, row): a store change
    // looks up only the users it changed.
    QHash<QString, QList<QPair<int, int>>> memberRows_;
    // The store ids of the listed members' user rows.
    QSet<store::ObjectId> memberIds_;
    // How long the breadcrumb was before this screen opened its first group:
    // leaving it cuts the breadcrumb back there, however deep it went in place.
    qsizetype breadcrumbDepth_ = 0;
    std::shared_ptr<store::Store> store_;
    int storeToken_ = 0;
};
