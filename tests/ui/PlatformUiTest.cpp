/*
 * Drives the widget toolkit as a person would, with taps, drags and keys, and checks screens,
 * tables, sheets, menus and painted pictures. UiFixture installs a ManualClock, so transitions and
 * frame steps wait until a test advances it. Closed screens and sheets are deleted through Qt's
 * deferred deletion, so a test that checks for this first sends the DeferredDelete events. Screen
 * writes its life-cycle calls into a shared log whose order is compared, and Contacts feeds the
 * tables. The tests at the end need no window: they check functions that return a value, or a
 * label on its own.
 */
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/DocumentLabel.h"
#include "platform/ui/DrawnOnce.h"
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include "../testmain/TestSupport.h"
#include "Person.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using testsupport::Person;

// A screen that records its life-cycle calls.
class Screen : public ViewController {
public:
    // The log is borrowed, not owned, and must outlive the screen, because the destructor still
    // writes to it.
    explicit Screen(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}
    ~Screen() override { log_->append(name_ + ":deleted"); }

protected:
    void viewDidLoad() override { log_->append(name_ + ":load"); }
    void viewWillAppear(bool) override { log_->append(name_ + ":willAppear"); }
    void viewDidAppear(bool) override { log_->append(name_ + ":didAppear"); }
    void viewWillDisappear(bool) override { log_->append(name_ + ":willDisappear"); }
    void viewDidDisappear(bool) override { log_->append(name_ + ":didDisappear"); }

private:
    QString name_;
    QStringList* log_;
};

// Gives each test its own clock, window and log. The members alone would be destroyed in reverse
// order, the log before the window, so TearDown takes the window down by hand while the log still
// exists.
class UiFixture : public ::testing::Test {
protected:
    // The clock goes in before the window is made, so that whatever the window sets up already
    // runs on it.
    void SetUp() override {
        Clock::setInstance(&clock);
        window = std::make_unique<Window>();
        window->show();
    }
    // The order matters: the window goes first, then the deletions still queued are carried out,
    // which lets screens write their last entry into a living log, and the clock is taken out once
    // nothing is left to use it.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::setInstance(nullptr);
    }
    ManualClock clock;
    std::unique_ptr<Window> window;
    QStringList log;
};

// Coordinates in the other tests rest on this size, such as a press at x 300 in a row or a table
// as large as the window.
TEST_F(UiFixture, WindowIsPhoneSizedAndUsesTheCjkFont) {
    EXPECT_EQ(window->size(), QSize(375, 667));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("WenQuanYi Micro Hei"));
    EXPECT_EQ(Window::mainWindow(), window.get());
}

// The two life cycles interleave: the new root is loaded and announced before the old one is told
// that it has gone. The old screen's deletion is queued, which is why its entry comes last and
// needs the events to be sent.
TEST_F(UiFixture, ReplacingTheRootRunsTheLifeCycleAndDeletesTheOldRoot) {
    window->setRootViewController(new Screen("a", &log));
    EXPECT_EQ(log, (QStringList{"a:load", "a:willAppear", "a:didAppear"}));
    log.clear();
    window->setRootViewController(new Screen("b", &log));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log, (QStringList{"a:willDisappear", "b:load", "b:willAppear", "a:didDisappear", "b:didAppear",
                                "a:deleted"}));
}

