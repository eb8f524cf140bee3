/*
 * Shows the service figures of one day and one agent filter as two cards. The buttons only pass
 * requests to CumServiceFigures; the labels, cards and state view follow its signals, so what is
 * on screen reflects the presenter and not the tap. The signals are connected in the constructor,
 * before viewDidLoad starts the first load. Loading, retry and results are covered by a state view
 * laid exactly over the table.
 */
#include "viewController/shop/CumServiceVCDetail.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/CumServiceDetailCell.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/ShopDateRules.h"
#include "view/FiguresStateView.h"
#include "view/PresenterNotices.h"

#include <QLabel>
#include <QPushButton>

CumServiceVCDetail::CumServiceVCDetail(QWidget* parent)
    : QWBaseTableController(parent), figures_(new CumServiceFigures(CurrentSession::current(), this)) {
    setTitle(QStringLiteral("客服统计"));
    setHidesBottomBarWhenPushed(true);
    leftFilterView = new QWidget(this);
    leftFilterView->setObjectName(QStringLiteral("leftFilterView"));
    // Lets the style sheet paint the background and border of a plain QWidget.
    leftFilterView->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget; a rule without it would also give the border to the
    // child buttons and labels.
    leftFilterView->setStyleSheet(
        QStringLiteral("#leftFilterView{background:white;border:1px solid #DBDFE4;}"));
    yesterdayBtn = new QPushButton(QStringLiteral("前一日"), leftFilterView);
    yesterdayBtn->setObjectName(QStringLiteral("yesterdayBtn"));
    dateSelecterView = new QPushButton(leftFilterView);
    dateSelecterView->setObjectName(QStringLiteral("dateSelecterView"));
    leftFilterDateLabel = new QLabel(dateSelecterView);
    leftFilterDateLabel->setObjectName(QStringLiteral("leftFilterDateLabel"));
    leftFilterDateLabel->setAlignment(Qt::AlignCenter);
    // Lets clicks on the date text reach the button underneath; the filter label below needs the
    // same.
    leftFilterDateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    rightFilterBtn = new QPushButton(this);
    rightFilterBtn->setObjectName(QStringLiteral("rightFilterBtn"));
    rightFilterLable = new QLabel(figures_->filterName(), rightFilterBtn);
    rightFilterLable->setObjectName(QStringLiteral("rightFilterLable"));
    rightFilterLable->setAlignment(Qt::AlignCenter);
    rightFilterLable->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QPushButton* b : {yesterdayBtn, dateSelecterView}) {
        b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:none;}"));
        b->setFont(Theme::font(14));
    }
    rightFilterBtn->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;border:1px solid #DBDFE4;}"));
    for (QLabel* l : {leftFilterDateLabel, rightFilterLable}) {
        l->setFont(Theme::font(14));
    }
    tableView()->setAllowsSelection(false);
    tableView()->registerCell(CumServiceDetailCell::kReuseIdentifier,
                              [] { return new CumServiceDetailCell(); });
    connect(yesterdayBtn, &QPushButton::clicked, this, &CumServiceVCDetail::yesterdayClicked);
    connect(dateSelecterView, &QPushButton::clicked, this, &CumServiceVCDetail::dateClicked);
    connect(rightFilterBtn, &QPushButton::clicked, this, &CumServiceVCDetail::rightFilterClicked);
    showPresenterNotices(*figures_, this);
    // The only place that fills the date label, which stays blank until the first dayChanged.
    connect(figures_, &CumServiceFigures::dayChanged, this,
            [this] { leftFilterDateLabel->setText(ShopDateRules::dayText(figures_->shownDay())); });
    connect(figures_, &CumServiceFigures::filterChanged, this, &CumServiceVCDetail::showFilter);
    stateView_ = new FiguresStateView(this);
    connect(stateView_, &FiguresStateView::retryTapped, figures_, &CumServiceFigures::retry);
    // Shared by the start of a load and the arrival of cards. The reload is needed in both cases,
    // since the number of rows depends on the state: cards of the previous day disappear as soon
    // as the state is no longer Shown.
    const auto showCards = [this] {
        stateView_->showState(figures_->state());
        tableView()->reloadData();
    };
    connect(figures_, &CumServiceFigures::loadingStarted, this, showCards);
    connect(figures_, &CumServiceFigures::cardsChanged, this, showCards);
}

