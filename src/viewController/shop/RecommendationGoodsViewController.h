#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/shop/RecommendationGoodsList.h"
#include "view/PartnerScreen.h"

class QLineEdit;
class QPushButton;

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

    void setPartner(const UserDB& partner) override { goods_->setPartner(partner); }
    void setUser(const UserDB& user) { goods_->setPartner(user); }
    RecommendationGoodsList* goods() const { return goods_.get(); }
    const QList<RecommendationGoods>& rows() const { return goods_->rows(); }
    bool isSearchMode() const { return goods_->isSearchMode(); }
    qint64 currentSearchPage() const { return goods_->currentSearchPage(); }
    qint64 searchTotalPages() const { return goods_->searchTotalPages(); }

    void searchBarSearchButtonClicked();
    void startLoadingSearch();
    void onSendAction(const QString& link);
    void addRecommendation(const RecommendationGoods& goods);
    // The stored recommendations, newest product id first.
    QList<RecommendationGoods> storedGoods() const { return goods_->storedGoods(); }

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
    // An added product is told also once the screen has gone.
    HeldPresenter<RecommendationGoodsList> goods_;
};
