#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"

class CustomManageList;
class PickerSheet;
class QLabel;
class QPushButton;

// Customer management: the customers who consulted the shop on one day, with
// previous and next day, a date picker reaching 30 days back, the mark filter,
// pull-down and load-more; a tap opens the chat with the customer.
class CustomManageController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kBarsHeight = 80;

    explicit CustomManageController(QWidget* parent = nullptr);
    // Under ("Main", "showCustomManage").
    static void registerScreen();

    CustomManageList* list() const { return list_; }
    // The sheets opened last (for the tests), or nullptr.
    PickerSheet* datePicker() const { return datePicker_; }
    PickerSheet* markPicker() const { return markPicker_; }

    void preDayClicked();
    void nextDayClicked();
    void dateClicked();
    void filterClicked();

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    QLabel* filterDateLabel;
    QPushButton* preDayBtn;
    QPushButton* nextDayBtn;
    QPushButton* dataBtn;
    QPushButton* filterView;
    QLabel* filterLable;
    TableView* tableView;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showDay();
    void changeDay(const QDate& day);

    CustomManageList* list_;
    PickerSheet* datePicker_ = nullptr;
    PickerSheet* markPicker_ = nullptr;
};
