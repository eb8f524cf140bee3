/*
 * Builds the root table of the settings tab and routes taps to further screens. The constructor
 * takes the current session, the facade and its settings once, and these are handed to the screens
 * created here that need them; a few others are opened by storyboard identifier through
 * ScreenOpener. The header, footer and about-row widgets are created hidden in the constructor and
 * later moved into their containers by viewDidLoad and makeCell. Row texts and tap handling are
 * separate switches over the same section and row numbers, so the two must change together.
 */
#include "viewController/settings/SettingController.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "view/AppShell.h"
#include "view/PluginScreen.h"
#include "viewController/settings/AboutViewController.h"
#include "viewController/settings/FeedbackSettingViewController.h"
#include "viewController/settings/MessageSettingController.h"
#include "viewController/settings/PrivateInfoController.h"
#include "viewController/settings/ScreenOpener.h"
#include "viewController/settings/SecuritySettingController.h"
#include "viewController/settings/StaticTable.h"
#include "viewController/settings/TalkSettingController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The avatar's 64 plus the header layout's top and bottom margins of 16 each: 64 + 16 + 16 = 96.
constexpr int kHeaderHeight = 96;
constexpr int kAvatarSize = 64;

// Rows of the sections other than the plugins'.
const QList<QString> kSettingsRows = {QStringLiteral("消息设置"), QStringLiteral("聊天设置"),
                                      QStringLiteral("安全设置"), QStringLiteral("自动回复"),
                                      QStringLiteral("黑名单")};
// The position in this list decides what a tap opens: row 0 has a screen of its own, while rows 1
// and 2 share one screen and differ by title and position id. Reordering the texts without
// didSelectRowAtIndexPath would open the wrong plugin.
const QList<QString> kPluginRows = {QStringLiteral("数据插件"), QStringLiteral("工作台插件"),
                                    QStringLiteral("聊天插件")};

// Takes over the new screen in either case: it goes to the navigation controller or, when there is
// none, is deleted here. Callers must not use the pointer afterwards.
void push(ViewController* from, ViewController* screen) {
    NavigationController* nav = from->navigationController();
    if (!nav) {
        delete screen;
        return;
    }
    // Set before the push, so that the flag is already in place when the navigation controller
    // receives the screen.
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, true);
}

} // namespace

// The member order in the header matters: setting_ is initialised from logic_, so logic_ has to be
// declared before it.
SettingController::SettingController()
    : session_(CurrentSession::current()), logic_(LogicManager::sharedLogicManager()),
      setting_(logic_.settings()) {
    setTitle(QStringLiteral("设置"));
    // Owned by the screen until the header, the footer or the about row takes them.
    imghead = new ImageView(this);
    imghead->setObjectName(QStringLiteral("imghead"));
    labelShop = new QLabel(this);
    labelShop->setObjectName(QStringLiteral("labelShop"));
    labelNick = new QLabel(this);
    labelNick->setObjectName(QStringLiteral("labelNick"));
    imgAbout = new ImageView(this);
    labelAbout = new QLabel(this);
    btnLogout = new QPushButton(QStringLiteral("退出登录"), this);
    btnLogout->setObjectName(QStringLiteral("btnLogout"));
    for (QWidget* w : {static_cast<QWidget*>(imghead), static_cast<QWidget*>(labelShop),
                       static_cast<QWidget*>(labelNick), static_cast<QWidget*>(imgAbout),
                       static_cast<QWidget*>(labelAbout), static_cast<QWidget*>(btnLogout)}) {
        // Until a layout takes them, these widgets are direct children of the screen with no
        // position, and would be drawn over each other in its corner. An explicitly hidden widget
        // does not reappear with its new parent, so whoever moves one must also call show() on it.
        w->hide();
    }
    connect(btnLogout, &QPushButton::clicked, this, [this] { tapLogout(); });
}

void SettingController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("SettingController"),
                               [] { return new SettingController(); });
}

