/*
 * Runs the workbench screen: a header with the agent's picture, name, shop and presence above a
 * table with one row of figures and one row of function tiles. Session signals redraw the header,
 * while a finished read of the plugin lists refills two cells that the constructor made once; the
 * table just hands those cells out and asks for their heights. A chosen plugin is first sorted by
 * category into one kind of action, and then opened as an app, a web page, a built-in screen or
 * the plugin manager. The signals are connected before the first read is asked for, so its answer
 * finds the screen listening.
 */
#include "viewController/workcenter/workCenterController.h"

#include "DBModel/ShopDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "cell/pluginFuncCell.h"
#include "cell/pluginStaticsCell.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/PluginScreen.h"
#include "view/PresenterNotices.h"
#include "view/WebScreen.h"
#include "viewController/intro/TeachController.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

// Names a comma-separated list of URL schemes that canOpenApp reads afresh on each call. Blanks
// around an entry and letter case do not matter: "foo, Bar" admits foo: and bar: addresses. http
// and https need no entry.
const QString workCenterController::kAppSchemesSetting = QStringLiteral("PluginAppSchemes");

namespace {

// The number links the two halves of a tap: pluginAction finds it by matching startArgs, and
// functionOf turns it back into an entry. The identifier names the storyboard screen; the console
// text is logged and titles the empty screen shown when that identifier gives none.
struct BuiltIn {
    int number;
    const char* startArgs;
    const char16_t* console;
    const char* identifier;
};
// The built-in functions, each with its own number.
constexpr BuiltIn kBuiltIns[] = {
    {1, "orderManage", u"订单管理", "showOrderList"},
    {2, "surveyOverview", u"经营概况", "showOperate"},
    {3, "customerManage", u"客户管理", "showCustomManage"},
    {4, "waiterManage", u"客服管理", "customerService"},
    {5, "waiterOverview", u"客服详情", "showCumSerManage"},
};
// The workbench app is an entry of its own, not a built-in: its number is kept out of theirs, so a
// built-in added later cannot take the workbench's tap.
constexpr int kWorkbenchNumber = 6;

// Runs at compile time. Each number is checked against the workbench's and then against the
// entries after it, so a pair is compared once. Adding an entry numbered 6, or a second 3, stops
// the build.
constexpr bool builtInNumbersAreOwn() {
    for (std::size_t i = 0; i < std::size(kBuiltIns); ++i) {
        if (kBuiltIns[i].number == kWorkbenchNumber) {
            return false;
        }
        for (std::size_t j = i + 1; j < std::size(kBuiltIns); ++j) {
            if (kBuiltIns[i].number == kBuiltIns[j].number) {
                return false;
            }
        }
    }
    return true;
}
static_assert(builtInNumbersAreOwn(), "each built-in needs a number of its own, not the workbench's");

// The pointer leads into the constant table, so it stays valid and must not be freed. A number
// without an entry, the workbench's 6 included, gives nullptr.
const BuiltIn* builtInOf(int number) {
    for (const BuiltIn& function : kBuiltIns) {
        if (function.number == number) {
            return &function;
        }
    }
    return nullptr;
}

// The code is both what the user record holds and what is sent when the agent picks an entry; the
// text and image are what the header and the menu show for it.
struct Presence {
    int code;
    const char16_t* text;
    const char* image;
};
// The order matters twice: the menu lists the entries this way and answers with an index into this
// array, and the first entry is the fallback of presenceOf. Codes are not positions: index 1 is
// code 6.
constexpr Presence kPresences[] = {
    {1, u"在线", "status_online"}, {6, u"离开", "status_away"}, {3, u"挂起", "status_huangup"}};
// Shown while the sign-in attempts are refused; no entry of the menu.
constexpr Presence kOffline = {0, u"离线", "status_offline"};

// A code outside the table is shown as the first entry, so 2 reads as 在线. kOffline is not searched
// here; the header picks it by itself when a sign-in was refused.
const Presence& presenceOf(qint64 code) {
    for (const Presence& p : kPresences) {
        if (p.code == code) {
            return p;
        }
    }
    return kPresences[0];
}

} // namespace

