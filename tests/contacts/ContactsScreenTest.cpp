// The contacts tab and the organisation drill-down as the agent meets them,
// against the demo shop's tree: 演示小店 (1) > 售后组 (20) > 夜班 (30).
#include "ScreenFixture.h"

#include "DBModel/UserDB.h"
#include "LogicManager/LogicManager.h"
#include "Service/ContactListService.h"
#include "app/MainTabController.h"
#include "cell/ContactListCell.h"
#include "cell/ContactListSectionCell.h"
#include "cell/UserInfoCell.h"
#include "platform/store/Store.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "view/DWPOPView.h"
#include "view/MenuView.h"
#include "viewController/Contacts/ContactListViewController.h"
#include "viewController/Contacts/NewMateListController.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

constexpr int kContactsTab = 1;

class ContactsScreenTest : public testsupport::ScreenFixture {
protected:
    static NavigationController* nav() {
        return qobject_cast<NavigationController*>(tabs()->viewControllers().value(kContactsTab));
    }
    static NewMateListController* contacts() {
        return nav() ? qobject_cast<NewMateListController*>(nav()->viewControllers().value(0)) : nullptr;
    }
    static ContactListViewController* drill() {
        return qobject_cast<ContactListViewController*>(topScreen());
    }
    static QList<qint64> crumbs() {
        QList<qint64> ids;
        for (const auto& g : ContactListService::sharedInstance().titleManager().groupTitleArray) {
            ids << g.groupId;
        }
        return ids;
    }
    // The rows' texts of a drill-down, section by section.
    static QStringList rows(ContactListViewController* screen) {
        QStringList out;
        for (const auto& [title, list] : screen->dataArray()) {
            for (const auto& row : list) {
                switch (row.kind) {
                case ContactListViewController::Row::Kind::Group:
                    out << row.group.groupName;
                    break;
                case ContactListViewController::Row::Kind::Switch:
                    out << QStringLiteral("<switch>");
                    break;
                case ContactListViewController::Row::Kind::User:
                    out << title + QLatin1Char(':') + row.user.pin;
                    break;
                }
            }
        }
        return out;
    }
    static void tapRow(TableView* table, IndexPath path) {
        table->scrollToRowAtIndexPath(path, TableView::ScrollPosition::Top);
        TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        click(cell);
    }
    static void settle() { advance(ViewController::kTransitionMs + 50); }
};

TEST_F(ContactsScreenTest, ThreeLevelsInAndOutByBackAndByTheBreadcrumb) {
    click(tabs()->tabButton(kContactsTab));
    ASSERT_TRUE(contacts());
    ASSERT_TRUE(waitUntil([] { return !contacts()->dataArray().isEmpty(); }));
    EXPECT_EQ(contacts()->dataArray().value(0).groupName, QStringLiteral("售后组"));
    EXPECT_EQ(crumbs(), QList<qint64>({1}));
    auto* groupRow = qobject_cast<ContactListCell*>(contacts()->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(groupRow);
    EXPECT_EQ(groupRow->groupName->text(), QStringLiteral("售后组"));

    // Level 2: the after-sales group, its sub-group, the switch and its members.
    tapRow(contacts()->tableView, {0, 0});
    settle();
    ASSERT_TRUE(drill());
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20}));
    EXPECT_EQ(drill()->cateLabel->text(), QStringLiteral("售后组"));
    ASSERT_TRUE(waitUntil([] { return rows(drill()).size() == 4; }));
    EXPECT_EQ(rows(drill()), QStringList({"夜班", "<switch>", "A:after02", "S:after01"}));
    drain();
    screenshot(QStringLiteral("contacts-drill-down.png"));

    // Level 3, in place.
    ContactListViewController* screen = drill();
    tapRow(screen->tableView, {0, 0});
    EXPECT_EQ(screen->cateLabel->text(), QStringLiteral("夜班"));
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20, 30}));
    ASSERT_TRUE(waitUntil([&] { return rows(screen) == QStringList({"<switch>", "X:night01"}); }));

    // A presence change reaches the open list through the store.
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        auto night =
            w.findFirst(&UserDB::pin, LogicManager::getAppPin(QStringLiteral("night01"), "vu.ruvozi"));
        ASSERT_TRUE(night);
        w.set(*night, &UserDB::presence, std::optional<qint64>(6));
    }));
    ASSERT_TRUE(waitUntil([&] {
        auto* member = qobject_cast<UserInfoCell*>(screen->tableView->cellForRowAtIndexPath({1, 0}));
        return member && member->statusImage->isVisible() &&
               screen->dataArray().value(1).second.value(0).user.presence == 6;
    }));
    // The online switch keeps the member who is away.
    auto* toggle = qobject_cast<ContactListSectionCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(toggle);
    click(toggle->segmentButton(1));
    EXPECT_EQ(rows(screen), QStringList({"<switch>", "X:night01"}));

    // The breadcrumb offers the groups above; choosing the after-sales group re-opens it in place.
    click(screen->titleButton);
    advance(DWPOPView::kSlideMs + 50);
    TableView* menu = screen->popView->menuView()->tableView;
    ASSERT_EQ(menu->numberOfRowsInSection(0), 2);
    tapRow(menu, {0, 1});
    advance(DWPOPView::kSlideMs + 50);
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20}));
    EXPECT_EQ(screen->cateLabel->text(), QStringLiteral("售后组"));
    ASSERT_TRUE(waitUntil([&] { return rows(screen).value(0) == QStringLiteral("夜班"); }));
    EXPECT_EQ(drill(), screen);

    // Down again, then back: one level up the breadcrumb and the screen leaves.
    tapRow(screen->tableView, {0, 0});
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20, 30}));
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 2; }));
    EXPECT_TRUE(screen->navigationShouldPopOnBackButton());
    nav()->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20}));
    EXPECT_EQ(topScreen(), contacts());

    // The root chosen from the breadcrumb pops the drill-down.
    tapRow(contacts()->tableView, {0, 0});
    settle();
    ASSERT_TRUE(drill());
    screen = drill();
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 4; }));
    click(screen->titleButton);
    advance(DWPOPView::kSlideMs + 50);
    tapRow(screen->popView->menuView()->tableView, {0, 0});
    advance(DWPOPView::kSlideMs + 50);
    settle();
    EXPECT_EQ(topScreen(), contacts());
    EXPECT_EQ(crumbs(), QList<qint64>({1}));
    click(tabs()->tabButton(MainTabController::kConversationsTab));
}

} // namespace
