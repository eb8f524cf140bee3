#include "viewController/shop/CumServiceVCDetail.h"

#include "DBModel/ShopDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/NSDictionary_Extend.h"
#include "cell/CumServiceDetailCell.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/shop/ShopDateRules.h"
#include "request/HttpShopRequests.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {
const QString kAllAgents = QStringLiteral("所有客服");
const QString kDayTitle = QStringLiteral("当日");
const QString kMonthTitle = QStringLiteral("当月");
} // namespace

CumServiceVCDetail::CumServiceVCDetail(QWidget* parent)
    : QWBaseTableController(parent), logic_(LogicManager::sharedLogicManager()) {
    setTitle(QStringLiteral("客服统计"));
    setHidesBottomBarWhenPushed(true);
    leftFilterView = new QWidget(this);
    leftFilterView->setObjectName(QStringLiteral("leftFilterView"));
    leftFilterView->setAttribute(Qt::WA_StyledBackground);
    leftFilterView->setStyleSheet(
        QStringLiteral("#leftFilterView{background:white;border:1px solid #DBDFE4;}"));
    yesterdayBtn = new QPushButton(QStringLiteral("前一日"), leftFilterView);
    yesterdayBtn->setObjectName(QStringLiteral("yesterdayBtn"));
    dateSelecterView = new QPushButton(leftFilterView);
    dateSelecterView->setObjectName(QStringLiteral("dateSelecterView"));
    leftFilterDateLabel = new QLabel(dateSelecterView);
    leftFilterDateLabel->setObjectName(QStringLiteral("leftFilterDateLabel"));
    leftFilterDateLabel->setAlignment(Qt::AlignCenter);
    leftFilterDateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    rightFilterBtn = new QPushButton(this);
    rightFilterBtn->setObjectName(QStringLiteral("rightFilterBtn"));
    rightFilterLable = new QLabel(kAllAgents, rightFilterBtn);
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
    cards_[0].dateText = kDayTitle;
    cards_[1].dateText = kMonthTitle;
    filters_.insert(kAllAgents, {QStringLiteral("0"), kAllAgents, CumServiceFilterModel::Shop});
}

void CumServiceVCDetail::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("showCumSerManage"),
                               [] { return new CumServiceVCDetail(); });
}

void CumServiceVCDetail::viewDidLoad() {
    tableView()->reloadData();
    QPointer<CumServiceVCDetail> self(this);
    HttpGetCustomServiceDetail::requestWithCustomServiceDetailDidSuccecc(
        [self](const QJsonValue& reply) {
            if (self) {
                self->takeAgentList(reply.toObject());
            }
        },
        [](const std::optional<RequestError>&) {
            CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("获取信息失败"), 1);
        });
    reqeustDayAndMonthData(ShopDateRules::today());
}

void CumServiceVCDetail::resizeEvent(QResizeEvent* event) {
    QWBaseTableController::resizeEvent(event);
    const int w = width();
    const int half = (w - 30) / 2;
    leftFilterView->setGeometry(10, 10, half, 30);
    yesterdayBtn->setGeometry(1, 1, 58, 28);
    dateSelecterView->setGeometry(60, 1, half - 61, 28);
    leftFilterDateLabel->setGeometry(0, 0, half - 61, 28);
    rightFilterBtn->setGeometry(20 + half, 10, half, 30);
    rightFilterLable->setGeometry(0, 0, half, 30);
    tableView()->setGeometry(0, kBarsHeight, w, height() - kBarsHeight);
}

bool CumServiceVCDetail::filterLocked() const {
    return !rightFilterBtn->isEnabled();
}