// Decides without opening anything; pluginClick carries the answer out. No plugin at all stands
// for the add item and leads to the plugin manager. The address field holds the app or web
// address, or for an unknown built-in the name that was not found.
workCenterController::PluginAction workCenterController::pluginAction(const std::optional<PluginDB>& plugin) {
    using Kind = PluginAction::Kind;
    if (!plugin) {
        return {Kind::OpenManager, QString(), 0};
    }
    const qint64 category = plugin->category_id.value_or(0);
    if (category == PluginDB::kAppCategory) {
        return {Kind::OpenApp, appAddress(plugin->start_args.value_or(QString())), 0};
    }
    if (category == PluginDB::kBuiltInCategory) {
        const QString name = plugin->start_args.value_or(QString());
        // The match is exact, letter case included: "customerManage" gives number 3, while
        // "customermanage" or a missing argument ends as Unknown and is merely logged by
        // pluginClick.
        for (const BuiltIn& function : kBuiltIns) {
            if (name == QLatin1String(function.startArgs)) {
                return {Kind::BuiltIn, QString(), function.number};
            }
        }
        return {Kind::Unknown, name, 0};
    }
    if (category == PluginDB::kDataCategory) {
        return {Kind::Nothing, QString(), 0};
    }
    // Whatever category the tests above did not claim is taken as a web plugin, so a new category
    // opens as a web page until it gets a branch of its own.
    return {Kind::OpenWeb, plugin->request_url.value_or(QString()), 0};
}

QString workCenterController::appAddress(const QString& startArgs) {
    const qsizetype start = startArgs.indexOf(QStringLiteral("ios:"));
    if (start < 0) {
        return {};
    }
    const QString rest = startArgs.mid(start + 4);
    const qsizetype end = rest.indexOf(u'}');
    return end < 0 ? QString() : rest.left(end);
}