TEST_F(UiFixture, PushAndPopRunTheLifeCycleOverTheTransition) {
    auto* nav = new NavigationController(new Screen("root", &log));
    window->setRootViewController(nav);
    // Setting the root has already logged its loading and appearing; from here the log holds the
    // push alone.
    log.clear();
    auto* second = new Screen("second", &log);
    second->setTitle(QStringLiteral("详情"));
    nav->pushViewController(second, true);
    // The first half of a push happens at once: three entries, the new title and the back button.
    // The two "did" calls wait for the clock to pass kTransitionMs.
    EXPECT_EQ(log, (QStringList{"root:willDisappear", "second:load", "second:willAppear"}));
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_EQ(nav->titleLabel()->text(), QStringLiteral("详情"));
    EXPECT_TRUE(nav->backButton()->isVisible());
    clock.advance(ViewController::kTransitionMs);
    EXPECT_FALSE(nav->isTransitioning());
    // The first three entries were checked above, so mid(3) leaves the two that the end of the
    // transition added.
    EXPECT_EQ(log.mid(3), (QStringList{"root:didDisappear", "second:didAppear"}));

    log.clear();
    Person::clickOn(nav->backButton());
    clock.advance(ViewController::kTransitionMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The root was loaded long ago, so coming back gives it willAppear without a second load. The
    // popped screen is deleted after both "did" calls.
    EXPECT_EQ(log, (QStringList{"second:willDisappear", "root:willAppear", "second:didDisappear",
                                "root:didAppear", "second:deleted"}));
    EXPECT_EQ(nav->viewControllers().size(), 1);
    EXPECT_FALSE(nav->backButton()->isVisible());
}

// A title longer than the bar's room ends in "…", whole from its start; a short one shows as it is.
TEST_F(UiFixture, ALongTitleEndsInAnEllipsisInTheBar) {
    auto* root = new Screen("root", &log);
    root->setTitle(QStringLiteral("详情"));
    auto* nav = new NavigationController(root);
    window->setRootViewController(nav);
    Person person(window.get());
    EXPECT_TRUE(person.see(QStringLiteral("详情"), nav->navigationBar()));

    const QString longTitle =
        QStringLiteral("<b>夜班</b>的一个很长很长很长很长很长的网页标题 and more words");
    // The title changes while the screen is already on top, so the bar has to follow a live change
    // and not just a push.
    root->setTitle(longTitle);
    // Without its last character, the ellipsis, the shown text must be the beginning of the title.
    // The title starts with a tag on purpose: read as markup, the tag would vanish from the shown
    // text and the prefix check would fail.
    const QString shown = Person::shownText(nav->titleLabel());
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(longTitle.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(person.cutLabels(nav->navigationBar()), QStringList());
    EXPECT_TRUE(window->grab().save(testsupport::artifactDir() + QStringLiteral("/ui-long-bar-title.png")));
}

TEST_F(UiFixture, PushOrPopDuringATransitionIsIgnored) {
    auto* nav = new NavigationController(new Screen("root", &log));
    window->setRootViewController(nav);
    auto* first = new Screen("first", &log);
    nav->pushViewController(first, true);
    // The refused pushes do not take this screen over or delete it, so the same object can be
    // pushed once the transition has ended.
    auto* second = new Screen("second", &log);
    nav->pushViewController(second, true);
    // A push without animation is refused as well: the running transition decides, not the kind of
    // push asked for.
    nav->pushViewController(second, false);
    // A refused pop gives a null pointer, so callers cannot count on getting a screen back.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_EQ(nav->viewControllers(), (QList<ViewController*>{nav->viewControllers().first(), first}));
    clock.advance(ViewController::kTransitionMs);
    nav->pushViewController(second, false);
    EXPECT_EQ(nav->topViewController(), second);
}

TEST_F(UiFixture, PopToAndPopToRootDeleteThePoppedScreens) {
    auto* root = new Screen("root", &log);
    auto* nav = new NavigationController(root);
    window->setRootViewController(nav);
    auto* a = new Screen("a", &log);
    auto* b = new Screen("b", &log);
    auto* c = new Screen("c", &log);
    nav->pushViewController(a, false);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    // The popped screens are returned from the lowest to the top one. Their deletion is merely
    // queued, so the pointers hold until the DeferredDelete events are sent below.
    EXPECT_EQ(nav->popToViewController(a, false), (QList<ViewController*>{b, c}));
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(nav->popToRootViewControllerAnimated(false), (QList<ViewController*>{a}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(log.contains("a:deleted") && log.contains("b:deleted") && log.contains("c:deleted"));
    EXPECT_EQ(nav->viewControllers(), (QList<ViewController*>{root}));
}

TEST_F(UiFixture, BarShowsTheTopScreensRightItem) {
    auto* root = new Screen("root", &log);
    auto* nav = new NavigationController(root);
    window->setRootViewController(nav);
    auto* save = new QPushButton(QStringLiteral("保存"));
    // The button is made without a parent; the navigation bar adopts it. When another screen
    // covers the root the item is hidden, not deleted, and it shows again after the pop.
    root->setRightBarItem(save);
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(save->parentWidget(), nav->navigationBar());
    nav->pushViewController(new Screen("next", &log), false);
    EXPECT_FALSE(save->isVisible());
    nav->popViewControllerAnimated(false);
    EXPECT_TRUE(save->isVisible());
}

// A screen that asks before the back button takes it away.
class Editor : public Screen {
public:
    using Screen::Screen;
    // What the editor answers when the back button is pressed; false keeps it on top.
    bool allowBack = false;
    bool navigationShouldPopOnBackButton() override { return allowBack; }
};

TEST_F(UiFixture, BackButtonAsksTheScreenAndTitleViewReplacesTheTitle) {
    auto* root = new Screen("root", &log);
    auto* nav = new NavigationController(root);
    window->setRootViewController(nav);
    auto* title = new QPushButton(QStringLiteral("组织架构 ▾"));
    // The title view stands in for the title label while its own screen is on top. The editor has
    // none, so pushing it brings the label back.
    root->setTitleView(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_FALSE(nav->titleLabel()->isVisible());
    auto* editor = new Editor("editor", &log);
    editor->setTitle(QStringLiteral("编辑"));
    nav->pushViewController(editor, false);
    EXPECT_FALSE(title->isVisible());
    EXPECT_TRUE(nav->titleLabel()->isVisible());
    // The editor answers no, so the tap changes nothing. With allowBack set, the same tap pops it.
    Person::clickOn(nav->backButton());
    EXPECT_EQ(nav->topViewController(), editor);
    editor->allowBack = true;
    Person::clickOn(nav->backButton());
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(title->isVisible());
}

TEST_F(UiFixture, PresentAndDismissModally) {
    auto* root = new Screen("root", &log);
    window->setRootViewController(root);
    log.clear();
    auto* modal = new Screen("modal", &log);
    bool presented = false;
    // The completion callback belongs to the end of the transition, so presented stays false until
    // the clock has moved.
    root->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    clock.advance(ViewController::kTransitionMs);
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_EQ(modal->geometry(), window->rect());
    log.clear();
    // Without animation the four life-cycle calls run before this returns, with no need of the
    // clock. The modal screen's deletion is still queued.
    modal->dismissViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(log, (QStringList{"modal:willDisappear", "root:willAppear", "modal:didDisappear",
                                "root:didAppear", "modal:deleted"}));
}

TEST_F(UiFixture, TabBarSelectsByTapAndShowsBadges) {
    auto* tabs = new TabBarController;
    auto* chats = new Screen("chats", &log);
    chats->setTabTitle(QStringLiteral("消息"));
    auto* work = new Screen("work", &log);
    work->setTabTitle(QStringLiteral("工作台"));
    tabs->setViewControllers({chats, work});
    window->setRootViewController(tabs);
    EXPECT_EQ(tabs->selectedViewController(), chats);
    chats->setBadgeValue(QStringLiteral("3"));
    // Filled by the signal, so a tap that switched the screens without telling its listeners would
    // leave it null.
    ViewController* chosen = nullptr;
    QObject::connect(tabs, &TabBarController::didSelectViewController,
                     [&](ViewController* c) { chosen = c; });
    log.clear();
    // The clock is not advanced after the tap: switching tabs has no transition to wait for, and
    // both "did" calls are logged at once.
    Person::clickOn(tabs->tabButton(1));
    EXPECT_EQ(chosen, work);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(work->isVisible());
    EXPECT_FALSE(chats->isVisible());
    EXPECT_TRUE(log.contains("work:didAppear"));
    EXPECT_TRUE(log.contains("chats:didDisappear"));
}

TEST_F(UiFixture, ScreenPushedWithHiddenBottomBarHidesTheTabBar) {
    auto* tabs = new TabBarController;
    auto* nav = new NavigationController(new Screen("list", &log));
    tabs->setViewControllers({nav, new Screen("other", &log)});
    window->setRootViewController(tabs);
    EXPECT_TRUE(tabs->tabBar()->isVisible());
    auto* detail = new Screen("detail", &log);
    // Set before the push, which is when it takes effect. The list then grows by the bar's height
    // to the full window, and the pop gives back kBarHeight.
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, false);
    EXPECT_FALSE(tabs->tabBar()->isVisible());
    EXPECT_EQ(nav->height(), window->height());
    nav->popViewControllerAnimated(false);
    EXPECT_TRUE(tabs->tabBar()->isVisible());
    EXPECT_EQ(nav->height(), window->height() - TabBarController::kBarHeight);
}

// A two-section list with a side index and swipe buttons.
class Contacts : public TableViewDataSource, public TableViewDelegate {
public:
    // The outer list holds the sections, the inner ones their rows. The header and index titles
    // below are fixed at A and B, so they suit two sections.
    QList<QStringList> sections{{"Anna", "Amy"}, {"Bob"}};
    QList<IndexPath> selected;
    QList<IndexPath> deleted;
    int numberOfSectionsInTableView(TableView*) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(TableView*, int section) override {
        return static_cast<int>(sections[section].size());
    }
    // The cell comes from the factory registered under "cell" or from an earlier use, and a reused
    // one still carries its old text, so the text is set on each request. A test must register the
    // factory before the table asks for cells.
    TableViewCell* cellForRowAtIndexPath(TableView* tv, const IndexPath& ip) override {
        TableViewCell* cell = tv->dequeueReusableCellWithIdentifier("cell");
        cell->textLabel()->setText(sections[ip.section][ip.row]);
        return cell;
    }
    QString titleForHeaderInSection(TableView*, int section) override { return section == 0 ? "A" : "B"; }
    QStringList sectionIndexTitlesForTableView(TableView*) override { return {"A", "B"}; }
    // The action records the path and leaves the rows alone, so the table's contents stay as they
    // were after a delete. It captures this, so the object must live as long as the buttons do.
    QList<TableRowAction> editActionsForRowAtIndexPath(TableView*, const IndexPath&) override {
        return {{QStringLiteral("删除"), Qt::red, [this](const IndexPath& ip) { deleted.append(ip); }}};
    }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& ip) override { selected.append(ip); }
};

TEST_F(UiFixture, TableShowsSectionsAndReportsTaps) {
    Contacts contacts;
    auto* table = new TableView(window.get());
    table->setGeometry(window->rect());
    int made = 0;
    // Counts the cells really made, as opposed to those handed out again.
    table->registerCell("cell", [&made] {
        ++made;
        return new TableViewCell("cell");
    });
    table->setDataSource(&contacts);
    table->setDelegate(&contacts);
    table->show();
    ASSERT_EQ(table->numberOfSections(), 2) << "a list asks its data source when first shown";
    // Paths are section first, then row, both from 0: {1, 0} is the first row of the second
    // section.
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->textLabel()->text(), "Bob");
    EXPECT_TRUE(table->headerViewForSection(1)->isVisible());
    // The row has to start below its own section's header, so the two must not overlap.
    EXPECT_GT(table->rectForRowAtIndexPath({1, 0}).top(),
              table->headerViewForSection(1)->geometry().bottom());

    TableViewCell* amy = table->cellForRowAtIndexPath({0, 1});
    Person::clickOn(amy, QPoint(40, 20));
    EXPECT_EQ(contacts.selected, (QList<IndexPath>{{0, 1}}));
    EXPECT_TRUE(amy->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));

    // A reload hands the cells back for reuse instead of making new ones.
    table->reloadData();
    // Anna, Amy and Bob needed one cell each. The reload asks for three again, and the count would
    // be 6 if they were made anew.
    EXPECT_EQ(made, 3);
}

TEST_F(UiFixture, SwipingARowRevealsItsButtons) {
    Contacts contacts;
    auto* table = new TableView(window.get());
    table->setGeometry(window->rect());
    table->show();
    table->registerCell("cell", [] { return new TableViewCell("cell"); });
    table->setDataSource(&contacts);
    table->setDelegate(&contacts);
    table->reloadData();
    TableViewCell* bob = table->cellForRowAtIndexPath({1, 0});
    // The finger goes 100 to the left and 2 down, so the movement counts as a swipe and not as a
    // scroll. The row must not be reported as selected when it is released.
    Person::pressOn(bob, QPoint(300, 20));
    Person::moveOver(bob, QPoint(200, 22));
    Person::releaseOver(bob, QPoint(200, 22));
    ASSERT_NE(table->editActionsView(), nullptr);
    EXPECT_TRUE(contacts.selected.isEmpty());
    auto* button = table->editActionsView()->findChild<QPushButton*>();
    EXPECT_EQ(button->text(), QStringLiteral("删除"));
    Person::clickOn(button);
    EXPECT_EQ(contacts.deleted, (QList<IndexPath>{{1, 0}}));
    // Using an action closes the buttons again, without a further tap.
    EXPECT_EQ(table->editActionsView(), nullptr);
}

TEST_F(UiFixture, SideIndexJumpsToItsSection) {
    Contacts contacts;
    // With more than 30 rows in both sections the list is taller than the window, and the second
    // header can be scrolled all the way to the top.
    for (int i = 0; i < 30; ++i) {
        contacts.sections[0].append(QStringLiteral("A%1").arg(i));
        contacts.sections[1].append(QStringLiteral("B%1").arg(i));
    }
    auto* table = new TableView(window.get());
    table->setGeometry(window->rect());
    table->show();
    table->registerCell("cell", [] { return new TableViewCell("cell"); });
    table->setDataSource(&contacts);
    table->reloadData();
    ASSERT_TRUE(table->sectionIndexBar()->isVisible());
    // The two titles take 32 points around the middle, A the 16 above it and B the 16 below. A tap
    // 8 below the middle therefore hits the centre of B's line.
    QWidget* bar = table->sectionIndexBar();
    // Titles sit one per 16-point line around the middle: "B" is just below it.
    Person::clickOn(bar, QPoint(10, bar->height() / 2 + 8));
    // The scroll position equals the header's place in the content, so the section starts right at
    // the upper edge.
    EXPECT_EQ(table->verticalScrollBar()->value(), table->headerViewForSection(1)->y());
}

TEST_F(UiFixture, PullToRefreshAndLoadMore) {
    Contacts contacts;
    for (int i = 0; i < 30; ++i) {
        contacts.sections[1].append(QStringLiteral("B%1").arg(i));
    }
    auto* table = new TableView(window.get());
    table->setGeometry(window->rect());
    table->show();
    table->registerCell("cell", [] { return new TableViewCell("cell"); });
    table->setDataSource(&contacts);
    table->reloadData();
    int refreshes = 0;
    int loads = 0;
    table->setRefreshHandler([&] { ++refreshes; });
    table->setLoadMoreHandler([&] { ++loads; });

    // The list stands at its top and the finger goes from 5 to 90, a pull of 85, which is enough
    // for a refresh. The handler runs once, and the table counts as refreshing until
    // endRefreshing() is called.
    TableViewCell* first = table->cellForRowAtIndexPath({0, 0});
    Person::pressOn(first, QPoint(100, 5));
    Person::moveOver(first, QPoint(100, 90));
    Person::releaseOver(first, QPoint(100, 90));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(table->isRefreshing());
    table->endRefreshing();
    EXPECT_FALSE(table->isRefreshing());

    table->scrollToBottom();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(table->isLoadingMore());
    // The list has to leave the bottom first; arriving there again is what could set off another
    // load.
    table->verticalScrollBar()->setValue(0);
    table->scrollToBottom();
    EXPECT_EQ(loads, 1) << "no second load while one runs";
    table->endLoadingMore();
    // The earlier load has ended, so it is this flag alone that holds back a third arrival at the
    // bottom.
    table->setNoMoreData(true);
    table->verticalScrollBar()->setValue(0);
    table->scrollToBottom();
    EXPECT_EQ(loads, 1);
}

// An alert made without buttons could not be closed, so it gets one by itself. The QPointer turns
// null when the object is destroyed, which shows that the alert deletes itself after the tap.
TEST_F(UiFixture, AlertWithoutButtonsStillCloses) {
    auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("网络异常"));
    QPointer<AlertView> guard(alert);
    alert->show(window.get());
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->button(0)->text(), QStringLiteral("确定"));
    Person::clickOn(alert->button(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(UiFixture, ActionSheetIndexesFollowThePhone) {
    // Indexes run through the sheet from top to bottom: the destructive button is 0, "a" and "b"
    // are 1 and 2, and cancel comes last with 3. A handler must therefore ask the sheet for its
    // indexes and not assume that cancel is 0.
    auto* sheet = new ActionSheet("t", QStringLiteral("取消"), QStringLiteral("删除"), {"a", "b"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    QList<int> clicks;
    sheet->setClickHandler([&](int i) { clicks.append(i); });
    sheet->show(window.get());
    EXPECT_GT(sheet->button(3)->y(), sheet->button(2)->y());
    const QPointer<ActionSheet> guard(sheet);
    // A tap on the dimmed area is the cancel button.
    Person::clickOn(sheet, QPoint(100, 50));
    EXPECT_EQ(clicks, (QList<int>{3}));
    // A closed sheet reports nothing more, while it lasts, and goes.
    if (guard) {
        guard->clickButton(0);
    }
    EXPECT_EQ(clicks, (QList<int>{3}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(UiFixture, PopupMenuAndPickers) {
    auto* anchor = new QPushButton("+", window.get());
    anchor->setGeometry(330, 20, 40, 40);
    anchor->show();
    // The items carry no action of their own, so a choice is reported through the select handler,
    // with the item's index.
    auto* menu = new PopupMenu({{QStringLiteral("发起会话"), {}}, {QStringLiteral("扫一扫"), {}}});
    int chosen = -1;
    menu->setSelectHandler([&](int i) { chosen = i; });
    menu->showFrom(anchor);
    // The anchor ends at 20 + 40 = 60, so the panel opens below it and does not cover it.
    EXPECT_GT(menu->panel()->y(), 60);
    Person::clickOn(menu->itemButton(1));
    EXPECT_EQ(chosen, 1);

    int picked = -1;
    bool cancelled = false;
    auto* picker = PickerSheet::strings(
        QStringLiteral("性别"), {"男", "女"}, 0, [&](int i) { picked = i; }, [&] { cancelled = true; });
    picker->show(window.get());
    // Moving to another row reports nothing yet; the index is handed over when the done button is
    // pressed. The cancel callback must stay silent then.
    picker->list()->setCurrentRow(1);
    Person::clickOn(picker->doneButton());
    EXPECT_EQ(picked, 1);
    EXPECT_FALSE(cancelled);

    // A default QDateTime is invalid, and after cancelling it must still be: the start date given
    // to the picker is not passed on as if it had been chosen.
    QDateTime got;
    auto* datePicker =
        PickerSheet::date(QStringLiteral("开始日期"), QDateTime(QDate(2026, 3, 1), QTime(0, 0)), false,
                          [&](const QDateTime& d) { got = d; });
    datePicker->show(window.get());
    Person::clickOn(datePicker->cancelButton());
    EXPECT_FALSE(got.isValid());
}

// Escape closes a menu, and gives the keys back to the field that had them; the click after it is
// an ordinary click, not one spent on closing the menu.
TEST_F(UiFixture, EscapeClosesAPopupMenuAndTheNextClickIsAnOrdinaryOne) {
    auto* field = new QLineEdit(window.get());
    field->setGeometry(20, 100, 200, 30);
    field->show();
    auto* anchor = new QPushButton("+", window.get());
    anchor->setGeometry(330, 20, 40, 40);
    anchor->setFocusPolicy(Qt::NoFocus); // as the bar's buttons: the field keeps the keys
    anchor->show();
    int opened = 0;
    // The menu may delete itself when it closes, and a QPointer can still be asked afterwards.
    // This is why both a null pointer and a hidden menu count as closed below.
    QPointer<PopupMenu> menu;
    QObject::connect(anchor, &QPushButton::clicked, [&] {
        ++opened;
        menu = new PopupMenu({{QStringLiteral("复制用户名"), {}}});
        menu->showFrom(anchor);
    });
    // Typing "ab" also gives the field the focus, which the menu has to give back when it closes.
    ASSERT_TRUE(Person::typeInto(field, QStringLiteral("ab")));
    ASSERT_TRUE(Person::clickOn(anchor));
    ASSERT_TRUE(menu && menu->isVisible());

    Person::keyInto(window.get(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull() || !menu->isVisible());
    // The key goes to the window and not to the field, so it ends up wherever the focus is. "abc"
    // thus proves that the focus came back.
    Person::typeKeys(window.get(), QStringLiteral("c"));
    EXPECT_EQ(field->text(), QStringLiteral("abc")) << "the field has the keys again";

    // If this click were used up for closing the old menu, opened would stay at 1.
    ASSERT_TRUE(Person::clickOn(anchor));
    EXPECT_EQ(opened, 2) << "the click opened the menu again";
    EXPECT_TRUE(menu && menu->isVisible());
    Person::keyInto(window.get(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

TEST_F(UiFixture, AnimatedPictureStepsThroughItsFramesOnTheClock) {
    // Two 2 x 2 frames, red then blue, 100 ms each.
    const QByteArray gif =
        QByteArray::fromHex("47494638396102000200f10000ff00000000ff000000ffffff21ff0b4e45545343415045322e3003"
                            "0100000021f904000a0000002c00000000020002000002030480020021f904000a0000002c000000"
                            "00020002000002034c9202003b");
    AnimatedImageView view(window.get());
    ASSERT_TRUE(view.setAnimatedData(gif));
    ASSERT_EQ(view.frameCount(), 2);
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::red));
    view.startAnimating();
    EXPECT_TRUE(view.isAnimating());
    // One frame's time shows blue, and the same time again returns to frame 0, so the animation
    // runs in a loop.
    clock.advance(100);
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::blue));
    clock.advance(100);
    EXPECT_EQ(view.currentFrame(), 0);
    view.stopAnimating();
    // Time for five steps. An animation still running would end on frame 1, since five is odd and
    // there are two frames, so frame 0 shows that it has stopped.
    clock.advance(500);
    EXPECT_EQ(view.currentFrame(), 0);
    // Data that cannot be read gives false and also drops the earlier picture, so the view does
    // not go on showing the old frame.
    EXPECT_FALSE(view.setAnimatedData("not a picture"));
    EXPECT_TRUE(view.image().isNull());
}

TEST_F(UiFixture, ActivityIndicatorShowsOnlyWhileAnimating) {
    ActivityIndicatorView spinner(ActivityIndicatorView::Style::Gray, window.get());
    EXPECT_FALSE(spinner.isVisible());
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isVisible());
    EXPECT_TRUE(spinner.isAnimating());
    spinner.stopAnimating();
    EXPECT_FALSE(spinner.isVisible());
    // Stopping must take the spinner's timer off the clock too, and not merely hide the widget.
    EXPECT_EQ(clock.pendingCount(), 0);
}

// A widget that paints through a DrawnOnce and counts the times it draws.
class Drawn : public QWidget {
public:
    using QWidget::QWidget;
    // Raised inside the drawing callback, not in paintEvent, so a paint served from the kept
    // picture does not count.
    int draws = 0;
    DrawnOnce drawn;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The callback draws with the painter it is given, as that may lead into the picture to be
        // kept and not onto the widget.
        drawn.paint(painter, *this, [this](QPainter& on) {
            ++draws;
            on.fillRect(rect(), Qt::red);
        });
    }
};

TEST_F(UiFixture, APictureDrawnOnceIsCopiedUntilTheWidgetChangesOrIsTooLargeToKeep) {
    Drawn widget(window.get());
    widget.resize(100, 40);
    widget.show();
    const QImage first = widget.grab().toImage();
    EXPECT_EQ(first.pixelColor(50, 20), QColor(Qt::red));
    (void)widget.grab();
    (void)widget.grab();
    // Three grabs painted the widget three times, but the callback ran for the first alone.
    EXPECT_EQ(widget.draws, 1);
    widget.resize(120, 40);
    // x 110 lies beyond the old width of 100, so this colour cannot come from the picture kept
    // before the resize.
    EXPECT_EQ(widget.grab().toImage().pixelColor(110, 20), QColor(Qt::red));
    EXPECT_EQ(widget.draws, 2);
    widget.drawn.clear();
    (void)widget.grab();
    EXPECT_EQ(widget.draws, 3);
    // About 1 MB of pixels and more is drawn each time rather than kept.
    widget.resize(600, 600);
    (void)widget.grab();
    (void)widget.grab();
    // 600 x 600 pixels of 4 bytes are 1,440,000 bytes, too many to keep, so both grabs draw: 3 + 2
    // = 5.
    EXPECT_EQ(widget.draws, 5);
}

// What a label or an image view shows, painted, against a fresh one given the same: a picture kept
// from an earlier paint never shows what the widget no longer holds.
TEST_F(UiFixture, ALabelAndAnImageViewShowWhatTheyHoldNowWhateverTheyPaintedBefore) {
    auto document = [](const QString& text) {
        auto doc = std::make_unique<QTextDocument>();
        doc->setPlainText(text);
        return doc;
    };
    // Makes a label that has painted nothing yet. It serves as the yardstick: whatever a used
    // label shows must equal a new one with the same text and size.
    auto label = [&](const QString& text, QSize size) {
        auto made = std::make_unique<DocumentLabel>(window.get());
        made->resize(size);
        made->setDocument(document(text));
        made->show();
        return made;
    };
    auto shown = [](QWidget& w) { return w.grab().toImage(); };

    auto seen = label(QStringLiteral("早上好"), QSize(120, 30));
    const QImage before = shown(*seen);
    // The text changes inside the document, with no call to the label, which has to notice this by
    // itself.
    seen->document()->setPlainText(QStringLiteral("晚上好，再见"));
    EXPECT_NE(shown(*seen), before);
    EXPECT_EQ(shown(*seen), shown(*label(QStringLiteral("晚上好，再见"), QSize(120, 30))));
    seen->setDocument(document(QStringLiteral("早上好")));
    // Going back to the first text must give the first picture again, pixel for pixel.
    EXPECT_EQ(shown(*seen), before);
    seen->resize(60, 30);
    EXPECT_EQ(shown(*seen), shown(*label(QStringLiteral("早上好"), QSize(60, 30))));

    auto filled = [](QColor color, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    };
    auto view = [&](const QImage& image, ImageView::ContentMode mode, QSize size) {
        auto made = std::make_unique<ImageView>(window.get());
        made->resize(size);
        made->setContentMode(mode);
        made->setImage(image);
        made->show();
        return made;
    };
    const QImage wide = filled(Qt::red, QSize(40, 10));
    // Stretched to 40 x 40, the picture covers the whole view, so the point (20, 2) has its
    // colour. The checks below look at this same point.
    auto picture = view(wide, ImageView::ContentMode::ScaleToFill, QSize(40, 40));
    EXPECT_EQ(shown(*picture).pixelColor(20, 2), QColor(Qt::red));
    picture->setImage(filled(Qt::blue, QSize(40, 10)));
    EXPECT_EQ(shown(*picture).pixelColor(20, 2), QColor(Qt::blue));
    // Filled in place: the same picture object, its pixels changed.
    QImage repainted = filled(Qt::green, QSize(40, 10));
    picture->setImage(repainted);
    (void)shown(*picture);
    // The variable and the picture's size stay the same, so a check on those alone would go on
    // showing green.
    repainted.fill(Qt::yellow);
    picture->setImage(repainted);
    EXPECT_EQ(shown(*picture).pixelColor(20, 2), QColor(Qt::yellow));
    picture->setImage(wide);
    picture->setContentMode(ImageView::ContentMode::AspectFit);
    EXPECT_EQ(shown(*picture), shown(*view(wide, ImageView::ContentMode::AspectFit, QSize(40, 40))));
    // Kept in proportion, the 40 x 10 picture lies across the middle of the square view, from y 15
    // to 24, and leaves (20, 2) empty.
    EXPECT_NE(shown(*picture).pixelColor(20, 2), QColor(Qt::red));
    // 80 x 20 has the picture's own proportions of 4 to 1, so it now fills the view, and the bands
    // above and below must be gone.
    picture->resize(80, 20);
    EXPECT_EQ(shown(*picture), shown(*view(wide, ImageView::ContentMode::AspectFit, QSize(80, 20))));
}

TEST(StoryboardTest, InstantiatesRegisteredScreens) {
    Storyboard::registerScreen("Main", "LoginMVKRoot", [] {
        auto* c = new ViewController;
        c->setTitle("login");
        return c;
    });
    // The caller owns the new screen, hence the unique_ptr.
    std::unique_ptr<ViewController> made(Storyboard::instantiate("Main", "LoginMVKRoot"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->title(), "login");
    // Both names have to match: a known storyboard with an unknown screen gives null, and so does
    // the reverse.
    EXPECT_EQ(Storyboard::instantiate("Main", "Nothing"), nullptr);
    EXPECT_EQ(Storyboard::instantiate("Vuduv", "LoginMVKRoot"), nullptr);
}

TEST(FaceTextTest, FacesBecomeImagesAndTextIsEscaped) {
    // Looks up the picture for a face code; an empty string means that there is no such face.
    auto path = [](const QString& code) {
        if (code == QStringLiteral("#E-微笑")) {
            return QStringLiteral(":/faces/s31.png");
        }
        return code == QStringLiteral("#E-s73") ? QStringLiteral(":/faces/s73.png") : QString();
    };
    // The two known codes stand side by side without a separator, so each must be recognised by
    // its own length. The tag in the text is escaped, while the img tags made for the faces are
    // not, and the unknown code stays as it was typed.
    const QString html = FaceTextLabel::toHtml(QStringLiteral("<b>你好#E-微笑#E-s73#E-不是"), 16, path);
    EXPECT_TRUE(html.startsWith(QStringLiteral("&lt;b&gt;你好<img src=\":/faces/s31.png\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\":/faces/s73.png\"")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("#E-不是")));
}

TEST(FaceTextTest, ALabelGivenTextAllDayHoldsOneCopy) {
    FaceTextLabel label;
    QTextDocument text;
    for (int i = 0; i < 200; ++i) {
        text.setPlainText(QStringLiteral("第%1条").arg(i));
        label.setAttributedText(text);
    }
    EXPECT_EQ(label.toPlainText(), QStringLiteral("第199条"));
    // Earlier copies must be deleted when a new text arrives, as they would otherwise pile up as
    // children until the label goes: 200 here in place of one.
    EXPECT_EQ(label.findChildren<QTextDocument*>(Qt::FindDirectChildrenOnly).size(), 1);
}

// The browser engine keeps its sandbox unless it cannot start with it, as
// root; offscreen (as these tests run) changes nothing. Without the sandbox it
// needs no zygote, and without a GPU it draws in software.
TEST(WebViewSandboxTest, TheSandboxIsLeftOnlyAsRoot) {
    ASSERT_EQ(QGuiApplication::platformName(), u"offscreen");
    // Given flags stay in front and are not repeated. Root adds --no-sandbox, and wherever that
    // flag stands, added or given, --no-zygote goes with it, as the row for user 1000 shows. A
    // missing GPU adds --disable-gpu for any user.
    const struct {
        uint uid;
        bool gpu;
        QByteArray given;
        QByteArray flags;
    } cases[] = {
        {0, true, "", "--no-sandbox --no-zygote"},
        {0, true, "--enable-logging", "--enable-logging --no-sandbox --no-zygote"},
        {0, true, "--no-sandbox --enable-logging", "--no-sandbox --enable-logging --no-zygote"},
        {0, true, "--no-zygote --no-sandbox", "--no-zygote --no-sandbox"},
        {0, false, "", "--no-sandbox --no-zygote --disable-gpu"},
        {1000, true, "", ""},
        {1000, true, "--enable-logging", "--enable-logging"},
        {1000, true, "--no-sandbox", "--no-sandbox --no-zygote"},
        {1000, false, "", "--disable-gpu"},
        {1000, false, "--disable-gpu", "--disable-gpu"},
        {65534, true, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebView::engineFlags(c.uid, c.gpu, c.given).toStdString(), c.flags.toStdString())
            << c.uid << " " << c.gpu << " " << c.given.toStdString();
    }
}

} // namespace
