#pragma once

#include "DBModel/ShopReportRecords.h"
#include "UI_Extensions/QWBaseTableController.h"

#include <QDate>
#include <QHash>

class LogicManager;
class PickerSheet;
class QJsonObject;
class QLabel;
class QPushButton;

// Agent statistics: the service figures of the shop, a group or an agent for
// one day and for the month up to it, as two cards. The scope filter is
// locked to the signed-in user when the agent list's reply carries level 27
// or 17. Each figures request carries a generation: a reply for a day or a
// scope no longer shown is dropped.
class CumServiceVCDetail : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 170;
    static constexpr int kBarsHeight = 50;

    explicit CumServiceVCDetail(QWidget* parent = nullptr);
    // Under ("Main", "showCumSerManage").
    static void registerScreen();

    QDate shownDay() const { return day_; }
    const CumServiceDetailModel& card(int index) const { return cards_[index]; }
    bool filterLocked() const;
    // The scope rows, shop first, then groups, then agents.
    QStringList filterRows() const;
    QString currentWaiter() const { return currentWaier_; }
    QString groupId() const { return groupId_; }
    PickerSheet* datePicker() const { return datePicker_; }
    PickerSheet* typePicker() const { return typePicker_; }

    void yesterdayClicked();
    void dateClicked();
    void rightFilterClicked();
    // Loads the day card and the month-to-date card for the day.
    void reqeustDayAndMonthData(const QDate& day);
    void takeAgentList(const QJsonObject& reply);

    int numberOfRowsInSection(TableView* tableView, int section) override { return 2; }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override {
        return kCardHeight;
    }

    QWidget* leftFilterView;
    QLabel* leftFilterDateLabel;
    QPushButton* dateSelecterView;
    QPushButton* yesterdayBtn;
    QPushButton* rightFilterBtn;
    QLabel* rightFilterLable;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestCard(int index, const QDate& from, const QDate& to);

    // Where the signed-in agent and his shop are read.
    LogicManager& logic_;
    CumServiceDetailModel cards_[2];
    QHash<QString, CumServiceFilterModel> filters_;
    int curSelectedIndex_ = 0;
    QString currentWaier_;
    QString groupId_;
    QDate day_;
    int generation_ = 0;
    PickerSheet* datePicker_ = nullptr;
    PickerSheet* typePicker_ = nullptr;
};