// Assembles the header and footer from the constructor's widgets and hands both to the table. The
// about row's image and text are set here too, although makeCell places them, since they belong to
// the outlets and not to the cell.
void SettingController::viewDidLoad() {
    auto* header = new QWidget();
    header->setFixedHeight(kHeaderHeight);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // white set below would not show.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, Qt::white);
    header->setPalette(pal);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(15, 16, 15, 16);
    imghead->setParent(header);
    imghead->setFixedSize(kAvatarSize, kAvatarSize);
    imghead->setContentMode(ImageView::ContentMode::AspectFill);
    UIViewExpand::showCircle(imghead);
    headerLayout->addWidget(imghead);
    auto* names = new QVBoxLayout();
    labelShop->setFont(Theme::font(18, true));
    labelNick->setFont(Theme::font(14));
    QPalette detail = labelNick->palette();
    detail.setColor(QPalette::WindowText, Theme::kDetailText);
    labelNick->setPalette(detail);
    names->addStretch();
    names->addWidget(labelShop);
    names->addWidget(labelNick);
    names->addStretch();
    // The two labels join the header here: names had no parent widget when they were added, so Qt
    // reparents them only once that layout becomes part of the header's.
    headerLayout->addLayout(names, 1);
    for (QWidget* w : {static_cast<QWidget*>(imghead), static_cast<QWidget*>(labelShop),
                       static_cast<QWidget*>(labelNick)}) {
        w->show();
    }
    tableView()->setTableHeaderView(header);

    auto* footer = new QWidget();
    // The button's height of 44 plus margins of 22 above and below: 44 + 22 + 22 = 88.
    footer->setFixedHeight(88);
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(15, 22, 15, 22);
    btnLogout->setParent(footer);
    btnLogout->setFixedHeight(44);
    btnLogout->setFont(Theme::font(17));
    btnLogout->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#e53a3a;border:none;}"));
    ViewLayer::apply(btnLogout, {4, 0, {}, true});
    footerLayout->addWidget(btnLogout);
    btnLogout->show();
    tableView()->setTableFooterView(footer);

    imgAbout->setImage(Bundle::imageNamed(QStringLiteral("Setting_06")));
    labelAbout->setText(QStringLiteral("关于QWMorvek"));
    tableView()->setBackgroundColor(Theme::kBackground);
    tableView()->reloadData();
    fillHeader();
}

void SettingController::viewWillAppear(bool animated) {
    QWBaseTableController::viewWillAppear(animated);
    // Read again on each appearance, so that a nickname or picture changed on a screen opened from
    // here shows after coming back.
    fillHeader();
}

// Reads the agent's row afresh and copes with a missing row or missing fields by using empty
// strings. The large label prefers the nickname and falls back to the account: with an empty nick
// and the rawPin "shop01" it shows "shop01", and the small label shows "帐号:shop01". With no row,
// the large label is empty and the small one keeps just its prefix.
void SettingController::fillHeader() {
    const std::optional<UserDB> me = logic_.getCurrentLoginUser();
    const QString nick = me ? me->nick.value_or(QString()) : QString();
    const QString rawPin = me ? me->rawPin.value_or(QString()) : QString();
    labelShop->setText(nick.isEmpty() ? rawPin : nick);
    labelNick->setText(QStringLiteral("帐号:%1").arg(rawPin));
    UIImageViewLoading::setHeadImgWithStr(imghead, me ? me->headImg.value_or(QString()) : QString());
}

int SettingController::numberOfRowsInSection(TableView*, int section) {
    switch (section) {
    case Settings:
        return static_cast<int>(kSettingsRows.size());
    case Plugins:
        return static_cast<int>(kPluginRows.size());
    case More:
        return 2;
    }
    // Profile is the section that ends up here, with its single row.
    return 1;
}

TableViewCell* SettingController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // The lambda may capture by reference because StaticTable::cell calls it before returning and
    // does not store it.
    return StaticTable::cell(table, indexPath,
                             [&](const QString& identifier) { return makeCell(identifier, indexPath); });
}

