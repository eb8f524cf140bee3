/*
 * Lists the customers of one day, with a bar for changing the day and a filter by mark, and opens
 * the chat with the customer that is tapped. The list_ object holds the day, the filter and the
 * rows; the table callbacks read them afresh on each call, so the screen keeps no copy. A button
 * changes list_, whose changed signal reloads the table, while requestEnded stops the refresh and
 * load-more indicators. The constructor makes all connections, so viewDidLoad can start the first
 * request.
 */
#include "viewController/shop/CustomManageController.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/UIViewExpand.h"
#include "cell/CustomManageCell.h"
#include "platform/store/Store.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/CustomManageList.h"
#include "presenter/shop/ShopDateRules.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"
#include "viewController/shop/ShopChatOpener.h"

#include <QLabel>
#include <QPushButton>

// The session and today's date are taken once, at construction. list_ is a Qt child of this screen
// and is deleted with it, so the connections and lambdas that use it need no cleanup.
CustomManageController::CustomManageController(QWidget* parent)
    : QWBaseController(parent),
      list_(new CustomManageList(CurrentSession::current(), ShopDateRules::today(), this)) {
    setTitle(QStringLiteral("客户管理"));
    setHidesBottomBarWhenPushed(true);
    setAutoFillBackground(true);
    preDayBtn = new QPushButton(QStringLiteral("前一日"), this);
    preDayBtn->setObjectName(QStringLiteral("preDayBtn"));
    dataBtn = new QPushButton(this);
    dataBtn->setObjectName(QStringLiteral("dataBtn"));
    filterDateLabel = new QLabel(dataBtn);
    filterDateLabel->setObjectName(QStringLiteral("filterDateLabel"));
    filterDateLabel->setAlignment(Qt::AlignCenter);
    // The label covers the whole button, so mouse events pass through it and the button handles
    // presses and hover over its text itself.
    filterDateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    nextDayBtn = new QPushButton(QStringLiteral("后一日"), this);
    nextDayBtn->setObjectName(QStringLiteral("nextDayBtn"));
    filterView = new QPushButton(this);
    filterView->setObjectName(QStringLiteral("filterView"));
    // The first entry's text stands here until filterClicked writes the picked one.
    filterLable = new QLabel(CustomManageList::kMarkFilters[0], filterView);
    filterLable->setObjectName(QStringLiteral("filterLable"));
    filterLable->setAlignment(Qt::AlignCenter);
    filterLable->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QPushButton* b : {preDayBtn, dataBtn, nextDayBtn, filterView}) {
        b->setFont(Theme::font(14));
        b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #DBDFE4;}"));
    }
    for (QLabel* l : {filterDateLabel, filterLable}) {
        l->setFont(Theme::font(14));
    }
    tableView = new TableView(this);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(CustomManageCell::kReuseIdentifier, [] { return new CustomManageCell(); });
    connect(preDayBtn, &QPushButton::clicked, this, &CustomManageController::preDayClicked);
    connect(nextDayBtn, &QPushButton::clicked, this, &CustomManageController::nextDayClicked);
    connect(dataBtn, &QPushButton::clicked, this, &CustomManageController::dateClicked);
    connect(filterView, &QPushButton::clicked, this, &CustomManageController::filterClicked);
    connect(list_, &CustomManageList::changed, tableView, &TableView::reloadData);
    // The handler isn't told whether a refresh or a load-more has ended, so it stops both
    // indicators.
    connect(list_, &CustomManageList::requestEnded, this, [this] {
        tableView->endRefreshing();
        tableView->endLoadingMore();
    });
    showPresenterNotices(*list_, this);
}

void CustomManageController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("showCustomManage"),
                               [] { return new CustomManageController(); });
}

// The handlers go in before the first refresh. The reload ahead of it shows a blank table as long
// as list_ has not answered, because numberOfRowsInSection then returns 0 and no empty notice
// appears.
void CustomManageController::viewDidLoad() {
    tableView->setRefreshHandler([this] { list_->refresh(); });
    tableView->setLoadMoreHandler([this] { list_->loadMore(); });
    showDay();
    tableView->reloadData();
    list_->refresh();
}

