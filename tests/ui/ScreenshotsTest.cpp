/*
 * Puts the shared views into one window, saves a picture of each state and then probes the live
 * widgets for text, position and colour. The fixture builds a tab bar with a contact list in
 * front; the tests drive that list or lay dialogs, sheets, menus and toasts over it. Apart from
 * the font check, a test changes a view, calls save(), and then asks shown() and inWindow() what
 * is on screen. Slides and toasts are stepped by advancing the fixture's clock instead of waiting.
 */
#include "UI_Extensions/BaseNavViewController.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWActionSheet.h"
#include "UI_Extensions/QWAlertView.h"
#include "UI_Extensions/QWBaseTableController.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "UI_Extensions/TGTextFieldComboBoxView.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/TabBarController.h"
#include "view/DWPOPView.h"
#include "view/EmptyListCell.h"
#include "view/MenuView.h"

#include "../testmain/TestSupport.h"
#include "UiTestFixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWheelEvent>

namespace {

using testsupport::Person;

// A contact list as the later screens will write theirs.
class ContactList : public QWBaseTableController {
public:
    // Section letter first, then its names. The tests count on this order: index {1, 1} is the
    // second name under B, the row whose edit buttons are opened.
    QList<QPair<QString, QStringList>> sections{{"A", {QStringLiteral("安琪"), QStringLiteral("艾米")}},
                                                {"B", {QStringLiteral("白露"), QStringLiteral("包子铺客服")}},
                                                {"C", {QStringLiteral("陈晨")}}};
    // Read afresh by the table callbacks below, so a change shows only after
    // tableView()->reloadData().
    bool empty = false;

    ContactList() {
        setTitle(QStringLiteral("联系人"));
        setTabTitle(QStringLiteral("联系人"));
        // Both kinds of cell are registered up front, because the list can switch between contacts
        // and the empty tip while it is alive.
        tableView()->registerCell("contact", [] { return new TableViewCell("contact"); });
        tableView()->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell; });
    }
    int numberOfSectionsInTableView(TableView*) override {
        // An empty list still reports one section with one row; with zero rows the table would
        // have no reason to ask for the cell that carries the tip.
        return empty ? 1 : static_cast<int>(sections.size());
    }
    int numberOfRowsInSection(TableView*, int s) override {
        // The section number indexes the list directly, so it must stay below what
        // numberOfSectionsInTableView() gives.
        return empty ? 1 : static_cast<int>(sections[s].second.size());
    }
    TableViewCell* cellForRowAtIndexPath(TableView* tv, const IndexPath& ip) override {
        if (empty) {
            // The cast is unchecked and holds because the constructor registers a factory for this
            // identifier that makes an EmptyListCell.
            auto* cell = static_cast<EmptyListCell*>(
                tv->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
            cell->tipLabel->setText(QStringLiteral("暂无相关数据"));
            return cell;
        }
        TableViewCell* cell = tv->dequeueReusableCellWithIdentifier("contact");
        UIImageViewLoading::setOtherHeadImgWithStr(cell->imageView(), QString());
        // Text, detail, picture and accessory are set on every call, so a cell that had served
        // another row would keep nothing of it.
        cell->textLabel()->setText(sections[ip.section].second[ip.row]);
        cell->detailTextLabel()->setText(QStringLiteral("在线"));
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
        return cell;
    }
    // The single tip row is 120 high, a contact row 56. The height has to switch on the same flag
    // as the cell does.
    int heightForRowAtIndexPath(TableView*, const IndexPath&) override { return empty ? 120 : 56; }
    QString titleForHeaderInSection(TableView*, int s) override {
        return empty ? QString() : sections[s].first;
    }
    QStringList sectionIndexTitlesForTableView(TableView*) override {
        // The letters are written out here apart from the sections' own titles, so a new section
        // needs its letter added in the same place in the order.
        return empty ? QStringList() : QStringList{"A", "B", "C"};
    }
    // The order decides the layout: the last action stands at the row's right end and the one
    // before it to its left. NavigationTabsAndTable checks both places and both colours.
    QList<TableRowAction> editActionsForRowAtIndexPath(TableView*, const IndexPath&) override {
        return {{QStringLiteral("删除"), QColor(0xE5, 0x3A, 0x3A), {}},
                {QStringLiteral("标记"), QColor(0xF5, 0xA6, 0x23), {}}};
    }

protected:
    void viewDidLoad() override { tableView()->reloadData(); }
};

