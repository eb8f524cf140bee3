#pragma once

#include "DBModel/ShopReportRecords.h"
#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "view/PartnerScreen.h"

#include <QList>

#include <memory>

class QLineEdit;
class QPushButton;
class Session;

// The shop's recommended goods, opened from a chat: the stored recommendations,
// a search of the platform's goods in pages, adding a found product to the
// recommendations, and sending a product's link to the chat partner, after
// which the screen closes. Each search page request carries a generation: a
// reply for an earlier search is dropped.
class RecommendationGoodsViewController : public QWBaseController,
                                          public TableViewDataSource,
                                          public TableViewDelegate,
                                          public PartnerScreen {
    Q_OBJECT
public:
    // Bound to the session of this moment: its goods and sends are that sign-in's.
    explicit RecommendationGoodsViewController(QWidget* parent = nullptr);
    // Under ("Main", "RecommendationGoods").
    static void registerScreen();

    void setPartner(const UserDB& partner) override { user_ = partner; }
    void setUser(const UserDB& user) { user_ = user; }
    const QList<RecommendationGoods>& rows() const { return recommGoodsArray_; }
    bool isSearchMode() const { return isSearchMode_; }
    qint64 currentSearchPage() const { return currentSearchPage_; }
    qint64 searchTotalPages() const { return searchTotalPages_; }

    void searchBarSearchButtonClicked();
    void startLoadingSearch();
    void onSendAction(const QString& link);
    void addRecommendation(const RecommendationGoods& goods);
    // The stored recommendations, newest product id first.
    QList<RecommendationGoods> storedGoods() const;

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override;
    QWidget* viewForHeaderInSection(TableView* tableView, int section) override;

    QLineEdit* searchBar;
    QPushButton* searchButton;
    TableView* tableView;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestPage(bool first);

    // Null when made with no session: nothing is stored or sent then.
    const std::shared_ptr<Session> session_;
    std::optional<UserDB> user_;
    QList<RecommendationGoods> recommGoodsArray_;
    bool isSearchMode_ = false;
    bool needShowHeader_ = true;
    QString currentSearchText_;
    qint64 currentSearchPage_ = 1;
    qint64 searchTotalPages_ = 0;
    int generation_ = 0;
    // A pull-up's page is on its way: the footer is its own until that reply comes, even
    // after a new search replaced the rows.
    bool pullPending_ = false;
};
