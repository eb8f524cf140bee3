/*
 * Shows the message settings as a table of two sections and writes each change to the shared
 * SystemSetting. The switches and the summary label are created once in the constructor and moved
 * into their cells when makeCell builds them. The sound switch and the two sound rows share a
 * single stored value, voice, where 0 is off; soundKind_ remembers the last kind so that switching
 * on again restores it. Switch handlers save at once, while a chosen sound kind is saved when the
 * screen disappears.
 */
#include "viewController/settings/MessageSettingController.h"

#include "Facade/LogicManager.h"
#include "LogicManager/SystemSetting.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/QwShopUtility.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "viewController/settings/MsgDndTimeSettingViewController.h"
#include "viewController/settings/StaticTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// A change the store did not keep is lost once the screen goes: the agent is told.
void saveSettings(SystemSetting& setting) {
    if (!setting.saveSetting()) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
    }
}

// Rows of section 0: the sound switch, the two sound kinds, vibration.
constexpr int kSoundKindRow1 = 1;
// These row numbers are also the values stored as voice, so moving the two rows would change the
// meaning of settings already saved.
constexpr int kSoundKindRow2 = 2;
// Row of section 1 that shows the do-not-disturb summary.
constexpr int kDndRow = 2;

QString onOff(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Puts an existing switch at the right edge of a new text cell. The row itself is not selectable,
// as the switch takes the clicks.
TableViewCell* switchCell(const QString& identifier, const QString& text, QCheckBox* box) {
    auto* cell = StaticTable::textCell(identifier, text, false);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->addStretch();
    box->setParent(cell);
    // setParent hides a widget, so it has to be shown again. From here on the cell is the switch's
    // parent and deletes it when it is deleted itself.
    box->show();
    layout->addWidget(box);
    return cell;
}

} // namespace

MessageSettingController::MessageSettingController(SystemSetting& setting, LogicManager& logic,
                                                   std::shared_ptr<Session> session)
    : setting_(setting), logic_(logic), session_(std::move(session)) {
    setTitle(QStringLiteral("消息设置"));
    setHidesBottomBarWhenPushed(true);
    // Pairs the address of each field with its object name, so one loop can create, name and hide
    // all the switches until a cell takes them.
    const QList<std::pair<QCheckBox**, const char*>> boxes{{&sVoice, "sVoice"},
                                                           {&sShake, "sShake"},
                                                           {&sKeepOnline, "sKeepOnline"},
                                                           {&sNewMsgNotice, "sNewMsgNotice"}};
    for (const auto& [box, name] : boxes) {
        *box = new Switch(this);
        (*box)->setObjectName(QLatin1String(name));
        (*box)->hide();
    }
    dndTimeSettingLabel = new QLabel(this);
    dndTimeSettingLabel->setObjectName(QStringLiteral("dndTimeSettingLabel"));
    dndTimeSettingLabel->hide();
    // clicked is emitted for the user's action but not for setChecked, so filling the switches in
    // viewDidLoad does not run these handlers, play samples or save anything.
    connect(sVoice, &QCheckBox::clicked, this, &MessageSettingController::switchVoice);
    connect(sShake, &QCheckBox::clicked, this, &MessageSettingController::switchShake);
    connect(sKeepOnline, &QCheckBox::clicked, this, &MessageSettingController::switchBackOnline);
    connect(sNewMsgNotice, &QCheckBox::clicked, this, &MessageSettingController::switchAlwaysNew);
}

QString MessageSettingController::dndSummary(bool enabled, quint32 start, quint32 end) {
    if (!enabled) {
        return QStringLiteral("关闭");
    }
    return QStringLiteral("%1 至 %2")
        .arg(SystemSetting::msgDndTimeToNSString(start), SystemSetting::msgDndTimeToNSString(end));
}

void MessageSettingController::viewDidLoad() {
    tableView()->setBackgroundColor(Theme::kBackground);
    sVoice->setChecked(setting_.voice() != 0);
    // A stored 0 says only that sound is off, not which kind was used, so soundKind_ then keeps
    // its initial value.
    if (setting_.voice() != 0) {
        soundKind_ = setting_.voice();
    }
    sShake->setChecked(setting_.shakeNoitce());
    sNewMsgNotice->setChecked(setting_.noticeNewMsgalways());
    sKeepOnline->setChecked(setting_.keepOnline());
    tableView()->reloadData();
    configMsgDndTime();
    // Comes after reloadData because it marks cells of the table, and skips rows that have no cell
    // yet.
    markSoundKind();
}

void MessageSettingController::viewWillAppear(bool animated) {
    QWBaseTableController::viewWillAppear(animated);
    // Run on each appearance, since the do-not-disturb screen opened from here may have changed
    // the times in the meantime.
    configMsgDndTime();
}