// The two labels are children of their buttons, so their geometry starts at 0,0 and repeats the
// button's size. At a width of 375 the day button runs from 90 to 285 and the next button starts
// at 295, which leaves 10 pixels between them.
void CustomManageController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    preDayBtn->setGeometry(10, 5, 70, 30);
    dataBtn->setGeometry(90, 5, w - 180, 30);
    filterDateLabel->setGeometry(0, 0, w - 180, 30);
    nextDayBtn->setGeometry(w - 80, 5, 70, 30);
    filterView->setGeometry(10, 43, w - 20, 30);
    filterLable->setGeometry(0, 0, w - 20, 30);
    tableView->setGeometry(0, kBarsHeight, w, height() - kBarsHeight);
}

// Reads the day back from list_, so it has to run after setDay. The next-day button is decided
// here too, which keeps it in step with the label.
void CustomManageController::showDay() {
    filterDateLabel->setText(ShopDateRules::dayText(list_->day()));
    nextDayBtn->setVisible(ShopDateRules::showsNextDay(list_->day(), ShopDateRules::today()));
}

// The previous, next and picker paths all come through here, so the list, the label and the
// next-day button change together.
void CustomManageController::changeDay(const QDate& day) {
    list_->setDay(day);
    showDay();
}

void CustomManageController::preDayClicked() {
    changeDay(ShopDateRules::stepDays(list_->day(), -1));
}

void CustomManageController::nextDayClicked() {
    changeDay(ShopDateRules::stepDays(list_->day(), 1));
}

// Noon is a filler for the time part: the callback keeps just the date. The lower limit is worked
// out from the day shown and the upper one from today, so both are computed anew at each opening.
void CustomManageController::dateClicked() {
    const QDate shown = list_->day();
    datePicker_ = PickerSheet::date(QStringLiteral("请选择时间"), QDateTime(shown, QTime(12, 0)), false,
                                    [this](const QDateTime& picked) { changeDay(picked.date()); });
    datePicker_->setDateRange(ShopDateRules::pickerMinimum(shown),
                              ShopDateRules::pickerMaximum(ShopDateRules::today()));
    datePicker_->show(this);
}

// The index is the link between the parts: it preselects the current entry, picks the button text
// and is handed to list_ as the filter. value() gives an empty text for an index outside the list
// where operator[] would be out of bounds.
void CustomManageController::filterClicked() {
    markPicker_ = PickerSheet::strings(QStringLiteral("客户备注"), CustomManageList::kMarkFilters,
                                       list_->markFilter(), [this](int index) {
                                           filterLable->setText(CustomManageList::kMarkFilters.value(index));
                                           list_->setMarkFilter(index);
                                       });
    markPicker_->show(this);
}

// There are three cases: with 12 customers it returns 12, with none after an answer it returns 1
// for the empty notice, and with none before an answer it returns 0. The other callbacks recognise
// the notice row by the empty list.
int CustomManageController::numberOfRowsInSection(TableView*, int) {
    const int rows = static_cast<int>(list_->shownRows().size());
    return rows > 0 ? rows : (list_->answered() ? 1 : 0);
}

// The notice row takes the full height of the viewport, so it fills the table.
int CustomManageController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return list_->shownRows().isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* CustomManageController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // This test must come before the at() below: the table asks for row 0 of an empty list when it
    // shows the notice.
    if (list_->shownRows().isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关客户数据"));
        return empty;
    }
    const CustomManageModel& row = list_->shownRows().at(indexPath.row);
    auto* cell = static_cast<CustomManageCell*>(
        table->dequeueReusableCellWithIdentifier(CustomManageCell::kReuseIdentifier));
    // The serving agent by nick; the pin when no nick is known.
    QString note = row.waiter;
    // The local shared pointer keeps the store alive through the lookup. It may be null, and then
    // the pin stays as the note.
    const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
    if (!row.waiter.isEmpty() && store) {
        const QString key = LogicManager::getAppPin(row.waiter, QString());
        if (const auto agent = store->main().findFirst(&UserDB::pin, key)) {
            // A missing nick and one made of spaces count the same: "  " is trimmed to an empty
            // text, so the note remains the pin.
            const QString nick = agent->nick.value_or(QString()).trimmed();
            if (!nick.isEmpty()) {
                note = nick;
            }
        }
    }
    cell->fillWithObject(row, note);
    return cell;
}

// The row is deselected first so that the notice row doesn't stay highlighted either; a tap on it
// does nothing more.
void CustomManageController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    if (list_->shownRows().isEmpty()) {
        return;
    }
    const CustomManageModel& row = list_->shownRows().at(indexPath.row);
    ShopChatOpener::openCustomerChat(row.customer, row.app);
}