// Gives each test a fresh window with four tabs and the contact list in front, along with the
// helpers that take pictures and measure widgets.
class ScreenshotsTest : public UiTestFixture {
protected:
    void SetUp() override {
        // The base class goes first, since the steps below already use its window.
        UiTestFixture::SetUp();
        auto* tabs = new TabBarController;
        list = new ContactList;
        auto* chats = new ViewController;

        auto* work = new ViewController;
        work->setTabTitle(QStringLiteral("工作台"));
        auto* me = new ViewController;
        me->setTabTitle(QStringLiteral("我的"));
        // The list is the root of its own navigation controller, which supplies the bar that holds
        // the add button and that the busy indicator must stay below.
        auto* nav = new BaseNavViewController(list);
        nav->setTabTitle(QStringLiteral("联系人"));
        auto* chatsNav = new BaseNavViewController(chats);
        chatsNav->setTabTitle(QStringLiteral("消息"));
        chatsNav->setBadgeValue(QStringLiteral("12"));
        tabs->setViewControllers({chatsNav, nav, work, me});
        // Index 1 is the second controller, the one around the contact list, so the tests start
        // with the list visible and the chats tab, with its badge, behind it.
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        auto* add = new QPushButton(QStringLiteral("添加"));
        add->setFlat(true);
        add->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;}"));
        add->resize(50, 30);
        // Added last, once the list is inside its navigation controller and the window. The popup
        // menu test later uses this button as its anchor.
        list->setRightBarItem(add);
    }
    void TearDown() override {
        // The input dialog is one shared object that outlives a single test, and
        // InputDialogLayouts ends with it open. It is cancelled here so that the next test does
        // not start underneath it.
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        drain();
        UiTestFixture::TearDown();
    }
    // Saves the window's picture for a person to look at and gives it, for the probes.
    QImage save(const QString& name) {
        // Draining comes before the grab, so a test need not do it between changing a view and
        // saving it. Probes made after save() see the same settled state as the picture.
        drain();
        const QString path = testsupport::artifactDir() + QStringLiteral("/ui-%1.png").arg(name);
        const QImage picture = window->grab().toImage();
        // A failed write marks the test as failed and names the path, but the picture is still
        // returned and the probes go on.
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        return picture;
    }
    // The label or button showing exactly this text where a person sees it: shown, wholly inside the
    // window and every container it sits in, and wide (or, wrapping, tall) enough for its text; nullptr
    // when no such widget shows it.
    QWidget* shown(const QString& text) const {
        // Walks the widgets of the whole application, hidden ones and other windows included, and
        // the filters below narrow them down. When two widgets show the same text, either may come
        // back: 联系人 is set both as the page title and as a tab title, so it would be a poor text
        // to probe for.
        for (QWidget* w : QApplication::allWidgets()) {
            const auto* label = qobject_cast<QLabel*>(w);
            const auto* button = qobject_cast<QAbstractButton*>(w);
            if ((!label || label->text() != text) && (!button || button->text() != text)) {
                continue;
            }
            // Visibility alone is not enough: Qt also calls a widget visible when it is scrolled
            // out of view or clipped by a parent, and inside() rules those out.
            if (!w->isVisible() || w->window() != window.get() || !inside(w)) {
                continue;
            }
            const QRect room = label ? label->contentsRect() : w->rect();
            // A wrapping label is measured by the height its text needs at the present width.
            // Anything else has to fit on one line, so an elided or cut text counts as not shown.
            const bool fits = label && label->wordWrap()
                                  ? label->heightForWidth(room.width()) <= room.height()
                                  : w->fontMetrics().horizontalAdvance(text) <= room.width();
            if (fits) {
                return w;
            }
        }
        return nullptr;
    }
    // Every text of the list shown (see shown()).
    void expectShown(const QStringList& texts) const {
        for (const QString& text : texts) {
            EXPECT_NE(shown(text), nullptr) << text.toStdString() << " is not shown whole in the window";
        }
    }
    // Whether the widget lies wholly inside each of its containers up to the window.
    static bool inside(const QWidget* w) {
        // The rectangle starts in the widget's own coordinates and is moved by each position on
        // the way up, so at every step it is compared in the parent's coordinates. A label 44 high
        // at y 88 covers 88 to 131 and is refused by a parent 128 high. The walk ends at the
        // window, and a widget that is not a window has a parent, so parentWidget() is not null
        // here.
        QRect r = w->rect();
        for (const QWidget* at = w; !at->isWindow(); at = at->parentWidget()) {
            r.translate(at->pos());
            if (!at->parentWidget()->rect().contains(r)) {
                return false;
            }
        }
        return true;
    }
    // The widget's rectangle in the window's picture.
    QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); }
    // Set anew by SetUp() for each test. The list belongs to the controllers built there, and this
    // class never deletes it.
    ContactList* list = nullptr;
};

