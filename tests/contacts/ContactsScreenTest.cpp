// The contacts tab and the organisation drill-down as the agent meets them,
// against the demo shop's tree: 演示小店 (1) > 售后组 (20) > 夜班 (30), and
// 演示小店 > 客服大组 (40) of 250 members.
#include "DemoDirectory.h"
#include "DemoShop.h"
#include "MessageServer.h"
#include "RecordingChatScreen.h"
#include "ScreenFixture.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "Service/ContactListService.h"
#include "app/MainTabController.h"
#include "cell/ContactListCell.h"
#include "cell/ContactListSectionCell.h"
#include "cell/UserInfoCell.h"
#include "platform/store/Store.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "testmain/TestSupport.h"
#include "view/DWPOPView.h"
#include "view/EmptyListCell.h"
#include "view/MenuCell.h"
#include "view/MenuView.h"
#include "viewController/Contacts/ContactListViewController.h"
#include "viewController/Contacts/ContactSearch.h"
#include "viewController/Contacts/NewMateListController.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Index of the contacts tab, used both for the tab bar's button and for its entry in
// viewControllers(), so the two must keep the same order.
constexpr int kContactsTab = 1;

// The helpers find the screens afresh on each call and hold no pointers, because pushes and pops
// change what is on top. The breadcrumb and the agent's store live outside the screens, so the
// tests walk back with backToTheTab() or end on the tab themselves, with the trail down to the
// root.
class ContactsScreenTest : public testsupport::ScreenFixture {
protected:
    // Gives null when the tab has no controller at that index or one of another type, since
    // value() answers null out of range and qobject_cast passes null through.
    static NavigationController* nav() {
        return qobject_cast<NavigationController*>(tabs()->viewControllers().value(kContactsTab));
    }
    static NewMateListController* contacts() {
        return nav() ? qobject_cast<NewMateListController*>(nav()->viewControllers().value(0)) : nullptr;
    }
    // Null as soon as something else is on top, such as the tab's own list or a chat, so callers
    // assert it before use.
    static ContactListViewController* drill() {
        return qobject_cast<ContactListViewController*>(topScreen());
    }
    // The trail as the service holds it, root first: {1, 20, 30} stands for 演示小店 > 售后组 > 夜班. It
    // comes from the shared service and not from a widget, so it can be checked even when a group
    // opens in place and the top screen stays the same.
    static QList<qint64> crumbs() {
        QList<qint64> ids;
        for (const auto& g : ContactListService::sharedInstance().titleManager().groupTitleArray) {
            ids << g.groupId;
        }
        return ids;
    }
    // The rows' texts of a drill-down, section by section.
    static QStringList rows(ContactListViewController* screen) {
        // Groups give their bare name, the online switch a fixed mark, and members their section
        // title and pin, as in "S:after01". The pin is used and not the shown name, so a nickname
        // does not alter the expectation.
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
        // The row is scrolled to first so that it has a cell on screen to click. A failed ASSERT
        // leaves this helper alone and the calling test runs on, which is why callers check the
        // outcome themselves.
        table->scrollToRowAtIndexPath(path, TableView::ScrollPosition::Top);
        TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        click(cell);
    }
    // The 50 ms on top of the transition's length lets its end be handled before the screens are
    // looked at again.
    static void settle() { advance(ViewController::kTransitionMs + 50); }
    // Opens the tab's group of that name in a drill-down and waits for its rows.
    static ContactListViewController* openGroup(const QString& name) {
        // The wait here is for the tab's own groups and then for the transition. Members of the
        // opened group may still be on their way when this returns, so tests go on to wait on
        // rows(screen). Null means that the list stayed empty, the name was not in it or no
        // drill-down came up.
        click(tabs()->tabButton(kContactsTab));
        if (!contacts() || !waitUntil([] { return !contacts()->dataArray().isEmpty(); })) {
            return nullptr;
        }
        const QList<GroupItem>& groups = contacts()->dataArray();
        const auto it = std::find_if(groups.cbegin(), groups.cend(),
                                     [&](const GroupItem& g) { return g.groupName == name; });
        if (it == groups.cend()) {
            return nullptr;
        }
        // The tab's groups all sit in section 0, so the distance from the start of the list is the
        // row number.
        tapRow(contacts()->tableView, {0, int(it - groups.cbegin())});
        settle();
        return drill();
    }
    // Types the text into the screen's search bar and presses the search button;
    // answers once the search has come back.
    static bool searchFor(ContactSearch* search, const QString& text) {
        // Counted before anything is typed, because the server's record also holds searches made
        // earlier. The wait below then looks for exactly one more.
        const qsizetype asked = platform().messageServer.received(QStringLiteral("search")).size();
        QLineEdit* field = search->searchDisplay()->searchField();
        typeText(field, text);
        Person::keyInto(field, Qt::Key_Return);
        return waitUntil([&] {
            // The request's arrival alone says nothing about the answer. The search counts as
            // finished once the progress texts are gone as well.
            return platform().messageServer.received(QStringLiteral("search")).size() == asked + 1 &&
                   shownHudTexts().isEmpty();
        });
    }
    // The texts of a search's result rows: "<section>:<name>".
    static QStringList resultRows(ContactSearch* search) {
        // Reading the rows has a side effect: each is scrolled into place to obtain its cell, so
        // the table is left at its last row. A test that clicks a result afterwards scrolls to it
        // again.
        QStringList out;
        TableView* results = search->resultsTable();
        for (int section = 0; section < results->numberOfSections(); ++section) {
            for (int row = 0; row < results->numberOfRowsInSection(section); ++row) {
                results->scrollToRowAtIndexPath({section, row}, TableView::ScrollPosition::Top);
                TableViewCell* cell = results->cellForRowAtIndexPath({section, row});
                // A cell of another kind, or none at all, adds nothing to the list, so a missing
                // row shows up as a shorter list.
                if (auto* person = qobject_cast<UserInfoCell*>(cell)) {
                    out << search->titleForHeaderInSection(results, section) + QLatin1Char(':') +
                               person->nameLabel->text();
                } else if (auto* empty = qobject_cast<EmptyListCell*>(cell)) {
                    out << QStringLiteral("<empty>") + empty->tipLabel->text();
                }
            }
        }
        return out;
    }
    static void backToTheTab() {
        // Stops at the tab's own list, or when one controller is left on the stack, so the root is
        // not popped.
        while (topScreen() != contacts() && nav()->viewControllers().size() > 1) {
            if (auto* screen = drill()) {
                // Popping from code does not go through the back button, so the screen's hook for
                // it is called by hand first and its answer is ignored.
                screen->navigationShouldPopOnBackButton();
            }
            nav()->popViewControllerAnimated(false);
            settle();
        }
        // Ends on the conversations tab, so the next opening of the contacts tab is again a real
        // change of tab.
        click(tabs()->tabButton(MainTabController::kConversationsTab));
    }
};

