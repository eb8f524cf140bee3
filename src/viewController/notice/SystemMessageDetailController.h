#pragma once

#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/notice/NoticeList.h"

#include <QList>

#include <memory>
#include <vector>

class QLabel;
class SysMsgDetailCell;
namespace store {
class Store;
} // namespace store

// The notices of one group, newest first, a page at a time; one row
// "暂无<group>" when it has none. The right item leads to the group's settings.
class SystemMessageDetailController : public QWBaseController,
                                      public TableViewDataSource,
                                      public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPage = NoticeList::kPage;
    static constexpr const char* kEmptyIdentifier = "SysMsgDetailNonewsCell";

    SystemMessageDetailController(std::shared_ptr<store::Store> store, const SystemMessageGroupDB& group,
                                  QWidget* parent = nullptr);
    ~SystemMessageDetailController() override;

    const SystemMessageGroupDB& superModel() const { return superModel_; }
    const std::vector<SystemMessageDB>& notices() const { return presenter_->notices(); }
    // The notices' cells in view.
    QList<SysMsgDetailCell*> cells() const;
    // The empty row's text while the group has no notice; nullptr otherwise.
    QLabel* emptyLabel() const;
    // Shows the next page of older notices.
    void loadMore();
    void openSettings();

    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) override;

    TableView* tableView;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadData();

    // Handed on to the group's settings.
    std::shared_ptr<store::Store> store_;
    SystemMessageGroupDB superModel_;
    NoticeList* presenter_;
    // Measures a notice's row at the table's width; never shown.
    SysMsgDetailCell* sizingCell_;
    int measuredWidth_ = 0;
};