// Judges the scheme alone, not whether an app for it is installed: that shows when the system is
// asked to open the address. Text without a scheme, such as "open/page", is refused even though it
// parses as a URL.
bool workCenterController::canOpenApp(const QString& address) {
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        return true;
    }
    // An empty setting splits into no entries, which leaves http and https as the schemes that
    // pass.
    const QStringList allowed =
        UserDefaults::standardUserDefaults().stringForKey(kAppSchemesSetting).split(u',', Qt::SkipEmptyParts);
    for (const QString& entry : allowed) {
        if (entry.trimmed().compare(scheme, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Any level besides 1 and 2 gets the ordinary agent's tag, including the 0 that initHeadView
// passes when the shop record has no level.
QString workCenterController::levelTag(qint64 level) {
    switch (level) {
    case 1:
        return QStringLiteral("[主帐号]");
    case 2:
        return QStringLiteral("[客服组长]");
    default:
        return QStringLiteral("[普通客服]");
    }
}

// Builds the whole view but reads no user, shop or plugin data; that waits for viewDidLoad. The
// presenter is created in the initializer list because the table's row counts and heights are
// taken from its lists.
workCenterController::workCenterController(QWidget* parent)
    : QWBaseController(parent), plugins_(new WorkCentrePlugins(CurrentSession::current(), this)),
      logic_(LogicManager::sharedLogicManager()) {
    setTitle(QStringLiteral("工作台"));
    showPresenterNotices(*plugins_, this);
    header = new QWidget(this);
    header->setObjectName(QStringLiteral("headView"));
    header->setAttribute(Qt::WA_StyledBackground);
    // The selector keeps the blue to this widget. A rule without one would also reach the labels
    // and the presence box inside it.
    header->setStyleSheet(QStringLiteral("#headView { background: #4A6CB9; }"));
    header->setFixedHeight(100);
    imgHead = new ImageView(header);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    imgHead->setGeometry(15, 30, 50, 50);
    labelName = new QLabel(header);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setGeometry(75, 32, 190, 22);
    labelName->setFont(Theme::font(16, true));
    labelShopName = new QLabel(QStringLiteral("商铺"), header);
    labelShopName->setObjectName(QStringLiteral("labelShopName"));
    labelShopName->setGeometry(75, 58, 190, 20);
    labelShopName->setFont(Theme::font(13));
    for (QLabel* label : {labelName, labelShopName}) {
        // Nick and shop names are data: left to detect the format itself, a QLabel would render a
        // name containing tags as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: white;"));
    }
    viewOnlineState = new QWidget(header);
    viewOnlineState->setObjectName(QStringLiteral("viewOnlineState"));
    viewOnlineState->setAttribute(Qt::WA_StyledBackground);
    viewOnlineState->setStyleSheet(QStringLiteral(
        "#viewOnlineState { border: 1px solid #5880f0; border-radius: 5px; background: white; }"));
    viewOnlineState->setGeometry(280, 42, 80, 28);
    // A plain widget has no clicked signal, so eventFilter watches this one for the mouse release.
    // The text and icon inside are made transparent to the mouse, which lets a tap on them land on
    // the box.
    viewOnlineState->installEventFilter(this);
    imgOnline = new ImageView(viewOnlineState);
    imgOnline->setGeometry(8, 8, 12, 12);
    labelOnline = new QLabel(viewOnlineState);
    labelOnline->setObjectName(QStringLiteral("labelOnline"));
    labelOnline->setGeometry(26, 4, 50, 20);
    labelOnline->setFont(Theme::font(13));
    labelOnline->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgOnline->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Both cells are made here rather than on the table's demand, since showPlugins and
    // figureChanged write to them directly. They have no place in the layout, so they are hidden
    // to keep them from appearing over the screen's corner along with its other children.
    staticsCell = new pluginStaticsCell(this);
    staticsCell->delegate = this;
    staticsCell->hide();
    funcCell = new pluginFuncCell(this);
    funcCell->delegate = this;
    funcCell->hide();
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    tableView->setAllowsSelection(false);
    // One row each, always the same cell: it keeps its tiles from one fill to the next.
    tableView->registerCell(QString::fromLatin1(pluginStaticsCell::kReuseIdentifier),
                            [this] { return staticsCell; });
    tableView->registerCell(QString::fromLatin1(pluginFuncCell::kReuseIdentifier),
                            [this] { return funcCell; });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    // Pulling down shows the lists in memory again; nothing is fetched.
    tableView->setRefreshHandler([this] {
        tableView->reloadData();
        // The screen may be destroyed within the 1.5 seconds; the guarded pointer is then null and
        // the table is not touched.
        QPointer<workCenterController> self(this);
        dispatch::runOnMainAfter(1500, [self] {
            if (self) {
                self->tableView->endRefreshing();
            }
        });
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    // The header stands in for the navigation bar here: the offline banner shows under it.
    layout->addWidget(bannerRoom());
    layout->addWidget(tableView);
}

// The table is a child widget and is deleted after this class's own part is gone. Detaching it
// first keeps it from calling data source or delegate methods on a half-destroyed screen.
workCenterController::~workCenterController() {
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
}

void workCenterController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("WorkCenterController"),
                               [] { return new workCenterController(); });
}

void workCenterController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    const SessionAnnouncer& announcer = Session::announcer();
    connect(&announcer, &SessionAnnouncer::selfStatusChanged, this, [this] { initHeadView(true); });
    connect(&announcer, &SessionAnnouncer::loggedIn, this,
            [] { Log::info(QStringLiteral("登录成功后，首页请求数据")); });
    // A session that is already current is followed right away; those begun later arrive through
    // the started signal.
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        followSignIns(session.get());
    }
    connect(&announcer, &SessionAnnouncer::started, this, &workCenterController::followSignIns);
    initHeadView(true);
    connect(plugins_, &WorkCentrePlugins::changed, this, &workCenterController::showPlugins);
    // A single changed figure goes straight to its cell, without refilling the tiles or reloading
    // the table.
    connect(plugins_, &WorkCentrePlugins::figureChanged, staticsCell, &pluginStaticsCell::showFigure);
    connect(&announcer, &SessionAnnouncer::pluginsChanged, this, &workCenterController::reloadPlugin);
    reloadPlugin();
    connect(this, &workCenterController::openPluginData, this, &workCenterController::actionOpenPluginData);

    if (!UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("teachWorkCenter1"))) {
        layTeaching();
    }
}

