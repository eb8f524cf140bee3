#include "viewController/settings/TalkSettingController.h"
#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/SystemSetting.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "viewController/settings/ChatDataCleaner.h"
#include "viewController/settings/StaticTable.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace {

// A change the store did not keep is lost once the screen goes: the agent is told.
void saveSettings(SystemSetting& setting) {
    if (!setting.saveSetting()) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
    }
}

// The outcome of a clearing: its success toast, or the error in its place.
void report(bool ok, const QString& success, const QString& what) {
    if (ok) {
        CDQWProgressHUD::showAutoDissmissHUDByText(success);
        return;
    }
    Log::info(QStringLiteral("error: %1 failed").arg(what));
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("%1失败，请稍后重试").arg(what));
}

} // namespace

TalkSettingController::TalkSettingController(std::shared_ptr<Session> session, SystemSetting& setting,
                                             LogicManager& logic)
    : session_(std::move(session)), setting_(setting), logic_(logic) {
    setTitle(QStringLiteral("聊天设置"));
    setHidesBottomBarWhenPushed(true);
    sRemoteMsg = new Switch(this);
    sRemoteMsg->setObjectName(QStringLiteral("sRemoteMsg"));
    sRemoteMsg->hide();
    connect(sRemoteMsg, &QCheckBox::clicked, this, &TalkSettingController::switchRemoteMsg);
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
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(15, 0, 15, 0);
        layout->addStretch();
        sRemoteMsg->setParent(cell);
        sRemoteMsg->show();
        layout->addWidget(sRemoteMsg);
        return cell;
    }
    const QString texts[] = {QStringLiteral("清空聊天列表"), QStringLiteral("清空所有聊天记录"),
                             QStringLiteral("清空本地缓存")};
    return StaticTable::textCell(identifier, texts[indexPath.row], false);
}

void TalkSettingController::switchRemoteMsg(bool on) {
    Log::info(QStringLiteral("拉取漫游消息:%1").arg(on ? 1 : 0));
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
            [session = session_] {
                Log::info(QStringLiteral("用户清空聊天列表"));
                const std::shared_ptr<store::Store> store = session ? session->store() : nullptr;
                report(store && ChatDataCleaner::clearList(*store), QStringLiteral("清空聊天列表成功"),
                       QStringLiteral("清空聊天列表"));
            },
            this);
        return;
    case ClearRecords: {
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
            [&logic = logic_] {
                Log::info(QStringLiteral("用户清空本地缓存"));
                report(ChatDataCleaner::clearPictureCache(logic.getPicDir()),
                       QStringLiteral("清空本地缓存成功"), QStringLiteral("清空本地缓存"));
            },
            this);
        return;
    }
    Log::info(QStringLiteral("无对应处理"));
}

void TalkSettingController::clearAllMsg() {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    report(store && ChatDataCleaner::clearAllRecords(*store), QStringLiteral("清空所有聊天记录成功"),
           QStringLiteral("清空所有聊天记录"));
}
