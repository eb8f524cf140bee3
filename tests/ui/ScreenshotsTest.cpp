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

#include "../testmain/TestSupport.h"
#include "UiTestFixture.h"

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

namespace {

// A contact list as the later screens will write theirs.
class ContactList : public QWBaseTableController {
public:
    QList<QPair<QString, QStringList>> sections{{"A", {QStringLiteral("安琪"), QStringLiteral("艾米")}},
                                                {"B", {QStringLiteral("白露"), QStringLiteral("包子铺客服")}},
                                                {"C", {QStringLiteral("陈晨")}}};
    bool empty = false;

    ContactList() {
        setTitle(QStringLiteral("联系人"));
        setTabTitle(QStringLiteral("联系人"));
        tableView()->registerCell("contact", [] { return new TableViewCell("contact"); });
        tableView()->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell; });
    }
    int numberOfSectionsInTableView(TableView*) override {
        return empty ? 1 : static_cast<int>(sections.size());
    }
    int numberOfRowsInSection(TableView*, int s) override {
        return empty ? 1 : static_cast<int>(sections[s].second.size());
    }
    TableViewCell* cellForRowAtIndexPath(TableView* tv, const IndexPath& ip) override {
        if (empty) {
            auto* cell = static_cast<EmptyListCell*>(
                tv->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
            cell->tipLabel->setText(QStringLiteral("暂无相关数据"));
            return cell;
        }
        TableViewCell* cell = tv->dequeueReusableCellWithIdentifier("contact");
        UIImageViewLoading::setOtherHeadImgWithStr(cell->imageView(), QString());
        cell->textLabel()->setText(sections[ip.section].second[ip.row]);
        cell->detailTextLabel()->setText(QStringLiteral("在线"));
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
        return cell;
    }
    int heightForRowAtIndexPath(TableView*, const IndexPath&) override { return empty ? 120 : 56; }
    QString titleForHeaderInSection(TableView*, int s) override {
        return empty ? QString() : sections[s].first;
    }
    QStringList sectionIndexTitlesForTableView(TableView*) override {
        return empty ? QStringList() : QStringList{"A", "B", "C"};
    }
    QList<TableRowAction> editActionsForRowAtIndexPath(TableView*, const IndexPath&) override {
        return {{QStringLiteral("删除"), QColor(0xE5, 0x3A, 0x3A), {}},
                {QStringLiteral("标记"), QColor(0xF5, 0xA6, 0x23), {}}};
    }

protected:
    void viewDidLoad() override { tableView()->reloadData(); }
};

class ScreenshotsTest : public UiTestFixture {
protected:
    void SetUp() override {
        UiTestFixture::SetUp();
        auto* tabs = new TabBarController;
        list = new ContactList;
        auto* chats = new ViewController;

        auto* work = new ViewController;
        work->setTabTitle(QStringLiteral("工作台"));
        auto* me = new ViewController;
        me->setTabTitle(QStringLiteral("我的"));
        auto* nav = new BaseNavViewController(list);
        nav->setTabTitle(QStringLiteral("联系人"));
        auto* chatsNav = new BaseNavViewController(chats);
        chatsNav->setTabTitle(QStringLiteral("消息"));
        chatsNav->setBadgeValue(QStringLiteral("12"));
        tabs->setViewControllers({chatsNav, nav, work, me});
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        auto* add = new QPushButton(QStringLiteral("添加"));
        add->setFlat(true);
        add->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;}"));
        add->resize(50, 30);
        list->setRightBarItem(add);
    }
    void TearDown() override {
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        CDQWProgressHUD::hideHUD();
        drain();
        UiTestFixture::TearDown();
    }
    void save(const QString& name) {
        drain();
        const QString path = testsupport::artifactDir() + QStringLiteral("/ui-%1.png").arg(name);
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    ContactList* list = nullptr;
};

TEST_F(ScreenshotsTest, ChineseTextUsesTheCjkFace) {
    QLabel label(QStringLiteral("暂无任何消息"), window.get());
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
    EXPECT_TRUE(QFontMetrics(label.font()).inFont(QChar(0x6D88)));
}

