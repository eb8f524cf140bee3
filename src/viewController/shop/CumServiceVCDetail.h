#pragma once

#include "UI_Extensions/QWBaseTableController.h"
#include "presenter/shop/CumServiceFigures.h"

class PickerSheet;
class QLabel;
class QPushButton;
class FiguresStateView;

// Agent statistics: the service figures of the shop, a group or an agent for
// one day and for the month up to it, as two cards, under the day and the
// scope filter (greyed while locked to the signed-in agent).
class CumServiceVCDetail : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 170;
    static constexpr int kBarsHeight = 50;

    explicit CumServiceVCDetail(QWidget* parent = nullptr);
    // Under ("Main", "showCumSerManage").
    static void registerScreen();

    CumServiceFigures* figures() const { return figures_; }
    QDate shownDay() const { return figures_->shownDay(); }
    const CumServiceDetailModel& card(int index) const { return figures_->card(index); }
    bool filterLocked() const;
    // The scope rows, shop first, then groups, then agents.
    QStringList filterRows() const { return figures_->filterRows(); }
    QString currentWaiter() const { return figures_->currentWaiter(); }
    QString groupId() const { return figures_->groupId(); }
    PickerSheet* datePicker() const { return datePicker_; }
    PickerSheet* typePicker() const { return typePicker_; }

    void yesterdayClicked();
    void dateClicked();
    void rightFilterClicked();

    int numberOfRowsInSection(TableView* tableView, int section) override;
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
    void showFilter();

    CumServiceFigures* figures_;
    // In the cards' place until they came.
    FiguresStateView* stateView_;
    PickerSheet* datePicker_ = nullptr;
    PickerSheet* typePicker_ = nullptr;
};