TEST_F(ContactsScreenTest, ThreeLevelsInAndOutByBackAndByTheBreadcrumb) {
    click(tabs()->tabButton(kContactsTab));
    ASSERT_TRUE(contacts());
    ASSERT_TRUE(waitUntil([] { return !contacts()->dataArray().isEmpty(); }));
    EXPECT_EQ(contacts()->dataArray().value(0).groupName, QStringLiteral("售后组"));
    // On the tab itself the trail already holds the root, so each group opened below adds to {1}.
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
    // Four rows are the sub-group and the switch, both in section 0, then one member in each of
    // the sections A and S.
    ASSERT_TRUE(waitUntil([] { return rows(drill()).size() == 4; }));
    EXPECT_EQ(rows(drill()), QStringList({"夜班", "<switch>", "A:after02", "S:after01"}));
    drain();
    screenshot(QStringLiteral("contacts-drill-down.png"));

    // Level 3, in place.
    ContactListViewController* screen = drill();
    tapRow(screen->tableView, {0, 0});
    EXPECT_EQ(screen->cateLabel->text(), QStringLiteral("夜班"));
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20, 30}));
    // The whole list is compared, not its size, so rows of 售后组 that are still showing cannot pass
    // for those of 夜班.
    ASSERT_TRUE(waitUntil([&] { return rows(screen) == QStringList({"<switch>", "X:night01"}); }));

    // A presence change reaches the open list through the store.
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        auto night =
            w.findFirst(&UserDB::pin, LogicManager::getAppPin(QStringLiteral("night01"), "vu.ruvozi"));
        ASSERT_TRUE(night);
        w.set(*night, &UserDB::presence, std::optional<qint64>(6));
    }));
    // Both ends are waited for: the status picture in the cell and the value in the screen's data.
    // Path {1, 0} is the first member, since section 0 holds the switch.
    ASSERT_TRUE(waitUntil([&] {
        auto* member = qobject_cast<UserInfoCell*>(screen->tableView->cellForRowAtIndexPath({1, 0}));
        return member && member->statusImage->isVisible() &&
               screen->dataArray().value(1).second.value(0).user.presence == 6;
    }));
    // The online switch keeps the member who is away.
    auto* toggle = qobject_cast<ContactListSectionCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(toggle);
    // Segment 1 filters by presence. The expected rows are the same as before the click, so what
    // is checked is that a member with presence 6 is not filtered out.
    click(toggle->segmentButton(1));
    EXPECT_EQ(rows(screen), QStringList({"<switch>", "X:night01"}));

    // The breadcrumb offers the groups above; choosing the after-sales group re-opens it in place.
    click(screen->titleButton);
    advance(DWPOPView::kSlideMs + 50);
    TableView* menu = screen->popView->menuView()->tableView;
    // The trail is {1, 20, 30} and the group now open is not offered, which leaves two rows.
    ASSERT_EQ(menu->numberOfRowsInSection(0), 2);
    // Menu rows follow the trail from the root, so row 1 is group 20 and row 0 would be the root.
    tapRow(menu, {0, 1});
    advance(DWPOPView::kSlideMs + 50);
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20}));
    EXPECT_EQ(screen->cateLabel->text(), QStringLiteral("售后组"));
    // value(0) gives an empty string for an empty list, so the check can run while the rows are
    // being replaced.
    ASSERT_TRUE(waitUntil([&] { return rows(screen).value(0) == QStringLiteral("夜班"); }));
    // Choosing from the breadcrumb must not push another screen: the controller is the one opened
    // at level 2.
    EXPECT_EQ(drill(), screen);

    // Down again, then back: the screen leaves with both groups it opened.
    tapRow(screen->tableView, {0, 0});
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20, 30}));
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 2; }));
    // One press of back leaves the screen, although two groups were opened in it: the trail goes
    // from {1, 20, 30} to {1} and not to {1, 20}.
    ASSERT_TRUE(click(nav()->backButton()));
    settle();
    EXPECT_EQ(crumbs(), QList<qint64>({1}));
    EXPECT_EQ(topScreen(), contacts());

    // Another group's breadcrumb offers the root alone, nothing of the groups left.
    const QList<GroupItem>& groups = contacts()->dataArray();
    // Looked up by id, so the test does not depend on where the large group stands in the list.
    const auto large = std::find_if(groups.cbegin(), groups.cend(), [](const GroupItem& g) {
        return g.groupId == DemoDirectory::kLargeGroup;
    });
    ASSERT_NE(large, groups.cend());
    tapRow(contacts()->tableView, {0, int(large - groups.cbegin())});
    settle();
    ASSERT_TRUE(drill());
    EXPECT_EQ(crumbs(), QList<qint64>({1, DemoDirectory::kLargeGroup}));
    click(drill()->titleButton);
    advance(DWPOPView::kSlideMs + 50);
    // With the trail at {1, 40} the root alone is above. More rows here would mean that 20 or 30
    // had stayed in the trail after the earlier screen closed.
    EXPECT_EQ(drill()->popView->menuView()->tableView->numberOfRowsInSection(0), 1);
    // A second click on the title folds the menu away before back is pressed.
    click(drill()->titleButton);
    advance(DWPOPView::kSlideMs + 50);
    ASSERT_TRUE(click(nav()->backButton()));
    settle();
    ASSERT_EQ(topScreen(), contacts());
    EXPECT_EQ(crumbs(), QList<qint64>({1}));

    // The root chosen from the breadcrumb pops the drill-down.
    tapRow(contacts()->tableView, {0, 0});
    settle();
    ASSERT_TRUE(drill());
    // The earlier pointer belonged to a drill-down that has since been popped, so it is replaced
    // before the lambda below uses it.
    screen = drill();
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 4; }));
    click(screen->titleButton);
    advance(DWPOPView::kSlideMs + 50);
    tapRow(screen->popView->menuView()->tableView, {0, 0});
    // Two animations follow one another here, the menu sliding away and the pop, and each is given
    // its time before the top screen is checked.
    advance(DWPOPView::kSlideMs + 50);
    settle();
    EXPECT_EQ(topScreen(), contacts());
    EXPECT_EQ(crumbs(), QList<qint64>({1}));
    click(tabs()->tabButton(MainTabController::kConversationsTab));
}

