#include "viewController/settings/SettingsScreens.h"

#include "viewController/login/GetBackPasswordViewController.h"
#include "viewController/login/RegisterViewController.h"
#include "viewController/settings/AboutViewController.h"
#include "viewController/settings/FeedbackSettingViewController.h"
#include "viewController/settings/MessageSettingController.h"
#include "viewController/settings/MsgDndTimeSettingViewController.h"
#include "viewController/settings/PrivateInfoController.h"
#include "viewController/settings/SecuritySettingController.h"
#include "viewController/settings/SettingController.h"
#include "viewController/settings/TalkSettingController.h"

void SettingsScreens::registerScreens() {
    SettingController::registerScreen();
    MessageSettingController::registerScreen();
    MsgDndTimeSettingViewController::registerScreen();
    TalkSettingController::registerScreen();
    SecuritySettingController::registerScreen();
    AboutViewController::registerScreen();
    PrivateInfoController::registerScreen();
    FeedbackSettingViewController::registerScreen();
    RegisterViewController::registerScreen();
    GetBackPasswordViewController::registerScreen();
}