TEST_F(ScreenshotsTest, ChineseTextUsesTheCjkFace) {
    QLabel label(QStringLiteral("暂无任何消息"), window.get());
    // QFontInfo gives the family the system really matched, while the label's own font would only
    // repeat the name that was asked for.
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
    // U+6D88 is 消, a character of the label's text, so the face must have a glyph for it.
    EXPECT_TRUE(QFontMetrics(label.font()).inFont(QChar(0x6D88)));
}

TEST_F(ScreenshotsTest, NavigationTabsAndTable) {
    save("navigation-table");
    // The title, the four tabs, the bar item, the section headers, the rows and the side index.
    expectShown({QStringLiteral("添加"), QStringLiteral("安琪"), QStringLiteral("艾米"),
                 QStringLiteral("白露"), QStringLiteral("包子铺客服"), QStringLiteral("陈晨")});
    QWidget* index = list->tableView()->sectionIndexBar();
    // Stops the test if the index bar is hidden, since its place would then mean nothing.
    ASSERT_TRUE(index->isVisible());
    EXPECT_EQ(inWindow(index).right(), inWindow(list->tableView()).right());
    // The rows follow each other down the list: B's first row below A's last.
    EXPECT_LT(inWindow(shown(QStringLiteral("艾米"))).bottom(),
              inWindow(shown(QStringLiteral("白露"))).top());

    // Opens the buttons of the second row under B without a swipe, so the test depends on no
    // gesture.
    list->tableView()->showEditActions({1, 1});
    const QImage swiped = save("swipe-buttons");
    QWidget* remove = shown(QStringLiteral("删除"));
    QWidget* mark = shown(QStringLiteral("标记"));
    ASSERT_TRUE(remove && mark);
    // Side by side at the row's right end, each in its own colour.
    const QRect row = inWindow(list->tableView()->cellForRowAtIndexPath({1, 1}));
    // QRect::right() is the last column inside the rectangle, so neighbours that touch differ by
    // one: if one button ends at 309, the next starts at 310.
    EXPECT_EQ(inWindow(mark).right(), row.right());
    EXPECT_EQ(inWindow(remove).right() + 1, inWindow(mark).left());
    EXPECT_EQ(inWindow(remove).top(), row.top());
    // Three pixels in from the corner lies on the button's background, away from its text. Widget
    // coordinates are used as picture coordinates, which holds at a device pixel ratio of 1.
    EXPECT_EQ(swiped.pixelColor(inWindow(remove).topLeft() + QPoint(3, 3)), QColor(0xE5, 0x3A, 0x3A));
    EXPECT_EQ(swiped.pixelColor(inWindow(mark).topLeft() + QPoint(3, 3)), QColor(0xF5, 0xA6, 0x23));

    list->empty = true;
    list->tableView()->reloadData();
    save("empty-list");
    expectShown({QStringLiteral("暂无相关数据")});
    // The contacts must be gone and not merely covered by the tip, and with no index titles the
    // side bar hides as well.
    EXPECT_EQ(shown(QStringLiteral("安琪")), nullptr);
    EXPECT_FALSE(list->tableView()->sectionIndexBar()->isVisible());
}

