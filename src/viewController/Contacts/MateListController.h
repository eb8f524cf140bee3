#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/store/LiveResults.h"
#include "platform/ui/TableView.h"
#include "viewController/Contacts/UserSections.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class ContactListService;
class LogicManager;
class QLabel;
class QPushButton;
class SearchDisplayController;
class Session;
class selectMateDelegate;

// One group of the organisation tree as a list of colleagues, in two uses.
//
// Browse (no customer given): the group's sub-groups on top, then its members
// in A-Z sections, all or online only; a sub-group opens the same screen for
// it, a colleague opens a chat.
//
// Transfer-target picker (a customer given): the customer's consult groups
// and, on the switch's other side, the sub-groups and online colleagues of the
// group (the agent, the offline and presence 3 left out), searched locally.
// The choice goes to the delegate, and the picker leaves the navigation stack.
// Without consult groups, or opened from a group row of a picker, it shows the
// colleagues alone under the title "联系人".
class MateListController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kHeaderHeight = 20;
    // The title of the group section, which sits above the letters.
    static inline const QString kGroupSectionKey = QStringLiteral("  ");

    // A group row: a sub-group of the organisation or a consult group.
    struct GroupEntry {
        QString gname;
        qint64 gid = 0;
    };

    explicit MateListController(QWidget* parent = nullptr);
    ~MateListController() override;
    // Under ("Main", "MateListController").
    static void registerScreen();

    // ---- Opening properties, set before the screen loads ----
    void setTraslateUser(const UserDB& user) { traslateUser_ = user; }
    // Held weakly; must be a screen on the same navigation stack.
    void setDelegate(selectMateDelegate* delegate);
    void setGroupID(qint64 groupId) { groupID_ = groupId; }
    void setOnlyTransUser(bool only) { onlyTransUser_ = only; }

    bool isTransferMode() const { return traslateUser_.has_value(); }
    qint64 groupID() const { return groupID_; }
    // Transfer mode: colleagues shown (true) or consult groups (false).
    bool translateToUser() const { return translateToUser_; }

    // ---- What the list shows ----
    // The group section (sub-groups or consult groups), empty when there is none.
    const QList<GroupEntry>& resetGroups() const { return resetGroups_; }
    // The members in their A-Z sections.
    const QList<UserSections::Section>& dataArray() const { return dataArray_; }
    const std::vector<UserDB>& filterArray() const { return filterArray_; }

    // ---- Actions ----
    void tapOnline(int index);
    void doGetData();
    void filterContentForSearchText(const QString& text);
    void offlineNoti(bool off);
    int layTableTop() const { return layTableTop_; }

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(TableView* tableView) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    // Outlets.
    TableView* tableView;
    SearchDisplayController* searchDisplay;
    // The two-segment switch in the navigation bar and the title shown in its place.
    QWidget* selectOnline;
    QLabel* titleLabel;
    QPushButton* segmentButton(int index) const { return segments_[index == 0 ? 0 : 1]; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTable();
    void initHeadColor();
    void showSwitch(const QString& first, const QString& second);
    void showColleaguesOnlyLook();
    // Live queries of the group's members.
    void initTransOnlineData();
    void initMateData();
    void initTranslateData();
    // Transfer mode: the group's colleagues listed, their presence refreshed, listed again.
    void colleaguesLoaded();
    void followQuery(store::Predicate where);
    // Members and sub-groups of the group from the store, then the list.
    void resetMateData();
    void resetData();
    void selectRowForTraslate(const std::optional<GroupEntry>& group, const std::optional<UserDB>& user);
    void openGroup(qint64 gid, bool picker);
    // Browsing: the server's search; the results are the colleagues it found.
    void searchRemote(const QString& text);
    bool hasGroupSection() const { return !resetGroups_.isEmpty(); }
    bool isEmptyList() const { return dataArray_.isEmpty() && resetGroups_.isEmpty(); }

    // The sign-in the screen was opened in (null before any); its store holds the colleagues.
    std::shared_ptr<Session> session_;
    LogicManager& logic_;
    ContactListService& service_;
    std::optional<UserDB> traslateUser_;
    QPointer<QObject> delegate_;
    qint64 groupID_ = 0;
    bool onlyTransUser_ = false;
    bool translateToUser_ = false;
    bool onlineOnly_ = false;

    std::unique_ptr<store::LiveResults<UserDB>> resultsController_;
    std::vector<UserDB> resetUsers_;
    QList<GroupEntry> resetGroups_;
    QList<GroupEntry> transGroups_;
    QList<UserSections::Section> dataArray_;
    std::vector<UserDB> filterArray_;

    QWidget* titleView_;
    QPushButton* segments_[2];
    int layTableTop_ = 0;
};
