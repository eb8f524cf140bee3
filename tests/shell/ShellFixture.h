#pragma once

#include "WholePlatform.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class AppDelegate;
class MVKLoginViewController;
class ViewController;

namespace shelltest {

// One whole local platform for the whole test program. The app's settings,
// store and secrets live in places of the test's own.
using Platform = testsupport::WholePlatform;

// Starts it on first use; the app is pointed at it.
Platform& platform();
// The settings as on a computer that never ran the app, with the first-run overlays seen.
void freshSettings();
// Remembers an account as a past sign-in would have; the password goes to the secret store.
void rememberAccount(const QString& name, const QString& password, int isSavePwd, int presence = 1);
// The app delegate of the test program, launched against the platform.
AppDelegate& app();
// The sign-in screen the window shows, or nullptr.
MVKLoginViewController* loginScreen();
ViewController* root();
// The text of a toast or busy indicator the main window shows, joined; "" when none.
QString shownHudTexts();
bool busyIndicatorShown();
// Opens a fresh sign-in screen as the window's root and waits until it is shown.
MVKLoginViewController* openLogin();
// Saves a picture of the main window into the artifact folder; answers the file.
QString screenshot(const QString& name);

} // namespace shelltest