TEST_F(ScreenshotsTest, BusyIndicatorAndToasts) {
    // Each shows its text whole in a box in the middle of what it covers: the busy indicator its screen,
    // below the bar and above the tab bar, a toast the window.
    const auto centred = [&](const QString& text, const QWidget* over) {
        // Exactly one box may be up, so whatever was shown before has to be gone first. A failed
        // assertion leaves only this lambda, but it does so before first() is called on an empty
        // list.
        ASSERT_EQ(huds().size(), 1) << text.toStdString();
        const QRect box = inWindow(huds().first());
        const QRect area = inWindow(over);
        EXPECT_TRUE(area.contains(box)) << text.toStdString();
        // One pixel of slack covers whole-number rounding. A box 100 wide in an area 375 wide
        // starts at 137 and has its centre at 186, while the area's centre is 187.
        EXPECT_LE(qAbs(box.center().x() - area.center().x()), 1) << text.toStdString();
        EXPECT_LE(qAbs(box.center().y() - area.center().y()), 1) << text.toStdString();
        EXPECT_NE(shown(text), nullptr) << text.toStdString();
    };
    // The handle is kept because the indicator stays up until hideHUD() is called on it, unlike
    // the toasts, which go by the clock.
    CDQWProgressHUD::Busy busy = CDQWProgressHUD::showHUDWithText(list, QStringLiteral("加载中"));
    save("busy-indicator");
    centred(QStringLiteral("加载中"), list);
    EXPECT_GE(inWindow(huds().first()).top(),
              inWindow(list->navigationController()->navigationBar()).bottom());
    // The window grows: the indicator stays with its screen.
    window->resize(Window::kWidth + 100, Window::kHeight + 200);
    save("busy-indicator-grown");
    centred(QStringLiteral("加载中"), list);
    // Back to the usual size before the toasts, so their pictures are taken at the same size as
    // those of the other tests.
    window->resize(Window::kWidth, Window::kHeight);
    busy.hideHUD();
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存成功"));
    save("toast-short");
    centred(QStringLiteral("保存成功"), window.get());
    // Lets the first toast run out before the second is shown, as centred() accepts a single box.
    clock.advance(2000);
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("网络连接失败，请检查网络设置后重试"));
    save("toast-long");
    centred(QStringLiteral("网络连接失败，请检查网络设置后重试"), window.get());
    clock.advance(2000);
}

TEST_F(ScreenshotsTest, InputDialogLayouts) {
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    dialog->showInputWithTitle(QStringLiteral("添加备注"), QStringLiteral("确定"),
                               QStringLiteral("老客户，喜欢蓝色"), {}, {}, {});
    save("input-dialog-text");
    expectShown({QStringLiteral("添加备注"), QStringLiteral("确定"), QStringLiteral("取消")});
    // The same shared dialog is shown again without being closed, so each call must replace the
    // title and buttons of the one before.
    dialog->showInputWithTitleCancel(QStringLiteral("您的账号在另一台设备登录"), QStringLiteral("重新登录"),
                                     {}, {}, QStringLiteral("退出程序"), {});
    save("input-dialog-two-buttons");
    expectShown(
        {QStringLiteral("您的账号在另一台设备登录"), QStringLiteral("重新登录"), QStringLiteral("退出程序")});
    // Two buttons stand side by side on one line without overlapping.
    const QRect quit = inWindow(shown(QStringLiteral("退出程序")));
    const QRect again = inWindow(shown(QStringLiteral("重新登录")));
    EXPECT_EQ(quit.top(), again.top());
    EXPECT_FALSE(quit.intersects(again));
    dialog->showText(QStringLiteral("登录失败"), QStringLiteral("重新登录"), {});
    save("input-dialog-one-button");
    expectShown({QStringLiteral("登录失败"), QStringLiteral("重新登录")});
    // The second button of the previous layout must not linger in a dialog with only one.
    EXPECT_EQ(shown(QStringLiteral("退出程序")), nullptr);
    dialog->showText(QStringLiteral("点击“返回”将中断注册，确定要返回吗？"), QStringLiteral("返回"),
                     QStringLiteral("取消"), {});
    save("input-dialog-message");
    expectShown({QStringLiteral("点击“返回”将中断注册，确定要返回吗？"), QStringLiteral("返回"),
                 QStringLiteral("取消")});
}