void workCenterController::layTeaching() {
    // The first picture marks the first plugin, the second the add item, which is always the last tile.
    TeachController* lower = layTeach(QStringLiteral("teachWorkCenter1"), [this]() -> QWidget* {
        // Looked up when the picture asks for its mark, because the tiles depend on lists that may
        // arrive later. A lone tile is the add item, so fewer than two means there is no plugin to
        // point at.
        const QList<pnFuncCollectCell*> tiles = funcCell->tiles();
        return tiles.size() > 1 ? tiles.first() : nullptr;
    });
    TeachController* upper = layTeach(QStringLiteral("teachWorkCenter2"), [this]() -> QWidget* {
        const QList<pnFuncCollectCell*> tiles = funcCell->tiles();
        return tiles.isEmpty() ? nullptr : tiles.last();
    });
    // The pictures are see-through: the lower one waits hidden until the upper one is tapped, so the
    // agent meets them one at a time.
    if (lower && upper) {
        lower->hide();
        connect(upper, &TeachController::dismissed, lower, &QWidget::show);
    }
}

// Returns null when there is no picture to show, which layTeaching checks before it chains the
// two. Each call raises its picture, so the one laid last lies on top.
TeachController* workCenterController::layTeach(const QString& teachId, std::function<QWidget*()> mark) {
    TeachController* teach = TeachController::showTeachVC(teachId, teachId);
    if (teach) {
        // The words go under the tiles, where the screen has free room.
        teach->setMark(std::move(mark), [this]() -> QWidget* { return funcCell; });
        // The parent comes first: the geometry is relative to it, and setParent hides a widget, so
        // show must follow. The picture covers the screen at its present size.
        teach->setParent(this);
        teach->setGeometry(rect());
        teach->show();
        teach->raise();
    }
    return teach;
}

void workCenterController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    if (navigationController()) {
        navigationController()->setNavigationBarHidden(true);
    }
    isTapFirstBar_ = false;
}

// The bar belongs to the navigation controller and is shared by its screens, so it is given back
// here; otherwise the next screen would open without it.
void workCenterController::viewWillDisappear(bool animated) {
    QWBaseController::viewWillDisappear(animated);
    if (navigationController()) {
        navigationController()->setNavigationBarHidden(false);
    }
}

// Returning true ends the handling of the release on the presence box. Other events, and those of
// other watched objects, go on to the base class.
bool workCenterController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewOnlineState && event->type() == QEvent::MouseButtonRelease) {
        tapOnline();
        return true;
    }
    return QWBaseController::eventFilter(watched, event);
}

void workCenterController::tapWorkcenter() {
    isTapFirstBar_ = true;
}

void workCenterController::actionOpenPluginData() {
    pushScreen(QStringLiteral("PluginDataVC"), QString());
}

// signInRefused_ keeps the latest result, so one success clears an earlier refusal. The header is
// redrawn either way.
void workCenterController::followSignIns(Session* session) {
    connect(session, &Session::signInFinished, this, [this](bool succeeded) {
        signInRefused_ = !succeeded;
        initHeadView(true);
    });
}

