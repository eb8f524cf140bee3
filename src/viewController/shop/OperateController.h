#pragma once

#include "UI_Extensions/QWBaseTableController.h"
#include "presenter/shop/OperateOverview.h"

class PickerSheet;
class QLabel;
class QPushButton;
class FiguresStateView;

// Business overview: traffic, sales, conversion and return visits of one day,
// or of the week (from Monday) or the month (from the 1st) up to the day shown,
// as four cards.
class OperateController : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kBarsHeight = 50;

    explicit OperateController(QWidget* parent = nullptr);
    // Under ("Main", "showOperate").
    static void registerScreen();

    OperateOverview* overview() const { return overview_; }
    QDate shownDay() const { return overview_->shownDay(); }
    QDate startDay() const { return overview_->startDay(); }
    QDate endDay() const { return overview_->endDay(); }
    const QList<OperateModel>& cards() const { return overview_->cards(); }
    PickerSheet* datePicker() const { return datePicker_; }

    void preBtnClicked();
    void weakBtnClicked();
    void monthBtnClicked();
    void dateClicked();

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    QLabel* filterLable;
    QPushButton* leftDateFilterView;
    QPushButton* preBtn;
    QPushButton* weakBtn;
    QPushButton* monthBtn;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OperateOverview* overview_;
    // In the figures' place until they came.
    FiguresStateView* stateView_;
    PickerSheet* datePicker_ = nullptr;
};
