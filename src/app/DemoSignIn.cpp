/*
 * Drives the sign-in through the real screens by polling: each tick looks at the window's current
 * root screen and takes at most one action. No tick waits for a result; a later one sees whatever
 * root screen has come up since. Both outcomes, signed in or out of time, end in save(), which
 * stops the timer before it writes the picture.
 */
#include "app/DemoSignIn.h"

#include "Facade/LogicManager.h"
#include "UI_Extensions/sampleTextField.h"
#include "app/AppDelegate.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>

namespace {
// Polls the tab bar a little longer so that its first screens have drawn.
constexpr int kSettleTicks = 5;
} // namespace

DemoSignIn::DemoSignIn(AppDelegate& app, QString account, QString password, QString screenshotFile)
    : app_(app), account_(std::move(account)), password_(std::move(password)),
      screenshotFile_(std::move(screenshotFile)) {}

QString DemoSignIn::readAccountFile(const QString& path, QString* account, QString* password) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    }
    // At most 64 KiB is read. Text cut off there, malformed JSON or a value that is not a string
    // ends as an empty string, which the check below refuses.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    *account = object.value(QStringLiteral("account")).toString();
    *password = object.value(QStringLiteral("password")).toString();
    if (account->isEmpty() || password->isEmpty()) {
        return QStringLiteral("%1 names no account and password").arg(path);
    }
    return {};
}

void DemoSignIn::start() {
    poll_.start(kPollMs, true, [this] { step(); });
}

void DemoSignIn::step() {
    waitedMs_ += kPollMs;
    ViewController* root = app_.mainWindow()->rootViewController();
    // The main tab bar also shows for a remembered account whose automatic login has not succeeded.
    if (qobject_cast<TabBarController*>(root) && LogicManager::sharedLogicManager().isLogined()) {
        // The tick that first finds the account signed in counts as 1, so the picture is taken on
        // the fifth, about 4 x 200 = 800 ms later.
        if (++settleTicks_ >= kSettleTicks) {
            save(QStringLiteral("signed in"));
        }
        return;
    }
    if (auto* setting = qobject_cast<GesturePasswordSettingViewController*>(root)) {
        setting->skipButton()->click();
        return;
    }
    auto* nav = qobject_cast<NavigationController*>(root);
    auto* login = nav ? qobject_cast<MVKLoginViewController*>(nav->topViewController()) : nullptr;
    // The credentials go in once, and not before the screen has appeared. If the login then fails,
    // the ticks fall through to the limit below, reached at 60000 / 200 = 300 ticks.
    if (login && !submitted_ && login->isAppeared()) {
        submitted_ = true;
        login->textLoginName()->setText(account_);
        login->password()->setText(password_);
        login->tapLogin();
        return;
    }
    if (waitedMs_ >= kGiveUpMs) {
        save(QStringLiteral("sign-in did not reach the main tab bar signed in"));
    }
}

void DemoSignIn::save(const QString& why) {
    poll_.stop();
    const bool saved = app_.mainWindow()->grab().save(screenshotFile_);
    Log::info(QStringLiteral("demo: %1").arg(why));
    std::printf("%s; screenshot of the main window %s: %s\n", qPrintable(why), saved ? "saved" : "NOT saved",
                qPrintable(screenshotFile_));
    std::fflush(stdout);
}
