/*
 * Shows the business figures of a day, a week or a month as cards under a row of four buttons. The
 * buttons and the date picker only pass the wish on to overview_, which holds the period, the
 * loading state and the cards. Its signals come back to the screen: dayChanged rewrites the date,
 * loadingStarted and cardsChanged update the state view and the table together. These connections
 * are made in the constructor, before viewDidLoad asks for today's figures.
 */
#include "viewController/shop/OperateController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/OperateCell.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/ShopDateRules.h"
#include "view/FiguresStateView.h"
#include "view/PresenterNotices.h"

#include <QLabel>
#include <QPushButton>

// overview_ is a Qt child of the screen and works with the session current at construction. The
// date label has no text until the first dayChanged.
OperateController::OperateController(QWidget* parent)
    : QWBaseTableController(parent), overview_(new OperateOverview(CurrentSession::current(), this)) {
    setTitle(QStringLiteral("运营概况"));
    setHidesBottomBarWhenPushed(true);
    preBtn = new QPushButton(QStringLiteral("前一日"), this);
    preBtn->setObjectName(QStringLiteral("preBtn"));
    leftDateFilterView = new QPushButton(this);
    leftDateFilterView->setObjectName(QStringLiteral("leftDateFilterView"));
    filterLable = new QLabel(leftDateFilterView);
    filterLable->setObjectName(QStringLiteral("filterLable"));
    filterLable->setAlignment(Qt::AlignCenter);
    filterLable->setAttribute(Qt::WA_TransparentForMouseEvents);
    filterLable->setFont(Theme::font(14));
    weakBtn = new QPushButton(QStringLiteral("本周"), this);
    weakBtn->setObjectName(QStringLiteral("weakBtn"));
    monthBtn = new QPushButton(QStringLiteral("本月"), this);
    monthBtn->setObjectName(QStringLiteral("monthBtn"));
    for (QPushButton* b : {preBtn, leftDateFilterView, weakBtn, monthBtn}) {
        b->setFont(Theme::font(14));
        b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #DBDFE4;}"));
    }
    tableView()->setAllowsSelection(false);
    tableView()->registerCell(OperateCellTwo::kReuseIdentifier, [] { return new OperateCellTwo(); });
    tableView()->registerCell(OperateCellOne::kReuseIdentifier, [] { return new OperateCellOne(); });
    connect(preBtn, &QPushButton::clicked, this, &OperateController::preBtnClicked);
    connect(weakBtn, &QPushButton::clicked, this, &OperateController::weakBtnClicked);
    connect(monthBtn, &QPushButton::clicked, this, &OperateController::monthBtnClicked);
    connect(leftDateFilterView, &QPushButton::clicked, this, &OperateController::dateClicked);
    showPresenterNotices(*overview_, this);
    // The label follows the signal and not the button handlers, so it is right whichever button or
    // picker caused the change.
    connect(overview_, &OperateOverview::dayChanged, this,
            [this] { filterLable->setText(ShopDateRules::dayText(overview_->shownDay())); });
    stateView_ = new FiguresStateView(this);
    connect(stateView_, &FiguresStateView::retryTapped, overview_, &OperateOverview::retry);
    // The state view and the row count both depend on state(), so they are updated in one step;
    // otherwise the cards and the state view could contradict each other.
    const auto showCards = [this] {
        stateView_->showState(overview_->state());
        tableView()->reloadData();
    };
    // The reload at the start of loading takes the old cards away, since the row count is 0 in any
    // state other than Shown.
    connect(overview_, &OperateOverview::loadingStarted, this, showCards);
    connect(overview_, &OperateOverview::cardsChanged, this, showCards);
}

void OperateController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("showOperate"),
                               [] { return new OperateController(); });
}

void OperateController::viewDidLoad() {
    tableView()->reloadData();
    overview_->showDay(ShopDateRules::today());
}

// The 50 pixels are two outer margins and three gaps of 10 each; the rest is split into five
// units, two of them for the date. At a width of 375 a unit is 65: the buttons start at 10, 85,
// 225 and 300, and the last ends at 365. Up to four pixels left over by the division stay at the
// right edge.
void OperateController::resizeEvent(QResizeEvent* event) {
    QWBaseTableController::resizeEvent(event);
    const int w = width();
    const int unit = (w - 50) / 5;
    preBtn->setGeometry(10, 10, unit, 30);
    leftDateFilterView->setGeometry(20 + unit, 10, 2 * unit, 30);
    filterLable->setGeometry(0, 0, 2 * unit, 30);
    weakBtn->setGeometry(30 + 3 * unit, 10, unit, 30);
    monthBtn->setGeometry(40 + 4 * unit, 10, unit, 30);
    tableView()->setGeometry(0, kBarsHeight, w, height() - kBarsHeight);
    // Copied from the table's geometry, so it must follow the line that sets it.
    stateView_->setGeometry(tableView()->geometry());
}

void OperateController::preBtnClicked() {
    overview_->showPreviousDay();
}

void OperateController::weakBtnClicked() {
    overview_->showWeek();
}

void OperateController::monthBtnClicked() {
    overview_->showMonth();
}

// The picker opens on the day shown, and the time of noon is dropped again by picked.date(). A
// picked day goes through showDay, the same call that viewDidLoad makes.
void OperateController::dateClicked() {
    const QDate shown = overview_->shownDay();
    datePicker_ = PickerSheet::date(QStringLiteral("请选择时间"), QDateTime(shown, QTime(12, 0)), false,
                                    [this](const QDateTime& picked) { overview_->showDay(picked.date()); });
    datePicker_->setDateRange(ShopDateRules::pickerMinimum(shown),
                              ShopDateRules::pickerMaximum(ShopDateRules::today()));
    datePicker_->show(this);
}

// Since this returns 0 outside Shown, the height and cell callbacks are asked for rows that
// cards() really has.
int OperateController::numberOfRowsInSection(TableView*, int) {
    // No figures until they came: zeros would read as a day without visitors.
    return overview_->state() == FiguresLoad::State::Shown ? static_cast<int>(overview_->cards().size()) : 0;
}

// The first two cards use one layout and the later ones the other. The split at row 2 must stay
// the same as in cellForRowAtIndexPath, or a card would get the height of the other layout.
int OperateController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    return indexPath.row < 2 ? OperateCellTwo::kHeight : OperateCellOne::kHeight;
}

TableViewCell* OperateController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    const QString identifier =
        indexPath.row < 2 ? OperateCellTwo::kReuseIdentifier : OperateCellOne::kReuseIdentifier;
    // The cast to the common base lets both layouts be filled by one call; a cell registered under
    // either identifier has to derive from OperateCell.
    auto* cell = static_cast<OperateCell*>(table->dequeueReusableCellWithIdentifier(identifier));
    cell->fillWithObject(overview_->cards().at(indexPath.row));
    return cell;
}
