/*
 * Lists the orders of one day, or those found by a search for an order number, and leads on to the
 * order's details or the customer's chat. The list_ object holds the day and the rows; its changed
 * signal updates the load-more state and reloads the table. Each change of day runs through
 * changeDay, which also renews the date text and the next-day segment. The width of the segments
 * depends on whether that one shows, so a change of day lays the bar out again.
 */
#include "viewController/shop/OrderListController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/OrderListCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/OrderDayList.h"
#include "presenter/shop/ShopDateRules.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"
#include "viewController/shop/OrderDetailVC.h"
#include "viewController/shop/ShopChatOpener.h"

#include <QLineEdit>
#include <QPushButton>

// list_ starts with the session and the date of this moment and is deleted with the screen as its
// Qt child.
OrderListController::OrderListController(QWidget* parent)
    : QWBaseController(parent),
      list_(new OrderDayList(CurrentSession::current(), ShopDateRules::today(), this)) {
    setTitle(QStringLiteral("订单管理"));
    setHidesBottomBarWhenPushed(true);
    segPrevious = new QPushButton(QStringLiteral("前一日"), this);
    segPrevious->setObjectName(QStringLiteral("segPrevious"));
    btnCurrentDay = new QPushButton(this);
    btnCurrentDay->setObjectName(QStringLiteral("btnCurrentDay"));
    segNext = new QPushButton(QStringLiteral("后一日"), this);
    segNext->setObjectName(QStringLiteral("segNext"));
    for (QPushButton* b : {segPrevious, btnCurrentDay, segNext}) {
        b->setFont(Theme::font(14));
        b->setStyleSheet(
            QStringLiteral("QPushButton{background:white;color:#4A6CB9;border:1px solid #4A6CB9;}"));
    }
    // Replaces the style the loop has just given to all three, so the middle segment stands out;
    // it must stay after the loop.
    btnCurrentDay->setStyleSheet(
        QStringLiteral("QPushButton{background:#4A6CB9;color:white;border:1px solid #4A6CB9;}"));
    textOrder = new QLineEdit(this);
    textOrder->setObjectName(QStringLiteral("textOrder"));
    textOrder->setPlaceholderText(QStringLiteral("请输入订单号"));
    textOrder->setFont(Theme::font(14));
    btnSearch = new QPushButton(QStringLiteral("搜索"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setFont(Theme::font(14));
    tableView = new TableView(this);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(OrderListCell::kReuseIdentifier, [] { return new OrderListCell(); });
    // The numbers count the segments from left to right and are what tapSeg tells them apart by.
    connect(segPrevious, &QPushButton::clicked, this, [this] { tapSeg(0); });
    connect(btnCurrentDay, &QPushButton::clicked, this, [this] { tapSeg(1); });
    connect(segNext, &QPushButton::clicked, this, [this] { tapSeg(2); });
    connect(btnSearch, &QPushButton::clicked, this, &OrderListController::tapSearch);
    connect(textOrder, &QLineEdit::returnPressed, this, &OrderListController::tapSearch);
    // The indicator is stopped before the no-more state is set. That state is written on every
    // change in both directions, so a list that has reached its end doesn't block loading for the
    // next day chosen.
    connect(list_, &OrderDayList::changed, this, [this] {
        tableView->endLoadingMore();
        tableView->setNoMoreData(!list_->hasMore());
        tableView->reloadData();
    });
    showPresenterNotices(*list_, this);
}

void OrderListController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("showOrderList"),
                               [] { return new OrderListController(); });
}

// The load-more handler is in place before changeDay sets the first day. Going through changeDay
// also gives the date button its first text.
void OrderListController::viewDidLoad() {
    tableView->setLoadMoreHandler([this] { list_->loadMore(); });
    tableView->reloadData();
    changeDay(ShopDateRules::today());
}

void OrderListController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    layoutViews();
}

