#pragma once

#include "view/AppShell.h"
#include "viewController/login/LoginShell.h"
#include "viewController/lxGesturelock/GestureLockShell.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LogicManager;
class SessionReactions;
class TabBarController;
class TrackerManager;
class UncaughtExceptionHandler;
class ViewController;
class Window;

// The application delegate: decides the order of start-up, owns the main
// window and chooses its root screen (sign-in, gesture lock or the main tab
// bar), reacts to the life-cycle events it is told about, and offers the
// app-wide services code everywhere relies on (reaching the main thread, the
// screen the agent sees, reporting a failed interface call).
class AppDelegate : public AppShell, public GestureLockShell, public LoginShell {
public:
    // Settings read here.

    AppDelegate();
    ~AppDelegate() override;

    // Runs the block now on the main thread, or on the main thread while the caller waits.
    static void safeMainBlock(const std::function<void()>& block);
    void executeInMain(const std::function<void()>& block);

    // Sends one interface-error report to the log-report service.
    void reportRequestError(const QString& name, const QString& type, const QString& errorType,
                            const QString& remark);

    // ---- Life cycle ----

    // Start-up, in order; the arguments may name an endpoints file. Answers
    // false (after a log line) when that file cannot be used.
    bool didFinishLaunching(const QStringList& arguments);
    // The platform's application state, followed from construction on: hidden
    // or suspended enters the background; active after that returns to the
    // foreground, and active always becomes active. Inactive changes nothing.
    void applicationStateChanged(Qt::ApplicationState state);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    // Ends the session; also when the main window is closed.
    void applicationWillTerminate();
    // The platform's description of the push token ("<0a1b 2c3d>").
    void didRegisterForRemoteNotificationsWithDeviceToken(const QString& description);
    void didFailToRegisterForRemoteNotificationsWithError(const QString& description);
    // The token's hexadecimal digits: one leading "<" and one trailing ">" dropped, every space removed.
    static QString deviceTokenText(const QString& description);

    // ---- Root screens ----

    void showLogin() override;
    void showMain() override;
    // The gesture-lock step: entry, set-up or straight on to the main tab bar.
    void showGes() override;
    // Sign-in when no remembered account can sign in automatically (none, or its
    // password cannot be read), else the gesture step; once the password is read.
    void initialize();

    // ---- Badge, settings, console, crash reports, push ----

    int badgeNumber() const { return badgeNumber_; }
    void clearBadgeNumber();
    // The badges of the conversations and notices tabs added up.
    void resetBadgeNumber() override;
    void readIOSSetting();
    void initializeLog();
    bool isNeedLog() const;
    void addCrashReporter();
    void regRemoteToken();
    QString getOsVersion() const;

    // ---- The screen the agent sees ----

    NavigationController* getCurrentNavController() override;
    ViewController* getTopViewController() override;
    void currentNavPush(ViewController* controller) override;
    TabBarController* getTopTabbarController();
    QWidget* window();
    Window* mainWindow() const { return window_.get(); }
    void showWindow();

    // GestureLockShell
    void logout() override;

private:
    // The facade and the server-list refresh live as long as the process; the application uses them
    // throughout.
    LogicManager& logic_;
    TrackerManager& tracker_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<SessionReactions> sessionReactions_;
    std::unique_ptr<UncaughtExceptionHandler> crashHandler_;
    bool appEnterBack_ = false;
    bool terminated_ = false;
    bool inBackground_ = false;
    QMetaObject::Connection stateConnection_;
    int badgeNumber_ = 0;
};
