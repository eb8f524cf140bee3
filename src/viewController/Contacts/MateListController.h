#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/contacts/MateList.h"

#include <QPointer>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class SearchDisplayController;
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

    using GroupEntry = MateList::GroupEntry;

    explicit MateListController(QWidget* parent = nullptr);
    ~MateListController() override;
    // Under ("Main", "MateListController").
    static void registerScreen();

    // ---- Opening properties, set before the screen loads ----
    void setTraslateUser(const UserDB& user) { presenter_->setTraslateUser(user); }
    // Held weakly; must be a screen on the same navigation stack.
    void setDelegate(selectMateDelegate* delegate);
    void setGroupID(qint64 groupId) { presenter_->setGroupID(groupId); }
    void setOnlyTransUser(bool only) { presenter_->setOnlyTransUser(only); }

    bool isTransferMode() const { return presenter_->isTransferMode(); }
    qint64 groupID() const { return presenter_->groupID(); }
    // Transfer mode: colleagues shown (true) or consult groups (false).
    bool translateToUser() const { return presenter_->translateToUser(); }

    // ---- What the list shows ----
    // The group section (sub-groups or consult groups), empty when there is none.
    const QList<GroupEntry>& resetGroups() const { return presenter_->resetGroups(); }
    // The members in their A-Z sections.
    const QList<UserSections::Section>& dataArray() const { return presenter_->dataArray(); }
    const std::vector<UserDB>& filterArray() const { return presenter_->filterArray(); }

    // ---- Actions ----
    void tapOnline(int index);
    void doGetData();
    void filterContentForSearchText(const QString& text);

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
    void showLook();
    // The rows changed: the empty row sits on grey, the rows on white.
    void resetData();
    void selectRowForTraslate(const std::optional<GroupEntry>& group, const std::optional<UserDB>& user);
    void openGroup(qint64 gid, bool picker);
    bool hasGroupSection() const { return !resetGroups().isEmpty(); }
    bool isEmptyList() const { return presenter_->isEmptyList(); }

    // Of the sign-in the screen was opened in (null before any); its store holds the colleagues.
    MateList* presenter_;
    QPointer<QObject> delegate_;

    QWidget* titleView_;
    QPushButton* segments_[2];
};
