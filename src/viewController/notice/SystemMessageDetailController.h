#pragma once

#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "UI_Extensions/QWBaseController.h"

#include <QList>

#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SysMsgDetailCell;
namespace store {
template <class E> class LiveResults;
class Store;
} // namespace store

// The notices of one group, newest first, a page at a time; "暂无<group>"
// when it has none. The right item leads to the group's settings.
class SystemMessageDetailController : public QWBaseController {
    Q_OBJECT
public:
    static constexpr int kPage = 30;

    SystemMessageDetailController(std::shared_ptr<store::Store> store, const SystemMessageGroupDB& group,
                                  QWidget* parent = nullptr);
    ~SystemMessageDetailController() override;

    const SystemMessageGroupDB& superModel() const { return superModel_; }
    QList<SysMsgDetailCell*> cells() const { return cells_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    // Shows the next page of older notices.
    void loadMore();
    void openSettings();

protected:
    void viewDidLoad() override;

private:
    void reloadData();

    std::shared_ptr<store::Store> store_;
    SystemMessageGroupDB superModel_;
    std::unique_ptr<store::LiveResults<SystemMessageDB>> resultsController_;
    QScrollArea* scroll_;
    QVBoxLayout* rows_;
    QLabel* emptyLabel_;
    QList<SysMsgDetailCell*> cells_;
    int limit_ = kPage;
};