// What the window's platform shows of the widget, as the last paint left it.
static QImage shownOnScreen(QWidget* widget) {
    // grabWindow reads the pixels the platform already has and paints nothing, so a region that
    // was not repainted still shows its old content. Converting to RGB32 here and in drawnAfresh()
    // lets the two images be compared with ==.
    QWidget* top = widget->window();
    const QRect at(widget->mapTo(top, QPoint(0, 0)), widget->size());
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), at.width(), at.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The same part of the window drawn afresh from what its widgets hold now.
static QImage drawnAfresh(QWidget* widget) {
    // grab() makes the widgets paint themselves again. When the result differs from
    // shownOnScreen() for the same widget, the screen is behind the widget's state.
    QWidget* top = widget->window();
    return top->grab(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A sub-group opened in place shows an index of its own sections, drawn whole: not the letters of the
// group it was opened from.
TEST_F(ContactsScreenTest, ASubGroupOpenedInPlaceShowsItsOwnSectionIndex) {
    ContactListViewController* screen = openGroup(QStringLiteral("售后组"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 4; }));
    QWidget* index = screen->tableView->sectionIndexBar();
    // Waits until the index is both visible and painted up to date, so that the picture kept as
    // the parent group's is a finished one.
    ASSERT_TRUE(waitUntil([&] { return index->isVisible() && shownOnScreen(index) == drawnAfresh(index); }));
    const QImage parents = shownOnScreen(index);

    Person person(window());
    ASSERT_TRUE(person.tap(person.see(QStringLiteral("夜班"), screen->tableView)));
    ASSERT_TRUE(waitUntil([&] { return rows(screen) == QStringList({"<switch>", "X:night01"}); }));
    // The empty title belongs to the section that holds the switch, and X to the one with night01.
    EXPECT_EQ(screen->sectionIndexTitlesForTableView(screen->tableView), QStringList({"", "X"}));
    // The screen shows the index of 夜班's one section, not 售后组's.
    EXPECT_TRUE(waitUntil([&] { return shownOnScreen(index) == drawnAfresh(index); }, 3000));
    // Needed besides the equality above: an index that had not changed at all would also look the
    // same on screen as when drawn afresh.
    EXPECT_NE(shownOnScreen(index), parents);
    shownOnScreen(window()).save(testsupport::artifactDir() + QStringLiteral("/contacts-night-index.png"));
    backToTheTab();
}

// A colleague's row opens his chat; back on the list the row is not left marked as chosen.
TEST_F(ContactsScreenTest, ARowIsNotLeftSelectedWhenTheChatItOpenedCloses) {
    // Registered before any row is tapped, so that the chat the tap opens is a
    // RecordingChatScreen, which the test can recognise on top.
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("chatController"),
                               [] { return new RecordingChatScreen(); });
    ContactListViewController* screen = openGroup(QStringLiteral("售后组"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 4; }));
    drain();
    Person person(window());
    auto* member = qobject_cast<UserInfoCell*>(screen->tableView->cellForRowAtIndexPath({1, 0}));
    ASSERT_TRUE(member);
    // The name is remembered and not the cell, because the row is looked up again by its text
    // after the chat closes and may then be shown by another cell.
    const QString name = Person::shownText(member->nameLabel);
    ASSERT_TRUE(person.tap(member));
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }));
    settle();
    ASSERT_TRUE(person.tap(nav()->backButton()));
    settle();
    ASSERT_EQ(topScreen(), screen);
    drain();

    QWidget* row = person.see(name, screen->tableView);
    ASSERT_TRUE(row);
    // Starts from the first visible cell and moves to the one that contains the label found by
    // name. The pixel check below needs the cell, as the label does not reach the row's left edge.
    TableViewCell* cell = screen->tableView->visibleCells().value(0);
    for (TableViewCell* shown : screen->tableView->visibleCells()) {
        if (shown->isAncestorOf(row)) {
            cell = shown;
        }
    }
    const QImage picture = window()->grab().toImage();
    // The row's ground at its left edge, beside the avatar: white, not the grey of a chosen row.
    const QPoint ground = cell->mapTo(window(), QPoint(3, cell->height() / 2));
    EXPECT_EQ(picture.pixelColor(ground), QColor(Qt::white));
    // Checked apart from the colour: the table could still hold a selected path while the row is
    // painted white, or the other way round.
    EXPECT_FALSE(screen->tableView->indexPathForSelectedRow().isValid());
    picture.save(testsupport::artifactDir() + QStringLiteral("/contacts-back-from-chat.png"));
    backToTheTab();
}

