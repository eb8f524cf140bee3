/*
 * Lists the agents with plus and minus buttons and a type filter on top. CumServiceList holds the
 * data: taps and filter choices go to it, and its changed signal reloads the table, which reads
 * the shown agents back. Each cell carries its row number as tag, and that is how a button tap
 * finds its agent. Changes gather in the list and are saved when the screen disappears, so there
 * is no save button here.
 */
#include "viewController/shop/CumServiceController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/CumServiceList.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"

#include <QLabel>
#include <QPushButton>

CumServiceController::CumServiceController(QWidget* parent)
    : QWBaseController(parent), list_(new CumServiceList(CurrentSession::current())) {
    setTitle(QStringLiteral("客服管理"));
    setHidesBottomBarWhenPushed(true);
    filterView = new QPushButton(this);
    filterView->setObjectName(QStringLiteral("filterView"));
    filterView->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #DBDFE4;}"));
    filterLabel = new QLabel(QStringLiteral("全部客服"), filterView);
    filterLabel->setObjectName(QStringLiteral("filterLabel"));
    filterLabel->setAlignment(Qt::AlignCenter);
    filterLabel->setFont(Theme::font(14));
    // The label covers the whole button; without this it would swallow the clicks meant for
    // filterView.
    filterLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    tableView = new TableView(this);
    tableView->setBackgroundColor(QColor(0xE5, 0xE5, 0xE5));
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setAllowsSelection(false);
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(CumServiceCell::kReuseIdentifier, [] { return new CumServiceCell(); });
    connect(filterView, &QPushButton::clicked, this, &CumServiceController::filterClicked);
    connect(list_.get(), &CumServiceList::changed, tableView, &TableView::reloadData);
    showPresenterNotices(*list_, this);
}

// Defined here because the header only forward-declares CumServiceList, while this file includes
// the full type.
CumServiceController::~CumServiceController() = default;

void CumServiceController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("customerService"),
                               [] { return new CumServiceController(); });
}

void CumServiceController::viewDidLoad() {
    // Gives the table its first content before the data is requested; with no agents yet, that is
    // the empty-list row.
    tableView->reloadData();
    list_->load();
}

void CumServiceController::viewWillDisappear(bool animated) {
    QWBaseController::viewWillDisappear(animated);
    // Also runs when another screen merely covers this one, not just when it is closed for good.
    saveBtnClicked();
}

void CumServiceController::saveBtnClicked() {
    (void)list_->save();
}

void CumServiceController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    filterView->setGeometry(10, 25, width() - 20, 30);
    filterLabel->setGeometry(0, 0, width() - 20, 30);
    // The filter ends at 25 + 30 = 55 and the table starts at kBarsHeight, 80, which leaves a gap
    // of 25 between them.
    tableView->setGeometry(0, kBarsHeight, width(), height() - kBarsHeight);
}

void CumServiceController::filterClicked() {
    // The picker always opens on its first row.
    typePicker_ = PickerSheet::strings(QStringLiteral("客服类型"), list_->filterRows(), 0, [this](int index) {
        // The index counts rows of filterRows(), the same list the picker was filled from, so
        // label and filter stay matched. An index outside it gives an empty label.
        filterLabel->setText(list_->filterRows().value(index));
        list_->setFilter(index);
    });
    typePicker_->show(this);
}

int CumServiceController::numberOfRowsInSection(TableView*, int) {
    // An empty list still reports one row, which holds the "no data" message. The height and cell
    // methods test for the same emptiness, and all three must agree: otherwise at() below could be
    // asked for an agent that does not exist.
    return std::max(1, static_cast<int>(list_->shownAgents().size()));
}

int CumServiceController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    // The message row takes the full visible height, so that it fills the table.
    return list_->shownAgents().isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* CumServiceController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    const QList<CumServiceModel> agents = list_->shownAgents();
    if (agents.isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关客服数据"));
        return empty;
    }
    auto* cell = static_cast<CumServiceCell*>(
        table->dequeueReusableCellWithIdentifier(CumServiceCell::kReuseIdentifier));
    cell->delegate = this;
    // Set on every use, as a reused cell still has the number of its previous row. It is an index
    // into the filtered list, not into all agents, and plus() and minus() receive it as such.
    cell->tag = indexPath.row;
    cell->fillWithObject(agents.at(indexPath.row));
    return cell;
}

void CumServiceController::cumServiceCellAddBtnClicked(CumServiceCell* cell) {
    (void)list_->plus(cell->tag);
}

void CumServiceController::cumServiceCellDelBtnClicked(CumServiceCell* cell) {
    (void)list_->minus(cell->tag);
}
