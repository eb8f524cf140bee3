/*
 * Starts the application and moves its window between the sign-in screen, the gesture lock and the
 * main tabs. The constructor registers the screens and installs the delegate as the shared shell;
 * didFinishLaunching then prepares settings, crash handling and endpoints, and ends by choosing
 * the first screen. Later, application and window state changes meet in applicationStateChanged,
 * which runs the background and foreground steps in pairs. Session work goes to logic_, and the
 * navigation helpers work from whatever root controller the window has at that moment.
 */
#include "app/AppDelegate.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/LogicManager.h"
#include "Log/QWCDDBManager.h"
#include "Log/QWConsole.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UncaughtExceptionHandler.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/ConnectionManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/manager_debug.h"
#include "app/MainTabController.h"
#include "app/SessionReactions.h"
#include "app/WindowLifeCycle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/ErrorReporter.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "request/RequestErrorReporter.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/ChatList/ChatListViewController.h"
#include "viewController/Contacts/BlackViewController.h"
#include "viewController/Contacts/MateListController.h"
#include "viewController/Contacts/NewMateListController.h"
#include "viewController/Profile/CustomerInfo.h"
#include "viewController/autoreply/QwShopReplyViewController.h"
#include "viewController/intro/TeachController.h"
#include "viewController/intro/VuduvVC.h"
#include "viewController/login/BindDevViewController.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"
#include "viewController/notice/MsgCenterController.h"
#include "viewController/plugin/PlugManageViewController.h"
#include "viewController/plugin/PluginDataController.h"
#include "viewController/quickreply/AddShortController.h"
#include "viewController/quickreply/EditShortRplyController.h"
#include "viewController/settings/SettingsScreens.h"
#include "viewController/shop/ShopScreens.h"
#include "viewController/web/WebController.h"
#include "viewController/workcenter/workCenterController.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSysInfo>

#include <cstdlib>
#include <exception>
#include <limits>

namespace {

// The terminate handler captures nothing, so it finds the delegate through this pointer; null
// means that no delegate is alive.
AppDelegate* sharedDelegate = nullptr;

const QString kSettingsFile = QStringLiteral(":/app/Settings.bundle/Root.json");

// Runs in the constructor, before showLogin or showMain can ask Storyboard for a screen by name.
void registerScreens() {
    MVKLoginViewController::registerScreen();
    BindDevViewController::registerScreen();
    MainTabController::registerScreen();
    GesturePasswordInputViewController::registerScreen();
    GesturePasswordSettingViewController::registerScreen();
    TeachController::registerScreen();
    VuduvVC::registerScreen();
    QwShopReplyViewController::registerScreen();
    ChatViewController::registerScreen();
    CustomerInfo::registerScreen();
    AddShortController::registerScreen();
    EditShortRplyController::registerScreen();
    ShopScreens::registerScreens();
    SettingsScreens::registerScreens();
    WebController::registerScreen();
    PlugManageViewController::registerScreen();
    PluginDataController::registerScreen();
    workCenterController::registerScreen();
    MsgCenterController::registerScreen();
    ChatListViewController::registerScreen();
    NewMateListController::registerScreen();
    BlackViewController::registerScreen();
    MateListController::registerScreen();
}

} // namespace

