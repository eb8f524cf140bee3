#include "viewController/shop/UserOrderListController.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/NSDictionary_Extend.h"
#include "cell/UserOrderListCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "request/HttpGoodsRequests.h"
#include "view/EmptyListCell.h"
#include "viewController/shop/OrderDetailVC.h"

#include <QPointer>

UserOrderListController::UserOrderListController(QWidget* parent) : QWBaseTableController(parent) {
    setTitle(QStringLiteral("订单列表"));
    setHidesBottomBarWhenPushed(true);
    tableView()->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView()->registerCell(UserOrderListCell::kReuseIdentifier, [] { return new UserOrderListCell(); });
}

void UserOrderListController::registerScreen() {
    for (const QString& identifier :
         {QStringLiteral("UserOrderListVC"), QStringLiteral("showUserOrderList")}) {
        Storyboard::registerScreen(QStringLiteral("Main"), identifier,
                                   [] { return new UserOrderListController(); });
    }
}

void UserOrderListController::viewDidLoad() {
    tableView()->reloadData();
    request();
}

void UserOrderListController::request() {
    const QString pin = userModel_ ? userModel_->rawPin.value_or(QString()) : QString();
    QPointer<UserOrderListController> self(this);
    CDQWProgressHUD::showHUD();
    HttpUserGetOrderList::requestWithPin(
        pin, 1,
        [self](const QJsonValue& data) {
            CDQWProgressHUD::hideHUD();
            if (!self) {
                return;
            }
            self->needShowEmptyCell_ = true;
            for (const QJsonValue& row : getArrayElementForKey(data.toObject(), QStringLiteral("dataList"))) {
                self->dataArray_.append(row);
            }
            self->tableView()->setAllowsSelection(!self->dataArray_.isEmpty());
            self->tableView()->reloadData();
        },
        [self](const std::optional<RequestError>&) {
            CDQWProgressHUD::hideHUD();
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("获取数据失败"));
            if (!self) {
                return;
            }
            self->needShowEmptyCell_ = true;
            self->tableView()->setAllowsSelection(!self->dataArray_.isEmpty());
            self->tableView()->reloadData();
        });
}

int UserOrderListController::numberOfRowsInSection(TableView*, int) {
    const int rows = static_cast<int>(dataArray_.size());
    return rows > 0 ? rows : (needShowEmptyCell_ ? 1 : 0);
}

int UserOrderListController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return dataArray_.isEmpty() ? table->viewport()->height() : UserOrderListCell::kHeight;
}

TableViewCell* UserOrderListController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (dataArray_.isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关订单"));
        return empty;
    }
    auto* cell = static_cast<UserOrderListCell*>(
        table->dequeueReusableCellWithIdentifier(UserOrderListCell::kReuseIdentifier));
    cell->configWithDic(dataArray_.at(indexPath.row).toObject());
    return cell;
}

void UserOrderListController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    if (dataArray_.isEmpty() || !navigationController()) {
        return;
    }
    auto* detail = new OrderDetailVC();
    detail->setOrderId(
        getStringElementForKey(dataArray_.at(indexPath.row).toObject(), QStringLiteral("orderId")));
    if (userModel_) {
        detail->setUser(*userModel_);
    }
    navigationController()->pushViewController(detail, true);
}