TEST_F(ScreenshotsTest, SheetsAndAlerts) {
    QWShopAcitonSheet::showWithTitle(QStringLiteral("确认退出登录"), QStringLiteral("取消"),
                                     QStringLiteral("退出"), {}, window.get());
    save("confirm-sheet");
    expectShown({QStringLiteral("确认退出登录"), QStringLiteral("退出"), QStringLiteral("取消")});
    // A sheet rises from the bottom: cancel is its lowest button, close to the window's bottom edge.
    EXPECT_GT(inWindow(shown(QStringLiteral("取消"))).top(),
              inWindow(shown(QStringLiteral("退出"))).bottom());
    EXPECT_GT(inWindow(shown(QStringLiteral("取消"))).bottom(), window->height() - 80);
    // Puts this sheet away before the next one opens. Both have a 取消 button and shown() goes by
    // text alone, so a leftover could satisfy the next check.
    Person::clickOn(QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet()->button(1));
    QWActionSheet::showActionSheetWithStyle(0, QString(), QStringLiteral("取消"), {},
                                            QStringLiteral("从手机相册里选择"), {}, QStringLiteral("拍照"),
                                            {})
        ->sheet();
    save("action-sheet");
    expectShown({QStringLiteral("从手机相册里选择"), QStringLiteral("拍照"), QStringLiteral("取消")});
    Person::clickOn(window->findChild<ActionSheet*>()->button(2));
    auto* alert = new QWAlertView(QStringLiteral("提示"), QStringLiteral("确定要清空聊天记录吗？"),
                                  QStringLiteral("取消"), {}, QStringLiteral("确定"), {});
    alert->show();
    save("alert");
    expectShown({QStringLiteral("提示"), QStringLiteral("确定要清空聊天记录吗？"), QStringLiteral("取消"),
                 QStringLiteral("确定")});
    // The box stands in the middle of the window.
    const QRect box = inWindow(shown(QStringLiteral("提示"))->parentWidget());
    EXPECT_LE(qAbs(box.center().x() - window->rect().center().x()), 1);
    Person::clickOn(alert->alertView()->button(0));
}