void CumServiceVCDetail::takeAgentList(const QJsonObject& reply) {
    // The reply's level decides; without one, the shop record stored at sign-in does.
    const qint64 level = reply.contains(QStringLiteral("level"))
                             ? getIntegerElementForKey(reply, QStringLiteral("level"))
                             : logic_.getCurrentShop().level.value_or(0);
    if (level == 27 || level == 17) {
        rightFilterBtn->setEnabled(false);
        rightFilterBtn->setStyleSheet(
            QStringLiteral("QPushButton{background:rgb(198,202,207);border:1px solid #DBDFE4;}"));
        const auto me = logic_.getCurrentLoginUser();
        rightFilterLable->setText(me ? me->nick.value_or(me->rawPin.value_or(QString())) : QString());
        return;
    }
    rightFilterBtn->setEnabled(true);
    for (const QJsonValue& g : getArrayElementForKey(reply, QStringLiteral("body"))) {
        const QJsonObject group = g.toObject();
        const QString groupName = getStringElementForKey(group, QStringLiteral("groupName"));
        filters_.insert(groupName, {getStringElementForKey(group, QStringLiteral("groupId")), groupName,
                                    CumServiceFilterModel::Group});
        for (const QJsonValue& a : getArrayElementForKey(group, QStringLiteral("waiterList"))) {
            const QJsonObject agent = a.toObject();
            const QString pin = getStringElementForKey(agent, QStringLiteral("pin"));
            filters_.insert(pin, {QString::number(getIntegerElementForKey(agent, QStringLiteral("id"))), pin,
                                  CumServiceFilterModel::Agent});
        }
    }
}

QStringList CumServiceVCDetail::filterRows() const {
    QList<CumServiceFilterModel> entries = filters_.values();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.filterType != b.filterType ? a.filterType < b.filterType : a.cumName < b.cumName;
    });
    QStringList rows;
    for (const CumServiceFilterModel& entry : entries) {
        rows.append(entry.cumName);
    }
    return rows;
}

void CumServiceVCDetail::reqeustDayAndMonthData(const QDate& day) {
    day_ = day;
    ++generation_;
    leftFilterDateLabel->setText(ShopDateRules::dayText(day));
    requestCard(0, day, day);
    requestCard(1, ShopDateRules::monthStart(day), day);
}

void CumServiceVCDetail::requestCard(int index, const QDate& from, const QDate& to) {
    QPointer<CumServiceVCDetail> self(this);
    const int generation = generation_;
    HttpGetCumSeviceDetailManager::requestWithbeginTime(
        ShopDateRules::dayText(from), ShopDateRules::dayText(to), currentWaier_, groupId_,
        [self, generation, index](const QJsonValue& body) {
            if (!self || self->generation_ != generation) {
                return;
            }
            if (body.isUndefined() || body.isNull()) {
                CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("没有数据"), 1);
                return;
            }
            self->cards_[index] =
                CumServiceDetailModel::fromJson(body.toObject(), index == 0 ? kDayTitle : kMonthTitle);
            self->tableView()->reloadData();
        },
        [self, generation](const std::optional<RequestError>&) {
            if (self && self->generation_ == generation) {
                CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("获取信息失败"), 1);
            }
        });
}

void CumServiceVCDetail::yesterdayClicked() {
    reqeustDayAndMonthData(ShopDateRules::stepDays(day_, -1));
}

void CumServiceVCDetail::dateClicked() {
    const QDate shown = day_;
    datePicker_ =
        PickerSheet::date(QStringLiteral("请选择时间"), QDateTime(shown, QTime(12, 0)), false,
                          [this](const QDateTime& picked) { reqeustDayAndMonthData(picked.date()); });
    datePicker_->setDateRange(ShopDateRules::pickerMinimum(shown),
                              ShopDateRules::pickerMaximum(ShopDateRules::today()));
    datePicker_->show(this);
}

void CumServiceVCDetail::rightFilterClicked() {
    const QStringList rows = filterRows();
    typePicker_ =
        PickerSheet::strings(QStringLiteral("客服类型"), rows, curSelectedIndex_, [this, rows](int index) {
            curSelectedIndex_ = index;
            const QString name = rows.value(index);
            rightFilterLable->setText(name);
            const CumServiceFilterModel entry = filters_.value(name);
            currentWaier_.clear();
            groupId_.clear();
            if (entry.filterType == CumServiceFilterModel::Group) {
                groupId_ = entry.cumId;
            } else if (entry.filterType == CumServiceFilterModel::Agent) {
                currentWaier_ = entry.cumName;
            }
            reqeustDayAndMonthData(day_);
        });
    typePicker_->show(this);
}

TableViewCell* CumServiceVCDetail::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    auto* cell = static_cast<CumServiceDetailCell*>(
        table->dequeueReusableCellWithIdentifier(CumServiceDetailCell::kReuseIdentifier));
    cell->fillWithObject(cards_[indexPath.row == 0 ? 0 : 1]);
    return cell;
}