// Makes the cell of one row, and runs only when the table has none to hand back for the
// identifier. The cases return for the first three sections; what follows the switch serves More,
// with feedback in row 0 and about in row 1.
TableViewCell* SettingController::makeCell(const QString& identifier, const IndexPath& indexPath) {
    switch (indexPath.section) {
    case Profile:
        return StaticTable::textCell(identifier, QStringLiteral("个人资料"));
    case Settings:
        // value() gives an empty text for an index outside the list, where at() would assert.
        return StaticTable::textCell(identifier, kSettingsRows.value(indexPath.row));
    case Plugins:
        return StaticTable::textCell(identifier, kPluginRows.value(indexPath.row));
    }
    if (indexPath.row == 0) {
        return StaticTable::textCell(identifier, QStringLiteral("意见反馈"));
    }
    // The about row carries its own icon and text.
    auto* cell = new TableViewCell(identifier);
    cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, 30, 0);
    // There is one icon and one label for the whole screen, so this moves them instead of creating
    // new ones. A second about cell would take them out of the first.
    imgAbout->setParent(cell);
    imgAbout->setFixedSize(24, 24);
    imgAbout->setContentMode(ImageView::ContentMode::AspectFit);
    labelAbout->setParent(cell);
    labelAbout->setFont(Theme::font(15));
    layout->addWidget(imgAbout);
    layout->addSpacing(8);
    layout->addWidget(labelAbout, 1);
    imgAbout->show();
    labelAbout->show();
    return cell;
}

void SettingController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // Clears the highlight first, so that the row is not still marked when the agent returns from
    // the opened screen.
    table->deselectRowAtIndexPath(indexPath);
    switch (indexPath.section) {
    case Profile:
        push(this, new PrivateInfoController(session_, logic_));
        return;
    case Settings:
        // The cases follow the order of kSettingsRows. Rows 0 to 3 are matched by number and the
        // last one, the blacklist, is what remains after the switch.
        switch (indexPath.row) {
        case 0:
            push(this, new MessageSettingController(setting_, logic_, session_));
            return;
        case 1:
            push(this, new TalkSettingController(session_, setting_));
            return;
        case 2:
            push(this, new SecuritySettingController());
            return;
        case 3:
            ScreenOpener::push(this, QStringLiteral("QwShopReplyVC"), QStringLiteral("自动回复"));
            return;
        }
        ScreenOpener::push(this, QStringLiteral("BlackVC"), QStringLiteral("黑名单"));
        return;
    case Plugins: {
        if (indexPath.row == 0) {
            ScreenOpener::push(this, QStringLiteral("PluginDataVC"), QStringLiteral("数据插件"));
            return;
        }
        // Row 1 gives the workbench title and position id 1, row 2 the chat title and position id
        // 2.
        const bool workCenter = indexPath.row == 1;
        const QString title = workCenter ? QStringLiteral("工作台插件") : QStringLiteral("聊天插件");
        ViewController* screen = ScreenOpener::make(QStringLiteral("PluginVC"), title);
        // The position is passed through the PluginScreen interface, before the push, so this code
        // needs no knowledge of the concrete class. A screen that does not implement it is still
        // titled and pushed, just without a position.
        if (auto* plugins = dynamic_cast<PluginScreen*>(screen)) {
            plugins->setPosition_id(workCenter ? 1 : 2);
        }
        screen->setTitle(title);
        push(this, screen);
        return;
    }
    }
    // Only More gets this far, as the other sections have all returned.
    if (indexPath.row == 0) {
        push(this, new FeedbackSettingViewController(session_));
    } else {
        push(this, new AboutViewController(logic_));
    }
}

void SettingController::tapLogout() {
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("确认退出登录"), QStringLiteral("取消"), QStringLiteral("退出"),
        [&logic = logic_] {
            Log::info(QStringLiteral("用户退出登录"));
            // Automatic sign-in is switched off before the sign-out and before the sign-in screen
            // is requested, so that screen cannot find the flag still set.
            UserDefaulManager::setAutoLogin(false);
            UserDefaulManager::setFoceOffLine(false);
            logic.logout();
            // The tab bar holding this screen goes with the sign-in screen: not while its button is handled.
            dispatch::runOnMain([] {
                // The shell is looked up when the deferred call runs, not when it is queued; if
                // there is none by then, nothing is shown.
                if (AppShell* shell = AppShell::shared()) {
                    shell->showLogin();
                }
            });
        },
        this);
}