TEST_F(ScreenshotsTest, MenusAndPickers) {
    auto* pop = new DWPOPView(window.get());
    pop->setGeometry(window->rect());
    QList<GroupItem> groups;
    for (const QString& name :
         {QStringLiteral("全部客服"), QStringLiteral("售前组"), QStringLiteral("售后组")}) {
        GroupItem item;
        item.groupName = name;
        groups.append(item);
    }
    pop->fillWithObject(groups);
    pop->showAnimation();
    // The menu is photographed only after the full slide time has passed on the clock.
    clock.advance(DWPOPView::kSlideMs);
    save("group-menu");
    // The panel is 128 high and its rows 44: the third row shows its top edge and scrolls into view.
    expectShown({QStringLiteral("全部客服"), QStringLiteral("售前组")});
    const QRect panel = inWindow(pop->menuView());
    EXPECT_EQ(panel.size(), QSize(DWPOPView::kMenuWidth, DWPOPView::kMenuHeight));
    EXPECT_EQ(panel.top(), DWPOPView::kOpenTop);
    // Three rows of 44 need 132, so the third spans 88 to 132 and loses its last 4 to the panel's
    // edge. That is enough for inside() to refuse it.
    EXPECT_EQ(shown(QStringLiteral("售后组")), nullptr) << "the third row is cut by the panel's bottom";
    // A wheel turned over the panel. One sent by hand does not travel up the parents as the system's does,
    // so it goes to the list under the point that Qt's hit-testing finds.
    const QPoint inPanel = panel.center();
    QWidget* menuList = window->childAt(inPanel);
    // childAt() gives the deepest widget under the point, often a label or a cell, so the climb
    // goes up until it meets the table. It ends in null if there is none, which the assertion
    // below catches.
    while (menuList && !qobject_cast<TableView*>(menuList)) {
        menuList = menuList->parentWidget();
    }
    ASSERT_TRUE(menuList);
    QWidget* viewport = static_cast<TableView*>(menuList)->viewport();
    // An angle delta of -120 is one notch of a common wheel, turned towards the user, which
    // scrolls down. Qt's scroll areas take wheel events through their viewport, hence the receiver
    // and the mapped position.
    QWheelEvent scroll(viewport->mapFrom(window.get(), inPanel), window->mapToGlobal(inPanel), QPoint(),
                       QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &scroll);
    save("group-menu-scrolled");
    // Only 4 are left to scroll, 132 less 128. That brings the third row fully in and cuts the top
    // of the first, which is why the first is not listed here.
    expectShown({QStringLiteral("售前组"), QStringLiteral("售后组")});
    EXPECT_EQ(inWindow(shown(QStringLiteral("售后组"))).bottom(), panel.bottom());
    // showAnimation() is a toggle, so this second call folds the menu away before the popup menu
    // is tried.
    pop->showAnimation();
    clock.advance(DWPOPView::kSlideMs);

    auto* menu = new PopupMenu({{QStringLiteral("发起会话"), {}}, {QStringLiteral("添加快捷回复"), {}}});
    menu->showFrom(list->rightBarItem());
    save("popup-menu");
    expectShown({QStringLiteral("发起会话"), QStringLiteral("添加快捷回复")});
    // The menu opens under the bar item it came from.
    EXPECT_GE(inWindow(shown(QStringLiteral("发起会话"))).top(), inWindow(list->rightBarItem()).bottom());
    menu->close();

    auto* picker =
        PickerSheet::strings(QStringLiteral("选择状态"),
                             {QStringLiteral("在线"), QStringLiteral("忙碌"), QStringLiteral("离开")}, 1, {});
    picker->show(window.get());
    save("string-picker");
    expectShown({QStringLiteral("选择状态"), QStringLiteral("取消"), QStringLiteral("确定")});
    // The chosen state is the current row and in view.
    auto* choices = window->findChild<QListWidget*>();
    ASSERT_TRUE(choices);
    ASSERT_TRUE(choices->currentItem());
    EXPECT_EQ(choices->currentItem()->text(), QStringLiteral("忙碌"));
    // visualItemRect() is in the viewport's coordinates, so the viewport's own rectangle is the
    // one to compare with.
    EXPECT_TRUE(choices->viewport()->rect().contains(choices->visualItemRect(choices->currentItem())));
    picker->close();
}

TEST_F(ScreenshotsTest, ComboBoxWithHistory) {
    class History : public TGTextFieldComboBoxViewDataSource {
    public:
        // Must match the number of texts below. value() answers an index beyond them with an empty
        // string where a plain subscript would be invalid.
        int numberOfRowsInComboBoxView(TGTextFieldComboBoxView*) override { return 3; }
        QString comboBoxView(TGTextFieldComboBoxView*, int i) override {
            return QStringList{"shop_zhang", "shop_li", QStringLiteral("客服小王")}.value(i);
        }
    } history;
    auto* holder = new QWidget(window.get());
    // The field covers 205 to 244 in the window and the holder ends at 249, so the opened entries
    // cannot fit inside the holder. shown() finds them only if the opened list sits in a larger
    // container.
    holder->setGeometry(0, 200, 375, 50);
    holder->setAutoFillBackground(true);
    auto* field = new TGTextFieldComboBoxView(holder);
    field->setGeometry(20, 5, 335, 40);
    field->cbdataSource = &history;
    field->canDeleted = true;
    holder->show();
    field->reloadData();
    Person::clickOn(field->arrowButton());
    save("combo-box");
    // The history opens below the field, one entry under the other.
    expectShown({QStringLiteral("shop_zhang"), QStringLiteral("shop_li"), QStringLiteral("客服小王")});
    EXPECT_GE(inWindow(shown(QStringLiteral("shop_zhang"))).top(), inWindow(field).bottom());
    EXPECT_LT(inWindow(shown(QStringLiteral("shop_zhang"))).bottom(),
              inWindow(shown(QStringLiteral("shop_li"))).top() + 1);
    field->closeComboBox();
}

} // namespace