TEST_F(ContactsScreenTest, ColleaguesFoundBySearchOpenTheirChat) {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("chatController"),
                               [] { return new RecordingChatScreen(); });
    click(tabs()->tabButton(kContactsTab));
    ASSERT_TRUE(contacts());
    ContactSearch* search = contacts()->search;
    // Taken before typing, so the check further down can show that the count has not moved.
    const qsizetype asked = platform().messageServer.received(QStringLiteral("search")).size();

    // Typing alone asks nothing: the results show their empty row until the search button.
    typeText(search->searchDisplay()->searchField(), QStringLiteral("after"));
    ASSERT_TRUE(search->resultsTable()->isVisible());
    EXPECT_EQ(resultRows(search), QStringList({"<empty>暂无相关数据"}));
    EXPECT_EQ(platform().messageServer.received(QStringLiteral("search")).size(), asked);

    // searchFor() types into the same field. Without the clearing, the keyword would be joined to
    // the text already there, "afterafter" instead of "after".
    search->searchDisplay()->searchField()->clear();
    ASSERT_TRUE(searchFor(search, QStringLiteral("after")));
    // The record holds earlier searches too, and the last entry is the one just sent.
    const QJsonObject body = platform()
                                 .messageServer.received(QStringLiteral("search"))
                                 .last()
                                 .value(QStringLiteral("body"))
                                 .toObject();
    EXPECT_EQ(body.value(QStringLiteral("app")).toString(), QStringLiteral("vu.ruvozi"));
    EXPECT_EQ(body.value(QStringLiteral("keyword")).toString(), QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([&] { return resultRows(search).size() == 2; }));
    // The results are split into sections by the initial of the shown name, and 售后小王 stands under
    // S for the pinyin of its first character.
    EXPECT_EQ(resultRows(search), QStringList({"A:after02", "S:售后小王"}));
    EXPECT_EQ(search->sectionIndexTitlesForTableView(search->resultsTable()), QStringList({"A", "S"}));
    // Pressing the search button takes the focus out of the field and leaves the results up.
    EXPECT_FALSE(search->searchDisplay()->searchField()->hasFocus());
    drain();
    screenshot(QStringLiteral("contacts-search.png"));

    TableView* results = search->resultsTable();
    // resultRows() has moved the table, so the row is brought back before it is clicked. Path {1,
    // 0} is the first row of section S, which is 售后小王.
    results->scrollToRowAtIndexPath({1, 0}, TableView::ScrollPosition::Top);
    click(results->cellForRowAtIndexPath({1, 0}));
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }));
    // The partner's key is the app followed directly by the pin: "vu.ruvozi" and "after01".
    EXPECT_EQ(dynamic_cast<RecordingChatScreen*>(topScreen())->partnerKey,
              QStringLiteral("vu.ruvoziafter01"));
    settle();
    nav()->popViewControllerAnimated(false);
    settle();

    // The results stay while the chat was open; cancelling empties them.
    EXPECT_EQ(topScreen(), contacts());
    EXPECT_EQ(search->filterArray().size(), 2);
    click(search->searchDisplay()->cancelButton());
    EXPECT_TRUE(search->filterArray().isEmpty());
    EXPECT_FALSE(results->isVisible());
    backToTheTab();
}