// A refused sign-in outranks the stored presence, and a missing user or presence counts as code 1.
// With no user and no shop level, the name line is just "[普通客服]". Passing false leaves the name
// line as it is and refreshes the rest.
void workCenterController::initHeadView(bool withName) {
    const std::optional<UserDB> user = logic_.getCurrentLoginUser();
    const Presence& presence = signInRefused_ ? kOffline : presenceOf(user ? user->presence.value_or(1) : 1);
    labelOnline->setText(QString::fromUtf16(presence.text));
    imgOnline->setImage(Bundle::imageNamed(QString::fromLatin1(presence.image)));

    const ShopDB shop = logic_.getCurrentShop();
    labelShopName->setText(QStringLiteral("商铺:") + shop.shopName.value_or(QString()));
    QString name = user ? user->nick.value_or(QString()) : QString();
    UIImageViewLoading::setHeadImgWithStr(imgHead, user ? user->headImg.value_or(QString()) : QString());
    if (withName) {
        labelName->setText(name + levelTag(shop.level.value_or(0)));
    }
    tableView->reloadData();
}

void workCenterController::tapOnline() {
    QList<PopupMenu::Item> items;
    for (const Presence& p : kPresences) {
        items.append({QString::fromUtf16(p.text), Bundle::imageNamed(QString::fromLatin1(p.image))});
    }
    auto* menu = new PopupMenu(items);
    menu->setObjectName(QStringLiteral("presenceMenu"));
    menu->setSelectHandler([this](int index) {
        // The index is a position in kPresences, not a code: index 2 sends code 3. An index
        // outside the table changes nothing.
        if (index >= 0 && index < int(std::size(kPresences))) {
            changeOnline(kPresences[index].code);
        }
    });
    menu->showFrom(viewOnlineState);
}

// The header changes at once, without waiting for the outcome; a later selfStatusChanged redraws
// it from the stored user. Sending the code of the entry found, not the argument, keeps what is
// shown and what is sent the same.
void workCenterController::changeOnline(int code) {
    const Presence& presence = presenceOf(code);
    labelOnline->setText(QString::fromUtf16(presence.text));
    imgOnline->setImage(Bundle::imageNamed(QString::fromLatin1(presence.image)));
    logic_.sendWaiterStatusSwitch(presence.code);
}

// Just starts the read. The lists reach the screen through the presenter's changed signal and
// showPlugins.
void workCenterController::reloadPlugin() {
    plugins_->reload();
}

// The cells are filled before the reload because cellForRowAtIndexPath hands them out as they are,
// and the row heights follow the new list sizes.
void workCenterController::showPlugins() {
    staticsCell->configData(plugins_->statistics(), plugins_->figures());
    funcCell->configData(plugins_->functions());
    tableView->reloadData();
}

int workCenterController::numberOfSectionsInTableView(TableView*) {
    return 2;
}

// Section 0 holds the figures and disappears when there are none, together with the gap that
// heightForHeaderInSection puts under it. Section 1 keeps its row even with no functions, since
// the add item still needs a place.
int workCenterController::numberOfRowsInSection(TableView*, int section) {
    return section == 0 && plugins_->statistics().empty() ? 0 : 1;
}

TableViewCell* workCenterController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // The rows were filled when the lists were read.
    return table->dequeueReusableCellWithIdentifier(QString::fromLatin1(
        indexPath.section == 0 ? pluginStaticsCell::kReuseIdentifier : pluginFuncCell::kReuseIdentifier));
}

int workCenterController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    return indexPath.section == 0 ? pluginStaticsCell::heightFor(int(plugins_->statistics().size()))
                                  : pluginFuncCell::heightFor(int(plugins_->functions().size()));
}

int workCenterController::heightForHeaderInSection(TableView*, int section) {
    // A gap between the figures and the tiles.
    return section == 1 && !plugins_->statistics().empty() ? 10 : 0;
}