void MessageSettingController::viewWillDisappear(bool animated) {
    QWBaseTableController::viewWillDisappear(animated);
    // The save that a newly chosen sound kind depends on: didSelectRowAtIndexPath changes voice
    // without saving it.
    saveSettings(setting_);
}

void MessageSettingController::configMsgDndTime() {
    dndTimeSettingLabel->setText(
        dndSummary(setting_.msgDndTimeEnable(), setting_.msgDndStartTime(), setting_.msgDndEndTime()));
}

int MessageSettingController::numberOfRowsInSection(TableView*, int section) {
    return section == 0 ? 4 : 3;
}

TableViewCell* MessageSettingController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return StaticTable::cell(table, indexPath,
                             [&](const QString& identifier) { return makeCell(identifier, indexPath); });
}

// Builds the cell for one row. The last row of each section is handled after its switch statement:
// vibration in section 0, the do-not-disturb summary in section 1.
TableViewCell* MessageSettingController::makeCell(const QString& identifier, const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        switch (indexPath.row) {
        case 0:
            return switchCell(identifier, QStringLiteral("新消息声音"), sVoice);
        case kSoundKindRow1:
            return StaticTable::textCell(identifier, QStringLiteral("提示音一"), false);
        case kSoundKindRow2:
            return StaticTable::textCell(identifier, QStringLiteral("提示音二"), false);
        }
        return switchCell(identifier, QStringLiteral("振动"), sShake);
    }
    switch (indexPath.row) {
    case 0:
        return switchCell(identifier, QStringLiteral("后台在线"), sKeepOnline);
    case 1:
        return switchCell(identifier, QStringLiteral("电脑在线时也提醒新消息"), sNewMsgNotice);
    }
    auto* cell = StaticTable::textCell(identifier, QStringLiteral("消息免打扰时段"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, 30, 0);
    layout->addStretch();
    dndTimeSettingLabel->setParent(cell);
    dndTimeSettingLabel->setFont(Theme::font(14));
    dndTimeSettingLabel->show();
    layout->addWidget(dndTimeSettingLabel);
    return cell;
}

void MessageSettingController::markSoundKind() {
    const quint32 voice = setting_.voice();
    for (int row : {kSoundKindRow1, kSoundKindRow2}) {
        if (TableViewCell* cell = tableView()->cellForRowAtIndexPath({0, row})) {
            // With voice 2 the second sound row gets the checkmark and the first loses it; with
            // voice 0 neither has one.
            const bool chosen = voice != 0 && static_cast<int>(voice) == row;
            cell->setAccessoryType(chosen ? TableViewCell::Accessory::Checkmark
                                          : TableViewCell::Accessory::None);
        }
    }
}

void MessageSettingController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    if (indexPath.section == 0 && (indexPath.row == kSoundKindRow1 || indexPath.row == kSoundKindRow2)) {
        // While sound is off, a tap on a sound row changes nothing; setting a kind here would turn
        // sound on behind the switch's back.
        if (setting_.voice() != 0) {
            soundKind_ = static_cast<quint32>(indexPath.row);
            setting_.setVoice(soundKind_);
            markSoundKind();
        }
        return;
    }
    if (indexPath.section == 1 && indexPath.row == kDndRow) {
        if (NavigationController* nav = navigationController()) {
            nav->pushViewController(new MsgDndTimeSettingViewController(session_), true);
        }
    }
}

// Off stores 0 but leaves soundKind_ alone: with kind 2 chosen, off stores 0 and on stores 2
// again. markSoundKind then brings the checkmarks in line.
void MessageSettingController::switchVoice(bool on) {
    Log::info(QStringLiteral("声音开关:%1").arg(onOff(on)));
    if (on) {
        setting_.setVoice(soundKind_);
        // Plays a sample so the agent hears that sound is on. A failure is only logged, and the
        // setting is still saved.
        if (!QwShopUtility::playAlert(QStringLiteral("msg"), QStringLiteral("wav"))) {
            Log::info(QStringLiteral("the sample alert did not play"));
        }
    } else {
        setting_.setVoice(0);
    }
    saveSettings(setting_);
    markSoundKind();
}

void MessageSettingController::switchShake(bool on) {
    Log::info(QStringLiteral("振动开关:%1").arg(onOff(on)));
    setting_.setShakeNoitce(on);
    // The sample vibration runs only when switching on, because && stops at a false "on".
    if (on && !QwShopUtility::playShark()) {
        Log::info(QStringLiteral("the sample vibration did not run"));
    }
    saveSettings(setting_);
}

void MessageSettingController::switchBackOnline(bool on) {
    Log::info(QStringLiteral("后台在线开关:%1").arg(onOff(on)));
    setting_.setKeepOnline(on);
    saveSettings(setting_);
    // Called after the local save and whatever its result, so a failed save does not hold this
    // back.
    logic_.sendSetPushApns(on);
}

void MessageSettingController::switchAlwaysNew(bool on) {
    setting_.setNoticeNewMsgalways(on);
    saveSettings(setting_);
}