TEST_F(ContactsScreenTest, ASearchWithoutResultShowsTheEmptyRowInTheDrillDown) {
    ContactListViewController* screen = openGroup(QStringLiteral("售后组"));
    ASSERT_TRUE(screen);
    // The drill-down has a search of its own, reached through the screen and not through the tab's
    // list.
    ContactSearch* search = screen->search;
    ASSERT_TRUE(searchFor(search, QStringLiteral("nobody-here")));
    EXPECT_EQ(resultRows(search), QStringList({"<empty>暂无相关数据"}));
    // With no index letters and a header of height 0, the empty row stands alone in the table,
    // although it does occupy section 0.
    EXPECT_TRUE(search->sectionIndexTitlesForTableView(search->resultsTable()).isEmpty());
    EXPECT_EQ(search->heightForHeaderInSection(search->resultsTable(), 0), 0);
    // Tapping the empty row opens nothing.
    click(search->resultsTable()->cellForRowAtIndexPath({0, 0}));
    settle();
    EXPECT_EQ(topScreen(), screen);
    drain();
    screenshot(QStringLiteral("contacts-search-empty.png"));
    click(search->searchDisplay()->cancelButton());
    backToTheTab();
}

TEST_F(ContactsScreenTest, TheLargeTeamListsItsMembersPastTheFirstPage) {
    ContactListViewController* screen = openGroup(QStringLiteral("客服大组"));
    ASSERT_TRUE(screen);
    // Counts the member rows alone. The switch is also a row in dataArray() and would otherwise
    // make the total one too high.
    const auto members = [screen] {
        int count = 0;
        for (const auto& [title, list] : screen->dataArray()) {
            for (const auto& row : list) {
                count += row.kind == ContactListViewController::Row::Kind::User ? 1 : 0;
            }
        }
        return count;
    };
    // Allows 30 seconds because the 250 members arrive in more than one page. On failure the
    // number reached so far is printed.
    ASSERT_TRUE(waitUntil([&] { return members() == DemoDirectory::kLargeGroupMembers; }, 30000))
        << members();
    // The second page was asked for (by this opening or by an earlier one, whose store this is).
    bool secondPage = false;
    // Requests for other groups and pages are in the same record, so both the group id and the
    // page number must match. Pages count from 0, which makes pagenum 1 the second.
    for (const QJsonObject& sent : platform().messageServer.received(QStringLiteral("org_new"))) {
        const QJsonObject body = sent.value(QStringLiteral("body")).toObject();
        secondPage =
            secondPage || (body.value(QStringLiteral("param")).toInteger() == DemoDirectory::kLargeGroup &&
                           body.value(QStringLiteral("pagenum")).toInteger() == 1);
    }
    EXPECT_TRUE(secondPage);
    // The 201st member shows in its row.
    const IndexPath path{1, 200};
    ASSERT_EQ(screen->dataArray().value(1).first, QStringLiteral("K"));
    EXPECT_EQ(screen->dataArray().value(1).second.value(200).user.pin, QStringLiteral("kefu201"));
    screen->tableView->scrollToRowAtIndexPath(path, TableView::ScrollPosition::Top);
    auto* row = qobject_cast<UserInfoCell*>(screen->tableView->cellForRowAtIndexPath(path));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel->text(), QStringLiteral("客服201"));
    drain();
    screenshot(QStringLiteral("contacts-large-team.png"));
    backToTheTab();
}