AppDelegate::AppDelegate()
    : logic_(LogicManager::sharedLogicManager()), tracker_(TrackerManager::sharedTrackerManager()),
      window_(std::make_unique<Window>()),
      sessionReactions_(std::make_unique<SessionReactions>(this, logic_)) {
    // Resources in a static library do not register themselves reliably, because the linker may
    // drop their initialiser; this call registers them explicitly.
    Q_INIT_RESOURCE(AppSettings);
    sharedDelegate = this;
    window_->setWindowTitle(QStringLiteral("QwShopDesk"));
    registerScreens();
    AppShell::install(this);
    GestureLockShell::setShared(this);
    LoginShell::setShared(this);
    // With a plain QCoreApplication the cast gives null and no state changes are followed;
    // stateConnection_ then stays empty, and disconnecting it in the destructor does nothing.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The lambda holds this without a context object, so Qt cannot drop the connection by
        // itself when the delegate goes. The destructor has to disconnect it.
        stateConnection_ =
            QObject::connect(application, &QGuiApplication::applicationStateChanged,
                             [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    }
    // Owned by the window, which it follows: minimised or hidden is what a phone calls hidden.
    new WindowLifeCycle(
        window_.get(), [this] { applicationStateChanged(Qt::ApplicationHidden); },
        [this] { applicationStateChanged(Qt::ApplicationActive); });
}

AppDelegate::~AppDelegate() {
    // State changes are cut off first, so that none can reach a delegate that is already partly
    // taken down.
    QObject::disconnect(stateConnection_);
    // The window going away is no background step of an application that is gone.
    delete window_->findChild<QObject*>(QString(WindowLifeCycle::kObjectName), Qt::FindDirectChildrenOnly);
    // Each shared pointer is cleared only while it still names this delegate, so destroying an old
    // one does not remove a newer one that has taken its place.
    if (AppShell::shared() == this) {
        AppShell::install(nullptr);
    }
    if (GestureLockShell::shared() == this) {
        GestureLockShell::setShared(nullptr);
    }
    if (LoginShell::shared() == this) {
        LoginShell::setShared(nullptr);
    }
    // The terminate handler is set only together with crashHandler_, so a delegate that never
    // installed one leaves the process handler alone.
    if (crashHandler_) {
        std::set_terminate(nullptr);
    }
    if (sharedDelegate == this) {
        sharedDelegate = nullptr;
    }
}

void AppDelegate::safeMainBlock(const std::function<void()>& block) {
    dispatch::runOnMainSync(block);
}

void AppDelegate::executeInMain(const std::function<void()>& block) {
    dispatch::runOnMainSync(block);
}

void AppDelegate::reportRequestError(const QString& name, const QString& type, const QString& errorType,
                                     const QString& remark) {
    ErrorReporter::report(name, type, errorType, remark);
}

bool AppDelegate::didFinishLaunching(const QStringList& arguments) {
    // The setting defaults are registered before the later start-up steps run, so a step that
    // reads a setting already finds them.
    readIOSSetting();
    QWCDDBManager::sharedInstance();
    // An earlier build may have left the app's folders open to other users.
    UserStore::makeAppFoldersPrivate();
    // Comes before the endpoints, the connection and the first screen, so an uncaught exception in
    // those steps already reaches the handler.
    addCrashReporter();
    // A failure report goes as the session of the moment, or the device between sessions.
    installRequestErrorReporter([&logic = logic_] { return logic.sessionFacts(); });

    const QString endpointsFile = ConnectionManager::configuredEndpointsFile(arguments);
    // An empty name means that no file was given, and the start goes on. A file that was given but
    // cannot be used stops the start with false, before the connection is set and a screen is
    // chosen, rather than going on with other endpoints than those asked for.
    if (!endpointsFile.isEmpty()) {
        const QString problem = ConnectionManager::loadEndpointsFile(endpointsFile);
        if (!problem.isEmpty()) {
            Log::info(QStringLiteral("endpoints file %1 not used: %2").arg(endpointsFile, problem));
            return false;
        }
    }
    logic_.setConnection(1);
    // There is no on-screen keyboard to keep fields clear of: nothing to switch on.
    regRemoteToken();
    initializeLog();
    Log::info(QStringLiteral("Morvek 系统启动"));
    // Comes last because it can show a screen and start an automatic sign-in, which need the
    // connection and log set up above.
    initialize();
    return true;
}

// Runs at launch and again each time the application becomes active. When the file cannot be
// opened nothing is registered and the caller goes on.
void AppDelegate::readIOSSetting() {
    QFile file(kSettingsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::info(QStringLiteral("未找到IOS SETTING FILE"));
        return;
    }
    QVariantMap defaults;
    // Broken JSON, or a missing or wrongly typed list, gives an empty array at the end of this
    // chain, so the loop simply does not run.
    const QJsonArray items = QJsonDocument::fromJson(file.readAll())
                                 .object()
                                 .value(QStringLiteral("PreferenceSpecifiers"))
                                 .toArray();
    for (const QJsonValue& item : items) {
        const QJsonObject setting = item.toObject();
        const QString key = setting.value(QStringLiteral("Key")).toString();
        // Entries without a key, such as group headings, hold no setting and are skipped.
        if (!key.isEmpty()) {
            defaults.insert(key, setting.value(QStringLiteral("DefaultValue")).toVariant());
        }
    }
    Log::info(QStringLiteral("ios setting:%1")
                  .arg(QString::fromUtf8(
                      QJsonDocument(QJsonObject::fromVariantMap(defaults)).toJson(QJsonDocument::Compact))));
    UserDefaults::standardUserDefaults().registerDefaults(defaults);
}

void AppDelegate::addCrashReporter() {
    // A second call keeps the first handler, whose callbacks are already in place.
    if (crashHandler_) {
        return;
    }
    // The first callback signs out; the second asks the user. It returns true when the alert is up
    // and the answer will come through the click handler, and false when nobody was asked, in
    // which case answer is never called.
    crashHandler_ = std::make_unique<UncaughtExceptionHandler>(
        [this] { logic_.logout(); },
        [this](const QString& reason, std::function<void(int)> answer) {
            // Offscreen, or before the window shows, nobody could answer.
            const QString platform = QGuiApplication::platformName();
            if (!window_->isVisible() || platform == u"offscreen" || platform == u"minimal") {
                return false;
            }
            auto* alert = new AlertView(QStringLiteral("程序出现异常"), reason, window_.get());
            alert->addButton(QStringLiteral("退出"));
            alert->setClickHandler(std::move(answer));
            alert->show(window_.get());
            return true;
        });
    // A debug trap's call stack is the crash report that the next sign-in uploads.
    manager_debug::setCrashLogHook(
        [](const QString& callStack) { UserDefaulManager::addCrashLog(callStack); });
    // This handler must not return, so every path through it ends in _Exit. It has no captures
    // because set_terminate takes a plain function pointer.
    std::set_terminate([] {
        UncaughtExceptionHandler::Exception exception;
        exception.original = std::current_exception();
        exception.name = QStringLiteral("UncaughtException");
        // Rethrowing is how the type of a stored exception is found out: a std::exception gives
        // its what() text, anything else a fixed text. When terminate was called with no exception
        // in flight the pointer is null and the reason stays empty.
        try {
            if (exception.original) {
                std::rethrow_exception(exception.original);
            }
        } catch (const std::exception& e) {
            exception.reason = QString::fromLocal8Bit(e.what());
        } catch (...) {
            exception.reason = QStringLiteral("unknown exception");
        }
        if (sharedDelegate && sharedDelegate->crashHandler_) {
            sharedDelegate->crashHandler_->handleException(exception);
        }
        // _Exit runs no destructors and flushes no buffers, so the log is written out by hand
        // first.
        Log::flush();
        std::_Exit(UncaughtExceptionHandler::kExitStatus);
    });
}

void AppDelegate::regRemoteToken() {
    // This platform has no remote-notification service to register with.
    didFailToRegisterForRemoteNotificationsWithError(
        QStringLiteral("remote notifications are not available"));
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QString& description) {
    const QString token = deviceTokenText(description);
    // Only the masked token goes to the log; the full one is saved and sent to the session.
    Log::info(QStringLiteral("Receive DeviceToken: %1").arg(Log::mask(token)));
    SystemSetting::saveAPNSToken(token);
    logic_.sendSetApnsToken(token);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const QString& description) {
    Log::info(QStringLiteral("取得apns token失败:%1").arg(description));
}

// Strips the angle brackets and spaces of a printed byte block: "<ab12 cd34>" gives "ab12cd34".
// Text without them comes back unchanged.
QString AppDelegate::deviceTokenText(const QString& description) {
    QString text = description;
    if (text.startsWith(u'<')) {
        text.remove(0, 1);
    }
    if (text.endsWith(u'>')) {
        text.chop(1);
    }
    return text.remove(u' ');
}

void AppDelegate::initializeLog() {
    QWConsole::initializeLog();
}

bool AppDelegate::isNeedLog() const {
    return QWConsole::isNeedLog();
}

QString AppDelegate::getOsVersion() const {
    return QSysInfo::productVersion();
}

// The answer arrives through a callback. When no sign-in is needed the way still leads through
// showGes, which decides between the lock, the lock set-up and the main tabs.
void AppDelegate::initialize() {
    logic_.needLogin([this](bool need) {
        if (need) {
            showLogin();
        } else {
            showGes();
        }
    });
}

void AppDelegate::showLogin() {
    window_->setRootViewController(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("LoginMVKRoot")));
}