void CumServiceVCDetail::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("showCumSerManage"),
                               [] { return new CumServiceVCDetail(); });
}

void CumServiceVCDetail::viewDidLoad() {
    tableView()->reloadData();
    figures_->load();
}

void CumServiceVCDetail::resizeEvent(QResizeEvent* event) {
    QWBaseTableController::resizeEvent(event);
    const int w = width();
    // Two equal halves, with 10 at each edge and 10 between them. At a width of 320, half is 145:
    // the left box spans 10 to 155 and the right one 165 to 310. An odd remainder is left over at
    // the right edge.
    const int half = (w - 30) / 2;
    leftFilterView->setGeometry(10, 10, half, 30);
    yesterdayBtn->setGeometry(1, 1, 58, 28);
    // Starts after the previous-day button and stops one pixel short of the box, so that its
    // border stays visible: for a half of 145, 60 + 84 = 144.
    dateSelecterView->setGeometry(60, 1, half - 61, 28);
    leftFilterDateLabel->setGeometry(0, 0, half - 61, 28);
    rightFilterBtn->setGeometry(20 + half, 10, half, 30);
    rightFilterLable->setGeometry(0, 0, half, 30);
    tableView()->setGeometry(0, kBarsHeight, w, height() - kBarsHeight);
    stateView_->setGeometry(tableView()->geometry());
}

int CumServiceVCDetail::numberOfRowsInSection(TableView*, int) {
    // No cards until both came: zeros would read as a day without service.
    return figures_->state() == FiguresLoad::State::Shown ? 2 : 0;
}

// Answers from the button and not from the presenter, so it tells what showFilter last applied.
bool CumServiceVCDetail::filterLocked() const {
    return !rightFilterBtn->isEnabled();
}

// Updates the name in both cases, then follows the presenter's lock. A disabled button emits no
// clicks, so the picker cannot be opened while the filter is locked.
void CumServiceVCDetail::showFilter() {
    rightFilterLable->setText(figures_->filterName());
    if (!figures_->filterLocked()) {
        rightFilterBtn->setEnabled(true);
        return;
    }
    rightFilterBtn->setEnabled(false);
    rightFilterBtn->setStyleSheet(
        QStringLiteral("QPushButton{background:rgb(198,202,207);border:1px solid #DBDFE4;}"));
}

void CumServiceVCDetail::yesterdayClicked() {
    figures_->showPreviousDay();
}

void CumServiceVCDetail::dateClicked() {
    const QDate shown = figures_->shownDay();
    // Only the date of the picked value is used, so the time is a filler; noon lies well away from
    // either day boundary.
    datePicker_ = PickerSheet::date(QStringLiteral("请选择时间"), QDateTime(shown, QTime(12, 0)), false,
                                    [this](const QDateTime& picked) { figures_->showDay(picked.date()); });
    // The limits are worked out anew for each opening: the earliest day depends on the day now
    // shown, the latest on today.
    datePicker_->setDateRange(ShopDateRules::pickerMinimum(shown),
                              ShopDateRules::pickerMaximum(ShopDateRules::today()));
    datePicker_->show(this);
}

void CumServiceVCDetail::rightFilterClicked() {
    // The rows are copied into the handler, so the chosen index is resolved against the very list
    // the agent saw, even if the presenter's rows change while the picker is open.
    const QStringList rows = figures_->filterRows();
    typePicker_ =
        PickerSheet::strings(QStringLiteral("客服类型"), rows, figures_->filterIndex(),
                             [this, rows](int index) { figures_->chooseFilter(index, rows.value(index)); });
    typePicker_->show(this);
}

TableViewCell* CumServiceVCDetail::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    auto* cell = static_cast<CumServiceDetailCell*>(
        table->dequeueReusableCellWithIdentifier(CumServiceDetailCell::kReuseIdentifier));
    // The row is the card number. Only 0 and 1 are asked for, and only in the Shown state, as
    // numberOfRowsInSection reports no rows otherwise.
    cell->fillWithObject(figures_->card(indexPath.row));
    return cell;
}
