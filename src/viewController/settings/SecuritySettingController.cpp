/*
 * Switches the gesture lock on and off and replaces its pattern. The pattern itself is kept by
 * UserDefaulManager; resetShown_ mirrors whether a lock is set and decides the number of rows.
 * showLock brings the switch, that flag and the table into line, and the switch's completions call
 * it after storing their result. The reset row follows a longer path: password alert,
 * saved-password lookup, comparison, then the set-up screen.
 */
#include "viewController/settings/SecuritySettingController.h"

#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/NSString_Extensions.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"
#include "viewController/settings/StaticTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {

const QString kUserName = QStringLiteral("KUserName");
const QString kUserGesPass = QStringLiteral("KUseGesPass");

// A drawn pattern; backing out or skipping the set-up gives none.
bool isPattern(const std::optional<QString>& pattern) {
    // An absent value, an empty text and kGestureDeclined all count as no pattern. The presence
    // test must come first because the other two dereference the value.
    return pattern && !pattern->isEmpty() && *pattern != UserDefaulManager::kGestureDeclined;
}

} // namespace

SecuritySettingController::SecuritySettingController() {
    setTitle(QStringLiteral("安全设置"));
    setHidesBottomBarWhenPushed(true);
    setPwdSwitch = new Switch(this);
    setPwdSwitch->setObjectName(QStringLiteral("setPwdSwitch"));
    setPwdSwitch->hide();
    // clicked is not emitted by setChecked, so showLock can correct the switch without opening a
    // gesture screen again.
    connect(setPwdSwitch, &QCheckBox::clicked, this, &SecuritySettingController::doSwitchBtnClicked);
}

void SecuritySettingController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("SecuritySettingController"),
                               [] { return new SecuritySettingController(); });
}

void SecuritySettingController::viewDidLoad() {
    tableView()->setBackgroundColor(Theme::kBackground);
    showLock(UserDefaulManager::isSetLoginGes());
}

void SecuritySettingController::showLock(bool on) {
    setPwdSwitch->setChecked(on);
    // Reloads only when the row count changes between 1 and 2, or when nothing is loaded yet. On
    // first display with no lock, resetShown_ is already false and equals on, so without the
    // second test the table would stay empty.
    if (resetShown_ != on || tableView()->numberOfSections() == 0) {
        // Must be set before the reload, since numberOfRowsInSection reads it.
        resetShown_ = on;
        tableView()->reloadData();
    }
}

TableViewCell* SecuritySettingController::cellForRowAtIndexPath(TableView* table,
                                                                const IndexPath& indexPath) {
    return StaticTable::cell(table, indexPath,
                             [&](const QString& identifier) { return makeCell(identifier, indexPath); });
}

TableViewCell* SecuritySettingController::makeCell(const QString& identifier, const IndexPath& indexPath) {
    if (indexPath.row == kResetRow) {
        return StaticTable::textCell(identifier, QStringLiteral("重置手势密码"));
    }
    auto* cell = StaticTable::textCell(identifier, QStringLiteral("手势密码"), false);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->addStretch();
    setPwdSwitch->setParent(cell);
    // Needed after setParent, which hides the switch.
    setPwdSwitch->show();
    layout->addWidget(setPwdSwitch);
    return cell;
}

void SecuritySettingController::doSwitchBtnClicked(bool on) {
    // The completions store their result even when this screen has gone; only its controls wait for it.
    QPointer<SecuritySettingController> self(this);
    if (on) {
        GesturePasswordSettingViewController::showGesturePasswordSetting(
            [self](const std::optional<QString>& pattern) {
                const bool drawn = isPattern(pattern);
                if (drawn) {
                    UserDefaulManager::UpdateLastLoginGes(*pattern);
                    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("设置密码成功"));
                }
                // The click has already moved the switch to on, so an abandoned set-up passes
                // false here to move it back.
                if (self) {
                    self->showLock(drawn);
                }
            },
            false);
        return;
    }
    const QString stored = UserDefaulManager::getLastLoginUser().value(kUserGesPass).toString();
    GesturePasswordInputViewController::showGesturePwdInput(
        stored,
        [self](bool ok) {
            // Only the correct pattern clears the stored one, by writing an empty text; any other
            // outcome leaves the lock in place.
            if (ok) {
                UserDefaulManager::UpdateLastLoginGes(QString());
            }
            // The value is inverted because success means the lock is now off: ok = true hides the
            // reset row, ok = false puts the switch back on.
            if (self) {
                self->showLock(!ok);
            }
        },
        false, true);
}

void SecuritySettingController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (indexPath.section != 0 || indexPath.row != kResetRow) {
        return;
    }
    auto* alert = new AlertView(QString(), QStringLiteral("请输入您的登录密码"));
    alert->addButton(QStringLiteral("取消"));
    alert->addButton(QStringLiteral("确定"));
    QLineEdit* field = alert->addSecureTextField(QStringLiteral("请输入登录密码"));
    QPointer<SecuritySettingController> self(this);
    // If the field has gone by the time the alert answers, an empty text is passed on, which the
    // handler treats like a cancel.
    QPointer<QLineEdit> weakField(field);
    alert->setClickHandler([self, weakField](int index) {
        if (self) {
            self->alertViewClickedButtonAtIndex(index, weakField ? weakField->text() : QString());
        }
    });
    passwordAlert_ = alert;
    alert->show(this);
    field->setFocus();
}

void SecuritySettingController::alertViewClickedButtonAtIndex(int index, const QString& typed) {
    // Runs for either button, so the row's highlight also clears on cancel.
    tableView()->deselectRowAtIndexPath({0, kResetRow});
    // Indexes follow the order of the addButton calls: 0 cancels, 1 confirms.
    if (index != 1 || NSString_Extensions::isEmptyString(typed)) {
        return;
    }
    const QString account = UserDefaulManager::getLastLoginUser().value(kUserName).toString();
    // The saved password comes from the secret store, later; without one, no text can match.
    UserDefaulManager::readPassword(account, [typed](std::optional<QString> saved) {
        if (!saved || saved->isEmpty() || *saved != typed) {
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("登录密码输入错误"));
            return;
        }
        GesturePasswordSettingViewController::showGesturePasswordSetting(
            [](const std::optional<QString>& pattern) {
                // Backing out keeps the previous pattern. The lock was already on and stays on, so
                // showLock is not needed here.
                if (isPattern(pattern)) {
                    UserDefaulManager::UpdateLastLoginGes(*pattern);
                }
            },
            false);
    });
}
