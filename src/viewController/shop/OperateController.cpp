#include "viewController/shop/OperateController.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "cell/OperateCell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/ShopDateRules.h"
#include "request/HttpShopRequests.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

OperateController::OperateController(QWidget* parent) : QWBaseTableController(parent) {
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
    for (int type = 1; type <= 4; ++type) {
        OperateModel card;
        card.cellType = type;
        listDatas_.append(card);
    }
}

void OperateController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("showOperate"),
                               [] { return new OperateController(); });
}

void OperateController::viewDidLoad() {
    day_ = ShopDateRules::today();
    filterLable->setText(ShopDateRules::dayText(day_));
    tableView()->reloadData();
    setRange(day_, day_);
}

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
}

void OperateController::setRange(const QDate& start, const QDate& end) {
    start_ = start;
    end_ = end;
    requestOperateDatas();
}

void OperateController::preBtnClicked() {
    day_ = ShopDateRules::stepDays(day_, -1);
    filterLable->setText(ShopDateRules::dayText(day_));
    setRange(day_, day_);
}

void OperateController::weakBtnClicked() {
    setRange(ShopDateRules::weekStart(day_), day_);
}

void OperateController::monthBtnClicked() {
    setRange(ShopDateRules::monthStart(day_), day_);
}

void OperateController::dateClicked() {
    const QDate shown = day_;
    datePicker_ = PickerSheet::date(QStringLiteral("请选择时间"), QDateTime(shown, QTime(12, 0)), false,
                                    [this](const QDateTime& picked) {
                                        day_ = picked.date();
                                        filterLable->setText(ShopDateRules::dayText(day_));
                                        setRange(day_, day_);
                                    });
    datePicker_->setDateRange(ShopDateRules::pickerMinimum(shown),
                              ShopDateRules::pickerMaximum(ShopDateRules::today()));
    datePicker_->show(this);
}

void OperateController::requestOperateDatas() {
    const int generation = ++generation_;
    QPointer<OperateController> self(this);
    HttpGetOperateManager::requestWithbeginTime(
        ShopDateRules::dayText(start_), ShopDateRules::dayText(end_),
        [self, generation](const QJsonValue& body) {
            if (!self || self->generation_ != generation || !body.isObject()) {
                return;
            }
            self->parsOperateDatas(body.toObject());
            self->tableView()->reloadData();
        },
        [self, generation](const std::optional<RequestError>&) {
            if (!self || self->generation_ != generation) {
                return;
            }
            dispatch::runOnMainAfter(
                500, [] { CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("获取信息失败"), 1); });
        });
}

void OperateController::parsOperateDatas(const QJsonObject& body) {
    listDatas_.clear();
    for (int type = 1; type <= 4; ++type) {
        listDatas_.append(OperateModel::fromJson(type, body));
    }
}

int OperateController::numberOfRowsInSection(TableView*, int) {
    return static_cast<int>(listDatas_.size());
}

int OperateController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    return indexPath.row < 2 ? OperateCellTwo::kHeight : OperateCellOne::kHeight;
}

TableViewCell* OperateController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    const QString identifier =
        indexPath.row < 2 ? OperateCellTwo::kReuseIdentifier : OperateCellOne::kReuseIdentifier;
    auto* cell = static_cast<OperateCell*>(table->dequeueReusableCellWithIdentifier(identifier));
    cell->fillWithObject(listDatas_.at(indexPath.row));
    return cell;
}
