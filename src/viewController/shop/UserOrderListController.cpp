/*
 * Lists one customer's orders and opens an order's detail on a tap. The customer has to be set
 * before viewDidLoad, which starts the load; the presenter's changed signal then refreshes the
 * table. The table has three states: no row until an answer has come, one placeholder row for an
 * empty answer, else one row per order.
 */
#include "viewController/shop/UserOrderListController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/UserOrderListCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"
#include "viewController/shop/OrderDetailVC.h"

UserOrderListController::UserOrderListController(QWidget* parent)
    : QWBaseTableController(parent), list_(new UserOrderList(CurrentSession::current(), this)) {
    setTitle(QStringLiteral("订单列表"));
    setHidesBottomBarWhenPushed(true);
    tableView()->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView()->registerCell(UserOrderListCell::kReuseIdentifier, [] { return new UserOrderListCell(); });
    showPresenterNotices(*list_, this);
    connect(list_, &UserOrderList::changed, this, [this] {
        // Switched before the reload, so that the placeholder row cannot be selected while order
        // rows can.
        tableView()->setAllowsSelection(!list_->rows().isEmpty());
        tableView()->reloadData();
    });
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
    // Without a customer, or one without a raw pin, the presenter is given an empty pin. Setting
    // the customer later only replaces userModel_ and does not load again.
    list_->load(userModel_ ? userModel_->rawPin.value_or(QString()) : QString());
}

int UserOrderListController::numberOfRowsInSection(TableView*, int) {
    const int rows = static_cast<int>(list_->rows().size());
    // 3 orders give 3 rows; none gives 1 once answered and 0 before, so the "no orders" text does
    // not show while the answer is pending.
    return rows > 0 ? rows : (list_->answered() ? 1 : 0);
}

int UserOrderListController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    // The placeholder takes the whole viewport, as this table has no header to subtract.
    return list_->rows().isEmpty() ? table->viewport()->height() : UserOrderListCell::kHeight;
}

TableViewCell* UserOrderListController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // Keeps at() below from being called on an empty list, where the placeholder's row 0 does not
    // exist.
    if (list_->rows().isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关订单"));
        return empty;
    }
    auto* cell = static_cast<UserOrderListCell*>(
        table->dequeueReusableCellWithIdentifier(UserOrderListCell::kReuseIdentifier));
    cell->configWithDic(list_->rows().at(indexPath.row));
    return cell;
}

void UserOrderListController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // Done before the early return, so the highlight goes away even when no detail is opened.
    table->deselectRowAtIndexPath(indexPath);
    if (list_->rows().isEmpty() || !navigationController()) {
        return;
    }
    auto* detail = new OrderDetailVC();
    // Order id and customer are handed over before the push, so the detail has both when it
    // appears; with no customer set it gets the order id alone.
    detail->setOrderId(list_->rows().at(indexPath.row).orderId);
    if (userModel_) {
        detail->setUser(*userModel_);
    }
    navigationController()->pushViewController(detail, true);
}