// Group names are the shop's own text, as the server sends them: one that holds markup shows its
// characters wherever the name shows.
class ContactGroupNamesTest : public ContactsScreenTest {
protected:
    // These ids lie apart from the demo tree's 1, 20, 30 and 40, so TearDown() can delete by id
    // without touching the shop's own groups.
    static constexpr qint64 kBoldGroup = 9050;
    static constexpr qint64 kPictureGroup = 9060;
    static constexpr qint64 kLongGroup = 9070;
    static constexpr qint64 kLongChild = 9071;
    static inline const QString kBoldName = QStringLiteral("<b>x</b>");
    // Longer than the bar's title has room for.
    static inline const QString kLongName =
        QStringLiteral("<b>夜班</b><i>斜</i>&amp;<b>夜班</b><i>斜</i>&amp;夜班的尾巴");
    // Longer than its row in the drill-down of the group above it.
    static inline const QString kLongChildName =
        QStringLiteral("华东华南地区退换货与投诉处理第二小组（夜间值班与节假日轮换）");
    static inline const QString kPictureName = QStringLiteral("<img src=\":/x.png\" width=80 height=40>图");

    // Children go under "group" and members under "users". subtree() descends through the same
    // "group" key, so the two must stay in step.
    static QJsonObject group(qint64 id, const QString& name, const QJsonArray& users,
                             const QJsonArray& children) {
        return QJsonObject{{QStringLiteral("groupid"), id},
                           {QStringLiteral("groupname"), name},
                           {QStringLiteral("groupType"), QStringLiteral("2")},
                           {QStringLiteral("users"), users},
                           {QStringLiteral("group"), children},
                           {QStringLiteral("version"), 1}};
    }

    // The demo shop's tree with a group named in markup beside the others, and one more under it.
    static QJsonObject tree() {
        // The additions are 1 > 9050 > 9060 and 1 > 9070 > 9071. Group 9060 has the one added
        // member, markup01, whose nickname is markup as well.
        const QJsonObject picture = group(kPictureGroup, kPictureName,
                                          {QJsonObject{{QStringLiteral("pin"), QStringLiteral("markup01")},
                                                       {QStringLiteral("nickname"), kBoldName}}},
                                          {});
        QJsonObject root = DemoShop::organisationTree();
        QJsonArray children = root.value(QStringLiteral("group")).toArray();
        children.append(group(kBoldGroup, kBoldName, {}, {picture}));
        children.append(group(kLongGroup, kLongName, {}, {group(kLongChild, kLongChildName, {}, {})}));
        // toArray() returned a copy, so the extended list has to be put back into the root to take
        // effect.
        root.insert(QStringLiteral("group"), children);
        return root;
    }

