#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"

class OrderDayList;
class PickerSheet;
class QLineEdit;
class QPushButton;

// The shop's orders of one day in pages of ten: previous day, the day (a tap
// opens the date picker) and the next day while the day is before today; a
// search by order number; a tap opens the order's detail, the chat button of
// a row the chat with its customer.
class OrderListController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kBarsHeight = 80;

    explicit OrderListController(QWidget* parent = nullptr);
    // Under ("Main", "showOrderList").
    static void registerScreen();

    OrderDayList* list() const { return list_; }
    PickerSheet* datePicker() const { return datePicker_; }

    // 0 the previous day, 1 the date picker, 2 the next day.
    void tapSeg(int index);
    void tapSearch();

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    QPushButton* segPrevious;
    QPushButton* btnCurrentDay;
    QPushButton* segNext;
    QLineEdit* textOrder;
    QPushButton* btnSearch;
    TableView* tableView;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changeDay(const QDate& day);
    void judgeSegment();
    void layoutViews();

    OrderDayList* list_;
    PickerSheet* datePicker_ = nullptr;
};