void workCenterController::pluginClick(const std::optional<PluginDB>& plugin) {
    if (!navigationController()) {
        return; // not in its tab (yet): nowhere to open anything
    }
    const PluginAction action = pluginAction(plugin);
    using Kind = PluginAction::Kind;
    switch (action.kind) {
    case Kind::Nothing:
        return;
    case Kind::OpenManager: {
        ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("PluginVC"));
        // A dynamic_cast of a null pointer gives null, so a missing screen skips this step and is
        // replaced by the empty one below.
        if (auto* manager = dynamic_cast<PluginScreen*>(screen)) {
            manager->setPosition_id(1);
        }
        if (!screen) {
            screen = new QWBaseController();
        }
        screen->setTitle(QStringLiteral("工作台插件"));
        screen->setHidesBottomBarWhenPushed(true);
        navigationController()->pushViewController(screen, true);
        return;
    }
    case Kind::OpenApp:
        // The plugin may be read without a check here and in the web case, as pluginAction answers
        // OpenManager when it is absent. The order of the test counts: the system is not asked to
        // open an address whose scheme was refused. Both kinds of failure show the same hint.
        if (canOpenApp(action.address) && QDesktopServices::openUrl(QUrl(action.address))) {
            Log::info(QStringLiteral("打开应用 %1:%2").arg(plugin->name.value_or(QString()), action.address));
            return;
        }
        Log::info(QStringLiteral("无法打开应用 %1:%2").arg(plugin->name.value_or(QString()), action.address));
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("请先安装对应APP"));
        return;
    case Kind::BuiltIn:
        tapContent(action.function);
        return;
    case Kind::Unknown:
        Log::info(QStringLiteral("error plugin sdk type:%1").arg(action.address));
        return;
    case Kind::OpenWeb: {
        // Without a jump address no screen is pushed, and the tap leaves nothing but a log line.
        const std::optional<QString> jump = logic_.getPluginUrl(action.address);
        if (!jump) {
            Log::info(
                QStringLiteral("web plugin: no web host to open %1").arg(plugin->name.value_or(QString())));
            return;
        }
        ViewController* screen =
            Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("WebController"));
        // The address must be set before the push: the web screen merely stores it and loads it
        // once, when its page opens, so a later call would not change the page.
        if (auto* web = dynamic_cast<WebScreen*>(screen)) {
            web->setUrl(*jump);
        }
        if (!screen) {
            screen = new QWBaseController();
        }
        screen->setTitle(plugin->name.value_or(QString()));
        screen->setHidesBottomBarWhenPushed(true);
        navigationController()->pushViewController(screen, true);
        return;
    }
    }
}

// Wraps the plugin in an optional that has a value, so this way in cannot lead to the plugin
// manager.
void workCenterController::openSDK(const PluginDB& plugin) {
    pluginClick(plugin);
}

// 6 gives the workbench, 3 gives the screen showCustomManage with the text 客户管理, and a number in
// neither place gives a default Function.
workCenterController::Function workCenterController::functionOf(int number) {
    if (number == kWorkbenchNumber) {
        return {Function::Kind::Workbench, QString(), QStringLiteral("打开Talvo")};
    }
    if (const BuiltIn* function = builtInOf(number)) {
        return {Function::Kind::Screen, QString::fromLatin1(function->identifier),
                QString::fromUtf16(function->console)};
    }
    return {};
}

void workCenterController::tapContent(int number) {
    const Function function = functionOf(number);
    switch (function.kind) {
    case Function::Kind::Screen:
        Log::info(function.console);
        pushScreen(function.identifier, function.console);
        return;
    case Function::Kind::Workbench: {
        Log::info(function.console);
        const QString workbench = UserDefaulManager::getWorkbenchAppUrl();
        // The conditions run from left to right, so an empty or malformed address is not handed to
        // the system. If any of them fails, including the system's own attempt, the alert below
        // asks the agent to install the app.
        if (!workbench.isEmpty() && QUrl(workbench).isValid() && QDesktopServices::openUrl(QUrl(workbench))) {
            return;
        }
        auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("请下载安装Talvoapp"));
        alert->addButton(QStringLiteral("取消"));
        alert->addButton(QStringLiteral("确定"));
        alert->show();
        return;
    }
    case Function::Kind::None:
        break;
    }
    Log::info(QStringLiteral("选择错误:%1").arg(number));
}

void workCenterController::pushScreen(const QString& identifier, const QString& title) {
    if (!navigationController()) {
        return;
    }
    ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), identifier);
    if (!screen) {
        // Not built yet: an empty screen under its title.
        screen = new QWBaseController();
        screen->setTitle(title);
    }
    screen->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(screen, true);
}