    // Searches depth first and returns the group with everything below it. For 9060 it passes the
    // root and the demo groups, goes into 9050 and finds it there. An empty object means not
    // found, which cannot be confused with a group, since a match has at least its id.
    static QJsonObject subtree(const QJsonObject& from, qint64 id) {
        if (from.value(QStringLiteral("groupid")).toInteger() == id) {
            return from;
        }
        for (const QJsonValue& child : from.value(QStringLiteral("group")).toArray()) {
            if (const QJsonObject found = subtree(child.toObject(), id); !found.isEmpty()) {
                return found;
            }
        }
        return {};
    }

    void SetUp() override {
        ContactsScreenTest::SetUp();
        // Set after the base class's SetUp(), so that this handler for "org_new" is the one in
        // force during the test. It builds the tree anew for each request and passes the request's
        // body on to page(), which needs it to know the page asked for.
        platform().messageServer.setHandler(
            QStringLiteral("org_new"), [](MessageServerConnection& connection, const QJsonObject& request) {
                const QJsonObject asked = request.value(QStringLiteral("body")).toObject();
                const QJsonObject found = subtree(tree(), asked.value(QStringLiteral("param")).toInteger());
                connection.reply(
                    request,
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("org_new")},
                                {QStringLiteral("ver"), QStringLiteral("4.1")},
                                {QStringLiteral("from"),
                                 QJsonObject{{QStringLiteral("pin"), QLatin1String(DemoShop::kServerPin)},
                                             {QStringLiteral("app"), QLatin1String(DemoShop::kMateApp)}}},
                                {QStringLiteral("body"), DemoDirectory::page(found, asked)}});
            });
    }

    // Waits until the contacts tab lists the group.
    static bool groupListed(qint64 gid) {
        // Waits for the id and not just for a list with something in it, because the demo shop's
        // groups can be listed before the added ones arrive.
        return waitUntil([gid] {
            const QList<GroupItem>& groups = contacts()->dataArray();
            return std::any_of(groups.cbegin(), groups.cend(),
                               [gid](const GroupItem& g) { return g.groupId == gid; });
        });
    }

    void TearDown() override {
        // Puts the demo shop's handlers back in place of the one set in SetUp().
        DemoShop::install(platform().messageServer);
        // The store is shared with later tests, so the added groups and their members are removed
        // in one write. This comes before the base class's TearDown(), while the agent's store is
        // still at hand.
        EXPECT_TRUE(agentStore()->write([](store::WriteContext& w) {
            for (const qint64 id : {kBoldGroup, kPictureGroup, kLongGroup, kLongChild}) {
                w.removeWhere<UserDB>(store::key(&UserDB::orgGroupId) == id);
                w.removeWhere<OrgGroupDB>(store::key(&OrgGroupDB::gid) == id);
            }
        }));
        ContactsScreenTest::TearDown();
    }
};

TEST_F(ContactGroupNamesTest, AGroupNamedInMarkupShowsItsCharactersInTheTitleAndTheBreadcrumb) {
    Person person(window());
    click(tabs()->tabButton(kContactsTab));
    ASSERT_TRUE(contacts());
    ASSERT_TRUE(groupListed(kBoldGroup));
    drain();
    // Its row on the tab, the title of its drill-down.
    QWidget* row = person.see(kBoldName, contacts()->tableView);
    ASSERT_TRUE(row);
    click(row);
    settle();
    ContactListViewController* screen = drill();
    ASSERT_TRUE(screen);
    EXPECT_EQ(Person::shownText(screen->cateLabel), kBoldName);
    ASSERT_TRUE(waitUntil([&] { return rows(screen).value(0) == kPictureName; }));
    drain();

    // Its sub-group, opened in place.
    tapRow(screen->tableView, {0, 0});
    // Group 9060 has one member and no sub-groups, so it shows two rows, the switch first. Without
    // the size check, a list with the switch alone would already pass.
    ASSERT_TRUE(
        waitUntil([&] { return rows(screen).size() == 2 && rows(screen)[0] == QStringLiteral("<switch>"); }));
    drain();
    // Written as it stands; longer than the bar's room, it ends in "…".
    const QString shown = Person::shownText(screen->cateLabel);
    // Either the full name or a true beginning of it is accepted, as the room depends on the font.
    // chopped(1) takes off the "…" before the comparison, and the length above 10 rules out a
    // title that is hardly more than the ellipsis.
    EXPECT_TRUE(shown == kPictureName || (shown.endsWith(QStringLiteral("…")) &&
                                          kPictureName.startsWith(shown.chopped(1)) && shown.size() > 10))
        << shown.toStdString();
    EXPECT_TRUE(person.see(shown, screen->titleButton));
    EXPECT_FALSE(screenshot(QStringLiteral("contacts-markup-title.png")).isEmpty());

    // The breadcrumb lists the groups above as written; choosing one opens it again.
    click(screen->titleButton);
    advance(DWPOPView::kSlideMs + 50);
    TableView* menu = screen->popView->menuView()->tableView;
    // The trail is {1, 9050, 9060}, and the open group is left out of the menu.
    ASSERT_EQ(menu->numberOfRowsInSection(0), 2);
    QStringList crumbNames;
    for (int i = 0; i < 2; ++i) {
        auto* crumb = qobject_cast<MenuCell*>(menu->cellForRowAtIndexPath({0, i}));
        ASSERT_TRUE(crumb);
        crumbNames << Person::shownText(crumb->showLab);
    }
    // The root appears in the menu as 联系人 and not under the shop's name.
    EXPECT_EQ(crumbNames, QStringList({QStringLiteral("联系人"), kBoldName}));
    EXPECT_FALSE(screenshot(QStringLiteral("contacts-markup-breadcrumb.png")).isEmpty());
    QWidget* crumb = person.see(kBoldName, menu);
    ASSERT_TRUE(crumb);
    click(crumb);
    advance(DWPOPView::kSlideMs + 50);
    EXPECT_EQ(Person::shownText(screen->cateLabel), kBoldName);
    ASSERT_TRUE(waitUntil([&] { return rows(screen).value(0) == kPictureName; }));
    backToTheTab();
}

