#include "ShellFixture.h"

#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "app/AppDelegate.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/secrets/MemorySecretStore.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "protocol/QwShopProtocol.h"
#include "testmain/TestSupport.h"
#include "viewController/login/MVKLoginViewController.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace shelltest {

namespace {

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

MemorySecretStore& secrets() {
    static MemorySecretStore store;
    return store;
}

} // namespace

Platform& platform() {
    static Platform* p = [] {
        QStandardPaths::setTestModeEnabled(true);
        UserDefaults::setStandardPath(home().filePath(QStringLiteral("settings.ini")));
        SecretStore::setShared(&secrets());
        auto* made = new Platform;
        EXPECT_EQ(made->start(home().filePath(QStringLiteral("platform"))), QString());
        made->pointAppAt();
        return made;
    }();
    return *p;
}

void freshSettings() {
    platform();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString authority = defaults.stringForKey(QwShopProtocol::kExtraAuthorityFileSetting);
    for (const QString& name : UserDefaulManager::getAllLoginUserName()) {
        UserDefaulManager::deleteUser(name);
        secrets().removeSecret(name);
    }
    defaults.removeObjectForKey(QStringLiteral("KUserAutoLogin"));
    defaults.removeObjectForKey(QStringLiteral("KFoceOffLine"));
    defaults.setBool(QStringLiteral("teachLogin"), true);
    defaults.setBool(QStringLiteral("kVuduv_1"), true);
    defaults.setString(QwShopProtocol::kExtraAuthorityFileSetting, authority);
}

void rememberAccount(const QString& name, const QString& password, int isSavePwd, int presence) {
    QVariantMap entry{{QStringLiteral("KUserName"), name},
                      {QStringLiteral("KUserPin"), name},
                      {QStringLiteral("kIsSavePwd"), isSavePwd},
                      {QStringLiteral("KUserPresence"), presence},
                      {QStringLiteral("KUseGesPass"), QString()}};
    UserDefaulManager::saveLastLoginUser(entry);
    secrets().setSecret(name, password);
}

AppDelegate& app() {
    static AppDelegate* delegate = [] {
        platform();
        auto* made = new AppDelegate();
        made->mainWindow()->resize(Window::kWidth, Window::kHeight);
        EXPECT_TRUE(made->didFinishLaunching({QStringLiteral("--endpoints"), platform().endpointsFile}));
        made->showWindow();
        // Start-up chooses its first screen once the saved password has been read.
        EXPECT_TRUE(
            testsupport::waitUntil([made] { return made->mainWindow()->rootViewController() != nullptr; }));
        return made;
    }();
    return *delegate;
}

ViewController* root() {
    return app().mainWindow()->rootViewController();
}

MVKLoginViewController* loginScreen() {
    auto* nav = qobject_cast<NavigationController*>(root());
    return nav ? qobject_cast<MVKLoginViewController*>(nav->topViewController()) : nullptr;
}

QString shownHudTexts() {
    QStringList texts;
    for (ProgressHUD* hud : app().mainWindow()->findChildren<ProgressHUD*>()) {
        if (hud->isVisible()) {
            texts << hud->labelText() << hud->detailsLabelText();
        }
    }
    texts.removeAll(QString());
    return texts.join(QLatin1Char('|'));
}

bool busyIndicatorShown() {
    for (ProgressHUD* hud : app().mainWindow()->findChildren<ProgressHUD*>()) {
        if (hud->isVisible() && ViewTag::get(hud) == CDQWProgressHUD::kHUDTag) {
            return true;
        }
    }
    return false;
}

MVKLoginViewController* openLogin() {
    app().showLogin();
    EXPECT_TRUE(testsupport::waitUntil([] { return loginScreen() && loginScreen()->isAppeared(); }));
    return loginScreen();
}

QString screenshot(const QString& name) {
    // Toasts of earlier steps go after two seconds.
    EXPECT_TRUE(testsupport::waitUntil([] { return shownHudTexts().isEmpty(); }));
    const QString path = testsupport::artifactDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(app().mainWindow()->grab().save(path));
    return path;
}

} // namespace shelltest
