/*
 * Gathers the storyboard registrations of four screens into one call, which has to run before any
 * of them is requested by identifier.
 */
#include "viewController/settings/SettingsScreens.h"

#include "viewController/login/GetBackPasswordViewController.h"
#include "viewController/login/RegisterViewController.h"
#include "viewController/settings/SecuritySettingController.h"
#include "viewController/settings/SettingController.h"

void SettingsScreens::registerScreens() {
    SettingController::registerScreen();
    SecuritySettingController::registerScreen();
    RegisterViewController::registerScreen();
    GetBackPasswordViewController::registerScreen();
}