// Must run again whenever segNext is shown or hidden, not just on a resize. At a width of 380 the
// segments share 360 pixels: 120 each for three, 180 each for two, so the bar is filled either
// way.
void OrderListController::layoutViews() {
    const int w = width();
    const int segments = segNext->isVisible() ? 3 : 2;
    const int segWidth = (w - 20) / segments;
    segPrevious->setGeometry(10, 5, segWidth, 30);
    btnCurrentDay->setGeometry(10 + segWidth, 5, segWidth, 30);
    segNext->setGeometry(10 + 2 * segWidth, 5, segWidth, 30);
    textOrder->setGeometry(10, 43, w - 90, 30);
    btnSearch->setGeometry(w - 75, 43, 65, 30);
    tableView->setGeometry(0, kBarsHeight, w, height() - kBarsHeight);
}

// The day goes into list_ first because judgeSegment reads it from there. The button shows month
// and day without the year: 5 March becomes "03-05".
void OrderListController::changeDay(const QDate& day) {
    list_->setDay(day);
    btnCurrentDay->setText(day.toString(QStringLiteral("MM-dd")));
    judgeSegment();
}

void OrderListController::judgeSegment() {
    // "后一日" shows while the day is not today (a future day picked in the picker included).
    segNext->setVisible(list_->day() != ShopDateRules::today());
    // Comes after setVisible because the layout counts the segments by that visibility.
    layoutViews();
}

// Steps start from the day in list_, so repeated taps add up: two taps on the left segment from
// 03-01 lead to the day before the last of February. Any index other than 0 and 2 opens the
// picker.
void OrderListController::tapSeg(int index) {
    if (index == 0) {
        changeDay(ShopDateRules::stepDays(list_->day(), -1));
    } else if (index == 2) {
        changeDay(ShopDateRules::stepDays(list_->day(), 1));
    } else {
        // No date range is set, so days after today can be picked too. The time of noon is
        // discarded in the callback.
        datePicker_ = PickerSheet::date(QStringLiteral("请选择日期"), QDateTime(list_->day(), QTime(12, 0)),
                                        false, [this](const QDateTime& picked) { changeDay(picked.date()); });
        datePicker_->show(this);
    }
}

// Reached from the button and from the return key. The text is passed on just as it was typed,
// empty included.
void OrderListController::tapSearch() {
    textOrder->clearFocus();
    list_->search(textOrder->text());
}

// An empty list gives one row for the notice once an answer is there and none before, so the
// notice doesn't show while the first answer is awaited.
int OrderListController::numberOfRowsInSection(TableView*, int) {
    const int rows = static_cast<int>(list_->rows().size());
    return rows > 0 ? rows : (list_->answered() ? 1 : 0);
}

int OrderListController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return list_->rows().isEmpty() ? table->viewport()->height() : OrderListCell::kHeight;
}

TableViewCell* OrderListController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // Row 0 is the notice when the list is empty, so rows().at() must not be reached in that case.
    if (list_->rows().isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关订单"));
        return empty;
    }
    auto* cell = static_cast<OrderListCell*>(
        table->dequeueReusableCellWithIdentifier(OrderListCell::kReuseIdentifier));
    // Set each time a cell is handed out, because a dequeued cell may be new and have no callback
    // yet. It captures nothing, so it doesn't depend on this screen.
    cell->onChat = [](const QString& pin, const QString& app) { ShopChatOpener::openCustomerChat(pin, app); };
    cell->configWithModel(list_->rows().at(indexPath.row));
    return cell;
}

void OrderListController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    if (list_->rows().isEmpty()) {
        return;
    }
    const QString orderId = list_->rows().at(indexPath.row).orderId;
    // Checked before the detail screen is created: without a parent or a navigation controller to
    // take it, nothing would own the new object.
    if (orderId.isEmpty() || !navigationController()) {
        return;
    }
    auto* detail = new OrderDetailVC();
    // The order number has to be there before the push, since the detail screen loads in its
    // viewDidLoad. No customer is set, so its send and chat buttons stay hidden.
    detail->setOrderId(orderId);
    navigationController()->pushViewController(detail, true);
}