TEST_F(ScreenshotsTest, NavigationTabsAndTable) {
    save("navigation-table");
    list->tableView()->showEditActions({1, 1});
    save("swipe-buttons");
    list->empty = true;
    list->tableView()->reloadData();
    save("empty-list");
}

TEST_F(ScreenshotsTest, BusyIndicatorAndToasts) {
    CDQWProgressHUD::showHUDWithText(QStringLiteral("加载中"));
    save("busy-indicator");
    CDQWProgressHUD::hideHUD();
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存成功"));
    save("toast-short");
    clock.advance(2000);
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("网络连接失败，请检查网络设置后重试"));
    save("toast-long");
    clock.advance(2000);
}

TEST_F(ScreenshotsTest, InputDialogLayouts) {
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    dialog->showInputWithTitle(QStringLiteral("添加备注"), QStringLiteral("确定"),
                               QStringLiteral("老客户，喜欢蓝色"), {}, {}, {});
    save("input-dialog-text");
    dialog->showInputWithTitleCancel(QStringLiteral("您的账号在另一台设备登录"), QStringLiteral("重新登录"),
                                     {}, {}, QStringLiteral("退出程序"), {});
    save("input-dialog-two-buttons");
    dialog->showText(QStringLiteral("登录失败"), QStringLiteral("重新登录"), {});
    save("input-dialog-one-button");
    dialog->showText(QStringLiteral("点击“返回”将中断注册，确定要返回吗？"), QStringLiteral("返回"),
                     QStringLiteral("取消"), {});
    save("input-dialog-message");
}

TEST_F(ScreenshotsTest, SheetsAndAlerts) {
    QWShopAcitonSheet::showWithTitle(QStringLiteral("确认退出登录"), QStringLiteral("取消"),
                                     QStringLiteral("退出"), {}, window.get());
    save("confirm-sheet");
    QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet()->clickButton(1);
    QWActionSheet::showActionSheetWithStyle(0, QString(), QStringLiteral("取消"), {},
                                            QStringLiteral("从手机相册里选择"), {}, QStringLiteral("拍照"),
                                            {})
        ->sheet();
    save("action-sheet");
    window->findChild<ActionSheet*>()->clickButton(2);
    auto* alert = new QWAlertView(QStringLiteral("提示"), QStringLiteral("确定要清空聊天记录吗？"),
                                  QStringLiteral("取消"), {}, QStringLiteral("确定"), {});
    alert->show();
    save("alert");
    alert->alertView()->button(0)->click();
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
    clock.advance(DWPOPView::kSlideMs);
    save("group-menu");
    pop->showAnimation();
    clock.advance(DWPOPView::kSlideMs);

    auto* menu = new PopupMenu({{QStringLiteral("发起会话"), {}}, {QStringLiteral("添加快捷回复"), {}}});
    menu->showFrom(list->rightBarItem());
    save("popup-menu");
    menu->close();

    auto* picker =
        PickerSheet::strings(QStringLiteral("选择状态"),
                             {QStringLiteral("在线"), QStringLiteral("忙碌"), QStringLiteral("离开")}, 1, {});
    picker->show(window.get());
    save("string-picker");
    picker->close();
}

TEST_F(ScreenshotsTest, ComboBoxWithHistory) {
    class History : public TGTextFieldComboBoxViewDataSource {
    public:
        int numberOfRowsInComboBoxView(TGTextFieldComboBoxView*) override { return 3; }
        QString comboBoxView(TGTextFieldComboBoxView*, int i) override {
            return QStringList{"shop_zhang", "shop_li", QStringLiteral("客服小王")}.value(i);
        }
    } history;
    auto* holder = new QWidget(window.get());
    holder->setGeometry(0, 200, 375, 50);
    holder->setAutoFillBackground(true);
    auto* field = new TGTextFieldComboBoxView(holder);
    field->setGeometry(20, 5, 335, 40);
    field->cbdataSource = &history;
    field->canDeleted = true;
    holder->show();
    field->reloadData();
    field->tapAction();
    save("combo-box");
    field->closeComboBox();
}

} // namespace