// A group name longer than the bar's room ends in "…" in the title, rather than losing both its ends;
// one longer than its row ends in "…" there, clear of the section index, rather than cut mid-character.
TEST_F(ContactGroupNamesTest, ALongGroupNameEndsInAnEllipsisInTheBarAndInItsRow) {
    // Stricter than the check in the markup test: the full name without "…" fails. The names used
    // with it must therefore really be too long for their place.
    const auto endsInEllipsis = [](const QString& shown, const QString& name) {
        return shown.endsWith(QStringLiteral("…")) && name.startsWith(shown.chopped(1));
    };
    Person person(window());
    click(tabs()->tabButton(kContactsTab));
    ASSERT_TRUE(contacts());
    ASSERT_TRUE(groupListed(kLongGroup));
    drain();
    // Its row on the tab shows the name's start.
    QWidget* row = Person::scrolledIntoReach(contacts()->tableView, [&] {
        // The label's text is already shortened, so looking for the whole name would find nothing.
        // The first 12 characters, "<b>夜班</b><i>", are enough to pick out the row.
        return person.seeContaining(kLongName.left(12), contacts()->tableView);
    });
    ASSERT_TRUE(row);
    EXPECT_TRUE(endsInEllipsis(Person::shownText(row), kLongName)) << Person::shownText(row).toStdString();
    click(row);
    settle();
    ContactListViewController* screen = drill();
    ASSERT_TRUE(screen);
    drain();
    const QString shown = Person::shownText(screen->cateLabel);
    EXPECT_TRUE(endsInEllipsis(shown, kLongName)) << shown.toStdString();
    // The ellipsis alone does not show that the label fits, so the title is also checked for
    // labels cut off at their edges.
    EXPECT_EQ(person.cutLabels(screen->titleButton), QStringList());

    // The sub-group's row, beside the section index.
    ASSERT_TRUE(waitUntil([&] { return rows(screen).value(0) == kLongChildName; }))
        << rows(screen).join(u'|').toStdString();
    drain();
    auto* childRow = qobject_cast<ContactListCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(childRow);
    QWidget* index = screen->tableView->sectionIndexBar();
    // A hidden index would make the comparison of positions below meaningless.
    ASSERT_TRUE(index->isVisible());
    const QString inRow = Person::shownText(childRow->groupName);
    EXPECT_TRUE(endsInEllipsis(inRow, kLongChildName)) << inRow.toStdString();
    // The label's right edge and the index's left edge are both converted to window coordinates,
    // as the two widgets have different parents. The name may touch the index but not pass it.
    const QPoint nameEnd = childRow->groupName->mapTo(window(), QPoint(childRow->groupName->width(), 0));
    EXPECT_LE(nameEnd.x(), index->mapTo(window(), QPoint(0, 0)).x()) << "the name runs under the index";
    // Joined into one string, so that a failure prints the texts of the labels that are cut.
    EXPECT_EQ(person.cutLabels(childRow).join(u',').toStdString(), "");
    EXPECT_FALSE(screenshot(QStringLiteral("contacts-long-title.png")).isEmpty());
    backToTheTab();
}

} // namespace
