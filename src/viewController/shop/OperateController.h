#pragma once

#include "DBModel/ShopReportRecords.h"
#include "UI_Extensions/QWBaseTableController.h"

#include <QDate>
#include <QList>

class PickerSheet;
class QJsonObject;
class QLabel;
class QPushButton;

// Business overview: traffic, sales, conversion and return visits of one day,
// or of the week (from Monday) or the month (from the 1st) up to the day shown,
// as four cards. Each request carries a generation: only the reply of the
// range asked for last is shown.
class OperateController : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kBarsHeight = 50;

    explicit OperateController(QWidget* parent = nullptr);
    // Under ("Main", "showOperate").
    static void registerScreen();

    QDate shownDay() const { return day_; }
    QDate startDay() const { return start_; }
    QDate endDay() const { return end_; }
    const QList<OperateModel>& cards() const { return listDatas_; }
    PickerSheet* datePicker() const { return datePicker_; }

    void preBtnClicked();
    void weakBtnClicked();
    void monthBtnClicked();
    void dateClicked();
    void requestOperateDatas();
    void parsOperateDatas(const QJsonObject& body);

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
    void setRange(const QDate& start, const QDate& end);

    QDate day_;
    QDate start_;
    QDate end_;
    int generation_ = 0;
    QList<OperateModel> listDatas_;
    PickerSheet* datePicker_ = nullptr;
};
