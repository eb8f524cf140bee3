/*
 * Builds a profile page as a fixed table of three sections: the user's details, the action rows
 * and a button. The picture, labels and button are created once, hidden, in the constructor,
 * filled in viewDidLoad and moved into their cells when makeCell builds them. The user and the
 * fromTalk flag therefore have to be set before the screen loads. Row taps go through
 * didSelectRowAtIndexPath, which stops when there is no user; the private actions rely on that
 * check and dereference userModel_ without one of their own.
 */
#include "viewController/Profile/CustomerInfo.h"

#include "Facade/ChatLogic.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/PartnerScreen.h"
#include "viewController/settings/StaticTable.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kInfoRowHeight = 96;
constexpr int kButtonRowHeight = 64;
constexpr int kHeadSide = 40;

// The send-message row: the button alone on the list's background.
class ButtonRowCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;

protected:
    // Left empty so that nothing the base cell would paint appears; the button is a child widget
    // and still paints itself.
    void paintEvent(QPaintEvent*) override {}
};

// The label starts hidden because its first parent is the screen itself, where it would otherwise
// show up outside any row. Plain text format matters for user-supplied strings: a nickname such as
// "<b>x</b>" is shown as typed, while QLabel's default would detect it as markup.
QLabel* infoLabel(QWidget* parent, const QString& name, int pointSize, bool bold, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(Theme::font(pointSize, bold));
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->hide();
    return label;
}

} // namespace

CustomerInfo::CustomerInfo() {
    setTitle(QStringLiteral("详细资料"));
    setHidesBottomBarWhenPushed(true);
    imgHead = new ImageView(this);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    imgHead->hide();
    labelName = infoLabel(this, QStringLiteral("labelName"), 16, true, Theme::kText);
    labelNick = infoLabel(this, QStringLiteral("labelNick"), 13, false, Theme::kDetailText);
    labelSign = infoLabel(this, QStringLiteral("labelSign"), 13, false, Theme::kDetailText);
    btnSendMsg = new QPushButton(QStringLiteral("发消息"), this);
    btnSendMsg->setObjectName(QStringLiteral("btnSendMsg"));
    btnSendMsg->setFont(Theme::font(16));
    btnSendMsg->hide();
    connect(btnSendMsg, &QPushButton::clicked, this, [this] { tapSendMsg(); });
}

void CustomerInfo::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("showCustomInfo"),
                               [] { return new CustomerInfo(); });
}

// Copies the user's fields into the labels once. A later setUserModel changes what the row actions
// work on but not the texts shown here. Without a user, an empty UserDB stands in and missing
// fields become empty strings.
void CustomerInfo::viewDidLoad() {
    tableView()->setBackgroundColor(Theme::kBackground);
    const UserDB user = userModel_.value_or(UserDB());
    labelName->setText(user.nick.value_or(QString()));
    labelNick->setText(user.rawPin.value_or(QString()));
    labelSign->setText(user.sign.value_or(QString()));
    imgHead->setFixedSize(kHeadSide, kHeadSide);
    imgHead->setContentMode(ImageView::ContentMode::AspectFill);
    // The radius is half of kHeadSide (40 / 2 = 20), which rounds the square picture to a circle;
    // change the two together.
    UIViewExpand::showCornerRadius(imgHead, 20);
    UIImageViewLoading::setImageWithString(imgHead, user.headImg.value_or(QString()),
                                           QStringLiteral("defaultHead"));
    if (fromTalk_) {
        btnSendMsg->hide();
    } else {
        btnSendMsg->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:none;"
                                                 "border-radius:3px;}QPushButton:pressed{background:%2;}")
                                      .arg(Theme::kBrandBlue.name(), Theme::kBrandBlue.darker(120).name()));
    }
    tableView()->reloadData();
}

int CustomerInfo::numberOfRowsInSection(TableView*, int section) {
    if (section != 1) {
        return 1;
    }
    // A colleague gets only the first two rows, copy and clear, since the third is about orders.
    // With no user set the count is 3, but taps on those rows do nothing.
    return userModel_ && userModel_->isMate() ? 2 : 3;
}

int CustomerInfo::heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    switch (indexPath.section) {
    case 0:
        return kInfoRowHeight;
    case 2:
        return kButtonRowHeight;
    default:
        return QWBaseTableController::heightForRowAtIndexPath(table, indexPath);
    }
}

TableViewCell* CustomerInfo::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return StaticTable::cell(table, indexPath,
                             [&](const QString& identifier) { return makeCell(identifier, indexPath); });
}

