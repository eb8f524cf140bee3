/*
 * Shows the roaming-message switch and the three clearing rows of the chat settings. The switch
 * writes straight to the shared settings and saves at once, with a toast if saving fails. The
 * clearing rows go through a confirmation sheet to the ChatDataCleaner, whose notices are
 * connected to this screen in the constructor. Row texts and actions both depend on the order of
 * ClearRow.
 */
#include "viewController/settings/TalkSettingController.h"

#include "LogicManager/SystemSetting.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "platform/log/Log.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "presenter/settings/ChatDataCleaner.h"
#include "view/PresenterNotices.h"
#include "viewController/settings/StaticTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>

namespace {

// A change the store did not keep is lost once the screen goes: the agent is told.
void saveSettings(SystemSetting& setting) {
    if (!setting.saveSetting()) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
    }
}

} // namespace

TalkSettingController::TalkSettingController(std::shared_ptr<Session> session, SystemSetting& setting)
    : cleaner_(new ChatDataCleaner(std::move(session), this)), setting_(setting) {
    setTitle(QStringLiteral("聊天设置"));
    setHidesBottomBarWhenPushed(true);
    sRemoteMsg = new Switch(this);
    sRemoteMsg->setObjectName(QStringLiteral("sRemoteMsg"));
    sRemoteMsg->hide();
    // clicked is emitted for the agent's own action but not for setChecked(), so loading the
    // stored value in viewDidLoad does not trigger a save.
    connect(sRemoteMsg, &QCheckBox::clicked, this, &TalkSettingController::switchRemoteMsg);
    showPresenterNotices(*cleaner_, this);
}

void TalkSettingController::viewDidLoad() {
    tableView()->setBackgroundColor(Theme::kBackground);
    sRemoteMsg->setChecked(setting_.getRemoteMsg());
    tableView()->reloadData();
}

TableViewCell* TalkSettingController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return StaticTable::cell(table, indexPath,
                             [&](const QString& identifier) { return makeCell(identifier, indexPath); });
}

TableViewCell* TalkSettingController::makeCell(const QString& identifier, const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto* cell = StaticTable::textCell(identifier, QStringLiteral("登录后拉取漫游消息"), false);
        // This row acts through its switch alone; didSelectRowAtIndexPath ignores section 0 as
        // well.
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(15, 0, 15, 0);
        layout->addStretch();
        // The screen's single switch moves into the cell, and needs show() because the constructor
        // hid it.
        sRemoteMsg->setParent(cell);
        sRemoteMsg->show();
        layout->addWidget(sRemoteMsg);
        return cell;
    }
    const QString texts[] = {QStringLiteral("清空聊天列表"), QStringLiteral("清空所有聊天记录"),
                             QStringLiteral("清空本地缓存")};
    // The order must match ClearRow. The plain array has no bounds check and relies on
    // numberOfRowsInSection answering 3 for this section, which keeps the row within 0 to 2.
    return StaticTable::textCell(identifier, texts[indexPath.row], false);
}

void TalkSettingController::switchRemoteMsg(bool on) {
    Log::info(QStringLiteral("拉取漫游消息:%1").arg(on ? 1 : 0));
    // Changes nothing after a click, but keeps the switch in step with the setting when this
    // method is called directly.
    sRemoteMsg->setChecked(on);
    setting_.setGetRemoteMsg(on);
    saveSettings(setting_);
}

void TalkSettingController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    if (indexPath.section != 1) {
        return;
    }
    switch (indexPath.row) {
    case ClearList:
        QWShopAcitonSheet::showWithTitle(
            QStringLiteral("确定要清空聊天列表"), QStringLiteral("取消"), QStringLiteral("清空聊天列表"),
            [cleaner = QPointer<ChatDataCleaner>(cleaner_)] {
                if (cleaner) {
                    cleaner->clearChatList();
                }
            },
            this);
        return;
    case ClearRecords: {
        // Guards the screen in the same way, because this confirmation goes through the
        // controller's own clearAllMsg. The log line is written even if the screen no longer
        // exists.
        QPointer<TalkSettingController> self(this);
        QWShopAcitonSheet::showWithTitle(
            QStringLiteral("确定要清空本地的所有聊天记录"), QStringLiteral("取消"),
            QStringLiteral("清空所有聊天记录"),
            [self] {
                Log::info(QStringLiteral("用户清空所有聊天记录"));
                if (self) {
                    self->clearAllMsg();
                }
            },
            this);
        return;
    }
    case ClearCache:
        QWShopAcitonSheet::showWithTitle(
            QStringLiteral("确定要清空本地缓存"), QStringLiteral("取消"), QStringLiteral("清空本地缓存"),
            [cleaner = QPointer<ChatDataCleaner>(cleaner_)] {
                if (cleaner) {
                    cleaner->clearCache();
                }
            },
            this);
        return;
    }
    // Reached only for a row number outside ClearRow.
    Log::info(QStringLiteral("无对应处理"));
}

void TalkSettingController::clearAllMsg() {
    cleaner_->clearAllMsg();
}