void AppDelegate::showMain() {
    // With no current pin the database is opened for the last signed-in user. This happens before
    // the tabs are created, so their screens do not start without a user's data.
    if (logic_.currentPin().isEmpty()) {
        logic_.initUserDBWithPin(
            UserDefaulManager::getLastLoginUser().value(QStringLiteral("KUserPin")).toString());
    }
    window_->setRootViewController(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("TabBarController")));
}

// Chooses by the stored gesture of the last user: the declined marker goes straight to the main
// tabs, a pattern asks for it, and no value offers to set one. autoLogin is called only on the way
// to the main tabs, never while the lock is still waiting.
void AppDelegate::showGes() {
    const QString pattern =
        UserDefaulManager::getLastLoginUser().value(QStringLiteral("KUseGesPass")).toString();
    // Tested before the non-empty case, or the declined marker would be handed to the input screen
    // as if it were a pattern.
    if (pattern == UserDefaulManager::kGestureDeclined) {
        logic_.autoLogin();
        showMain();
        return;
    }
    if (!pattern.isEmpty()) {
        GesturePasswordInputViewController* entry = GesturePasswordInputViewController::showGesturePwdInput(
            pattern,
            [this](bool ok) {
                if (ok) {
                    logic_.autoLogin();
                    showMain();
                    return;
                }
                // Forgetting both the gesture and the automatic sign-in means that a restart
                // cannot lead back in without a fresh sign-in.
                UserDefaulManager::forgetGestureAndAutoLogin();
                // After the lock the session may still be open: the agent who could not unlock is
                // signed out before the sign-in screen shows, or it would go on storing and answering
                // messages and refuse the sign-in he starts there.
                logic_.logout();
                showLogin();
            },
            true, false);
        // When no input screen comes back the window keeps its present root.
        if (entry) {
            window_->setRootViewController(entry);
        }
        return;
    }
    window_->setRootViewController(GesturePasswordSettingViewController::showGesturePasswordSetting(
        [this](const std::optional<QString>& chosen) {
            // No value and an empty value are treated alike: the session is signed out and the
            // sign-in screen shows, so leaving the set-up without a choice does not open the main
            // tabs.
            if (chosen && !chosen->isEmpty()) {
                UserDefaulManager::UpdateLastLoginGes(*chosen);
                logic_.autoLogin();
                showMain();
                return;
            }
            logic_.logout();
            showLogin();
        },
        true));
}

