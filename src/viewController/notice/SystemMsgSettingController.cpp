#include "viewController/notice/SystemMsgSettingController.h"

#include "DBModel/SystemMessageGroupDB.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "viewController/notice/SystemNoticeActions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SystemMsgSettingController::SystemMsgSettingController(std::shared_ptr<store::Store> store,
                                                       store::ObjectId group, QWidget* parent)
    : QWBaseController(parent), store_(std::move(store)), group_(group) {
    setTitle(QStringLiteral("设置"));
    setHidesBottomBarWhenPushed(true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("SystemMsgSettingController { background: #F0F0F0; }"));
    imgGroup = new ImageView(this);
    imgGroup->setFixedSize(46, 46);
    labelName = new QLabel(this);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setFont(Theme::font(16));
    labelTip = new QLabel(this);
    labelTip->setObjectName(QStringLiteral("labelTip"));
    labelTip->setFont(Theme::font(13));
    labelTip->setStyleSheet(QStringLiteral("color: #888888;"));
    sNotice = new Switch(this);
    sNotice->setObjectName(QStringLiteral("sNotice"));
    auto* noticeLabel = new QLabel(QStringLiteral("新消息提醒"), this);
    noticeLabel->setFont(Theme::font(15));
    btnClear = new QPushButton(QStringLiteral("删除消息记录"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setFont(Theme::font(15));
    btnClear->setStyleSheet(
        QStringLiteral("color: #F43D30; background: white; border: none; padding: 10px;"));

    auto* head = new QHBoxLayout();
    head->addWidget(imgGroup);
    auto* names = new QVBoxLayout();
    names->addWidget(labelName);
    names->addWidget(labelTip);
    head->addLayout(names, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);
    layout->addLayout(head);
    auto* noticeRow = new QHBoxLayout();
    noticeRow->addWidget(noticeLabel, 1);
    noticeRow->addWidget(sNotice);
    layout->addLayout(noticeRow);
    layout->addWidget(btnClear);
    layout->addStretch();
    connect(sNotice, &QCheckBox::clicked, this, &SystemMsgSettingController::tapNotice);
    connect(btnClear, &QPushButton::clicked, this, &SystemMsgSettingController::tapClearSysMsg);
}

void SystemMsgSettingController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    const std::optional<SystemMessageGroupDB> group =
        store_ ? store_->main().get<SystemMessageGroupDB>(group_) : std::nullopt;
    if (group) {
        UIImageViewLoading::setImageWithString(imgGroup, group->getGroupPic());
        labelName->setText(group->getGroupName());
        labelTip->setText(group->getTips());
    }
    readSystemSetting();
}

void SystemMsgSettingController::readSystemSetting() {
    const std::optional<SystemMessageGroupDB> group =
        store_ ? store_->main().get<SystemMessageGroupDB>(group_) : std::nullopt;
    sNotice->setChecked(group && group->playBeen.value_or(false));
}

void SystemMsgSettingController::tapNotice(bool on) {
    Log::info(QStringLiteral("用户 %1 系统消息:%2")
                  .arg(on ? QStringLiteral("打开") : QStringLiteral("关闭"), labelName->text()));
    if (!store_ || !SystemNoticeActions::setNotify(*store_, group_, on)) {
        Log::info(QStringLiteral("notice settings: the switch could not be saved"));
        readSystemSetting();
    }
}

void SystemMsgSettingController::tapClearSysMsg() {
    QPointer<SystemMsgSettingController> self(this);
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("请确认是否删除消息记录"), QStringLiteral("取消"), QStringLiteral("确定"),
        [self] {
            if (!self || !self->store_) {
                return;
            }
            Log::info(QStringLiteral("用户确定删除系统消息"));
            if (!SystemNoticeActions::deleteNotices(*self->store_, self->group_)) {
                Log::info(QStringLiteral("notice settings: the notices could not be deleted"));
            }
        },
        this);
}
