#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The base of the table screens: a screen filled by its table, acting as the
// table's data source and delegate.
class QWBaseTableController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit QWBaseTableController(QWidget* parent = nullptr);

    TableView* tableView() const { return tableView_; }
    bool excludeCheckLeak() const { return excludeCheckLeak_; }
    void setExcludeCheckLeak(bool exclude) { excludeCheckLeak_ = exclude; }

    int numberOfRowsInSection(TableView* tableView, int section) override { return 0; }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override {
        return nullptr;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TableView* tableView_;
    bool excludeCheckLeak_ = false;
};