void AppDelegate::applicationDidEnterBackground() {
    try {
        // Read before the other steps and stored after them; applicationWillEnterForeground uses
        // the stored value when it decides whether the lock is due.
        const bool wasLogined = logic_.isLogined();
        // The message-server session stays open: a desktop has no push service, and the open
        // session is how the agent hears of new customers while the window is away.
        UserDefaulManager::setDidEnterBackgroundTime();
        // shared() may be null, and then there is no voice to stop.
        if (ChatLogic* chat = ChatLogic::shared()) {
            chat->stopVoice();
        }
        tracker_.stopRequstTrackerTask();
        logic_.setEnterBackisLogined(wasLogined);
    } catch (...) {
        std::exit(0);
    }
}

void AppDelegate::applicationWillEnterForeground() {
    if (logic_.isLogined()) {
        // The session stayed open in the background, so no sign-in will restart the server-list
        // refresh that the background step stopped: it starts again here.
        tracker_.startRequstTrackerTask(logic_.sessionFacts());
    }
    // The lock is checked before the session test below. In the other order an open session would
    // return early, and the agent would come back to the main tabs without unlocking.
    if (UserDefaulManager::isSetLoginGes() &&
        UserDefaulManager::isShowGestureWillEnterForegroundTime(logic_.enterBackisLogined())) {
        showGes();
        return;
    }
    // The session stayed open in the background: there is nothing to sign in again.
    if (logic_.isLogined() || !logic_.reOnlineNeedLogin()) {
        return;
    }
    appEnterBack_ = false;
    // An automatic sign-in needs both a network and a remembered user; if either is missing, the
    // network check is started instead.
    if (logic_.canConnectNet() && !UserDefaulManager::getAutoLoginUser().isEmpty()) {
        // It announces the sync itself, for every screen to make room for the banner.
        logic_.autoLogin();
    } else {
        logic_.checkNetWork5S();
    }
    QWConsole::restart();
}