// Builds the cell for one row. The picture, labels and button exist once per screen, so setParent
// moves them rather than copying them, and the cell then owns them as its Qt children.
TableViewCell* CustomerInfo::makeCell(const QString& identifier, const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto* cell = new TableViewCell(identifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        // The text starts right of the picture: 15 margin + 40 picture + 12 gap = 67. On a screen
        // 375 wide that leaves 375 - 67 - 15 = 293 for the text.
        const int textLeft = 15 + kHeadSide + 12;
        const int textWidth = UIViewExpand::screenWidth() - textLeft - 15;
        imgHead->setParent(cell);
        imgHead->move(15, (kInfoRowHeight - kHeadSide) / 2);
        labelName->setParent(cell);
        labelName->setGeometry(textLeft, 14, textWidth, 24);
        labelNick->setParent(cell);
        labelNick->setGeometry(textLeft, 40, textWidth, 20);
        labelSign->setParent(cell);
        labelSign->setGeometry(textLeft, 62, textWidth, 20);
        // QWidget::setParent hides a widget even if it was visible before, so each one has to be
        // shown again after the move.
        for (QWidget* view : {static_cast<QWidget*>(imgHead), static_cast<QWidget*>(labelName),
                              static_cast<QWidget*>(labelNick), static_cast<QWidget*>(labelSign)}) {
            view->show();
        }
        return cell;
    }
    if (indexPath.section == 2) {
        auto* cell = new ButtonRowCell(identifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        cell->setShowsSeparator(false);
        btnSendMsg->setParent(cell);
        // Top offset 20 plus height 44 gives exactly kButtonRowHeight, 64, so the button ends at
        // the row's lower edge.
        btnSendMsg->setGeometry(15, 20, UIViewExpand::screenWidth() - 30, 44);
        btnSendMsg->setVisible(!fromTalk_);
        return cell;
    }
    const QString texts[] = {QStringLiteral("复制用户名"), QStringLiteral("清空聊天记录"),
                             QStringLiteral("查看订单")};
    // The index stays in range because section 1 has at most three rows. The order of the texts
    // has to match the cases in didSelectRowAtIndexPath.
    return StaticTable::textCell(identifier, texts[indexPath.row], indexPath.row == 2);
}

void CustomerInfo::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // Deselecting comes before the early return, so a tap on a row without an action leaves no
    // highlight behind.
    table->deselectRowAtIndexPath(indexPath);
    if (indexPath.section != 1 || !userModel_) {
        return;
    }
    switch (indexPath.row) {
    case 0:
        copyUserName();
        return;
    case 1:
        clearMessages();
        return;
    case 2:
        // For a colleague the first test ends the condition, so neither the segue nor the log line
        // runs.
        if (!userModel_->isMate() && !performSegue(QStringLiteral("showUserOrderList"))) {
            Log::info(QStringLiteral("error: the customer's order list is not available"));
        }
        return;
    }
}

void CustomerInfo::copyUserName() {
    Log::info(QStringLiteral("复制用户名：%1").arg(userModel_->pin.value_or(QString())));
    // The copied value is rawPin, the same text labelNick shows; pin goes only to the log.
    const QString pin = userModel_->rawPin.value_or(QString());
    LogicManager::copyToPaste(pin);
    // Nothing was copied for an empty pin: saying so would mislead.
    if (!pin.isEmpty()) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("复制成功"));
    }
}

void CustomerInfo::clearMessages() {
    Log::info(QStringLiteral("选择清空用户消息：%1").arg(userModel_->nick.value_or(QString())));
    // The sheet's action needs only the user: it runs even when the profile is gone by then.
    const UserDB user = *userModel_;
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("请确认删除此用户的消息"), QStringLiteral("取消"), QStringLiteral("确定"),
        [user] {
            // A failed clear returns early, so the completion message appears only when
            // clearUserMessage reported success.
            if (!ChatLogic::shared()->clearUserMessage(user)) {
                LogLevel::error(
                    QStringLiteral("the messages of %1 were not cleared").arg(user.pin.value_or(QString())));
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("清空失败"));
                return;
            }
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("操作完成"));
        },
        this);
}

bool CustomerInfo::performSegue(const QString& identifier) {
    NavigationController* nav = navigationController();
    // The screen is created only when there is a navigation stack to take it, so none is left
    // without an owner.
    ViewController* screen = nav ? Storyboard::instantiate(QStringLiteral("Main"), identifier) : nullptr;
    if (!screen) {
        return false;
    }
    // Every screen this profile leads to is about the same user.
    if (auto* partnerScreen = dynamic_cast<PartnerScreen*>(screen)) {
        partnerScreen->setPartner(*userModel_);
    }
    nav->pushViewController(screen, true);
    return true;
}

void CustomerInfo::tapSendMsg() {
    Log::info(QStringLiteral("用户点击发送消息"));
    if (!fromTalk_) {
        return;
    }
    if (NavigationController* nav = navigationController()) {
        nav->popViewControllerAnimated(true);
    }
}
