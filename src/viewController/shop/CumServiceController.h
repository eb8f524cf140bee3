#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "cell/CumServiceCell.h"
#include "platform/ui/TableView.h"
#include "presenter/Presenter.h"

class CumServiceList;
class PickerSheet;
class QLabel;
class QPushButton;

// Agent management: the agents by group with their maximum of customers
// served at once and their share of the group; plus and minus change the
// maximum, the type filter narrows the list to one group, and the changes
// are saved when the screen goes away.
class CumServiceController : public QWBaseController,
                             public TableViewDataSource,
                             public TableViewDelegate,
                             public CumServiceCellDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kBarsHeight = 80;

    explicit CumServiceController(QWidget* parent = nullptr);
    ~CumServiceController() override;
    // Under ("Main", "customerService").
    static void registerScreen();

    CumServiceList* list() const { return list_.get(); }
    PickerSheet* typePicker() const { return typePicker_; }
    void filterClicked();
    // Sends the pending changes (run each time the screen goes away).
    void saveBtnClicked();

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void cumServiceCellDelBtnClicked(CumServiceCell* cell) override;
    void cumServiceCellAddBtnClicked(CumServiceCell* cell) override;

    QPushButton* filterView;
    QLabel* filterLabel;
    TableView* tableView;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HeldPresenter<CumServiceList> list_;
    PickerSheet* typePicker_ = nullptr;
};