// Qt's application state and the window's own watcher both report here, so the same change can
// arrive twice. inBackground_ lets only the first report of a change run its step: a second Hidden
// while already in the background does nothing.
void AppDelegate::applicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        if (!inBackground_) {
            inBackground_ = true;
            applicationDidEnterBackground();
        }
        break;
    case Qt::ApplicationActive:
        if (inBackground_) {
            inBackground_ = false;
            applicationWillEnterForeground();
        }
        // Runs on every Active report, also when only the focus returns from another window, and
        // after the foreground step when there was one.
        applicationDidBecomeActive();
        break;
    case Qt::ApplicationInactive:
        // Another window has the focus: the session goes on.
        break;
    }
}

void AppDelegate::applicationDidBecomeActive() {
    readIOSSetting();
    clearBadgeNumber();
    if (!logic_.canConnectNet()) {
        logic_.checkNetWork5S();
    }
}

// The flag makes repeated calls harmless: only the first one signs out.
void AppDelegate::applicationWillTerminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    logic_.logout();
}

void AppDelegate::clearBadgeNumber() {
    badgeNumber_ = 0;
}

void AppDelegate::resetBadgeNumber() {
    // Counted from the store, not from the tabs' badge texts, which cap at "...".
    const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
    // Without an open store there is nothing to count, so the badge goes to 0 instead of keeping
    // an old number.
    if (!store) {
        badgeNumber_ = 0;
        return;
    }
    qint64 sum = ChatListViewController::unreadTotal(store->main());
    for (const auto& group : store->main().fetch<SystemMessageGroupDB>()) {
        // A missing count is taken as 0, and a negative one cannot lower the sum: a chat total of
        // 3 with groups of 2, none and -1 gives 5.
        sum += std::max<qint64>(0, group.unreadNumber.value_or(0));
    }
    // Summed in 64 bits and capped at the largest int before the cast, so a huge total cannot turn
    // negative.
    badgeNumber_ = int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

// With tabs as root this is the selected tab's navigation controller, otherwise the root itself if
// it is one. It gives null when neither is, as on the gesture lock screens, so callers have to
// test it.
NavigationController* AppDelegate::getCurrentNavController() {
    ViewController* root = window_->rootViewController();
    if (auto* tabs = qobject_cast<TabBarController*>(root)) {
        return qobject_cast<NavigationController*>(tabs->selectedViewController());
    }
    return qobject_cast<NavigationController*>(root);
}

ViewController* AppDelegate::getTopViewController() {
    NavigationController* nav = getCurrentNavController();
    return nav ? nav->topViewController() : nullptr;
}

// Takes over the controller: it is either pushed or, with no navigation controller to take it,
// deleted at once. A caller must not assume that the pointer is still valid afterwards.
void AppDelegate::currentNavPush(ViewController* controller) {
    if (NavigationController* nav = getCurrentNavController()) {
        nav->pushViewController(controller, true);
    } else {
        delete controller;
    }
}

// Null while the root is not a tab bar, for instance during the gesture lock.
TabBarController* AppDelegate::getTopTabbarController() {
    return qobject_cast<TabBarController*>(window_->rootViewController());
}

QWidget* AppDelegate::window() {
    return window_.get();
}

// Until this is called the window is not visible, and an uncaught exception is then handled
// without the alert.
void AppDelegate::showWindow() {
    window_->show();
}

void AppDelegate::logout() {
    // Only the session ends here; the root controller is not changed by this method, whereas the
    // failed-unlock path calls showLogin itself.
    logic_.logout();
}
