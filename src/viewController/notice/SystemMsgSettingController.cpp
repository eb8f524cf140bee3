/*
 * Builds the settings screen of one notice group and joins its widgets to presenter_. viewDidLoad
 * fills the picture, name, tip and switch from the presenter; from then on taps reach it through
 * tapNotice and tapClearSysMsg, and its notifyChanged signal sets the switch. The screen keeps no
 * copy of the setting beyond the switch's own state, so the presenter is the place to read it
 * from.
 */
#include "viewController/notice/SystemMsgSettingController.h"

#include "UI_Extensions/QWShopAcitonSheet.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "platform/log/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "presenter/notice/NoticeGroupSettings.h"
#include "view/PresenterNotices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SystemMsgSettingController::SystemMsgSettingController(std::shared_ptr<store::Store> store,
                                                       store::ObjectId group, QWidget* parent)
    : QWBaseController(parent), presenter_(new NoticeGroupSettings(std::move(store), group, this)) {
    setTitle(QStringLiteral("设置"));
    setHidesBottomBarWhenPushed(true);
    // A QWidget subclass does not paint a style sheet background unless this attribute is set. The
    // class name as selector keeps the grey off the child widgets.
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
    // Takes the spare height, so that the rows stay together at the top.
    layout->addStretch();
    // setChecked does not emit clicked, so setting the switch from code does not run tapNotice and
    // writes nothing back to the presenter.
    connect(sNotice, &QCheckBox::clicked, this, &SystemMsgSettingController::tapNotice);
    connect(btnClear, &QPushButton::clicked, this, &SystemMsgSettingController::tapClearSysMsg);
    showPresenterNotices(*presenter_, this);
    connect(presenter_, &NoticeGroupSettings::notifyChanged, sNotice, &QCheckBox::setChecked);
}

void SystemMsgSettingController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    // Without a head the picture and both labels stay blank, but the switch is still read below.
    if (const std::optional<NoticeGroupSettings::Head> head = presenter_->head()) {
        UIImageViewLoading::setImageWithString(imgGroup, head->picture);
        labelName->setText(head->name);
        labelTip->setText(head->tips);
    }
    readSystemSetting();
}

void SystemMsgSettingController::readSystemSetting() {
    sNotice->setChecked(presenter_->notifies());
}

void SystemMsgSettingController::tapNotice(bool on) {
    // One arg call fills both places in a single pass, so a "%1" inside a group's name stays plain
    // text. Switching on for a group shown as "订单" logs "用户 打开 系统消息:订单".
    Log::info(QStringLiteral("用户 %1 系统消息:%2")
                  .arg(on ? QStringLiteral("打开") : QStringLiteral("关闭"), labelName->text()));
    presenter_->setNotify(on);
}

void SystemMsgSettingController::tapClearSysMsg() {
    // The screen may be gone by the time the sheet is answered; the pointer is then null and
    // nothing is deleted.
    QPointer<SystemMsgSettingController> self(this);
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("请确认是否删除消息记录"), QStringLiteral("取消"), QStringLiteral("确定"),
        [self] {
            if (self) {
                self->presenter_->deleteNotices();
            }
        },
        this);
}
