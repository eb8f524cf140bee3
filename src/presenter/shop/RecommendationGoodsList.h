#pragma once

#include "DBModel/ShopReportRecords.h"
#include "DBModel/UserDB.h"
#include "presenter/Presenter.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Session;

// The shop's recommended goods for a chat partner: the stored recommendations
// (newest product id first), a search of the platform's goods in pages,
// adding a found product to the recommendations, and sending a product's link
// to the partner.
//
// Each search page request carries a generation: a reply for an earlier search
// is dropped. A pull-up's page owns the list's footer until its reply comes,
// even after a new search replaced the rows.
class RecommendationGoodsList : public Presenter {
    Q_OBJECT
public:
    // A null session reads, stores and sends nothing.
    explicit RecommendationGoodsList(std::shared_ptr<Session> session, QObject* parent = nullptr);

    void setPartner(const UserDB& partner) { user_ = partner; }

    const QList<RecommendationGoods>& rows() const { return rows_; }
    bool isSearchMode() const { return isSearchMode_; }
    // The "店铺推荐" header shows over the stored goods, and again after a failed search.
    bool showsHeader() const { return needShowHeader_; }
    qint64 currentSearchPage() const { return currentSearchPage_; }
    qint64 searchTotalPages() const { return searchTotalPages_; }

    // The stored recommendations become the rows.
    void loadStored();
    QList<RecommendationGoods> storedGoods() const;
    // A new search of the keyword: its first page replaces the rows.
    void search(const QString& keyword);
    // The search's next page, appended; the footer ends at once past the last page.
    void loadMore();
    // Adds the product to the shop's recommendations; once the server took it, it is stored too.
    void addRecommendation(const RecommendationGoods& goods);
    // Sends the link to the partner (nothing without one).
    void send(const QString& link);

signals:
    void changed();
    // The pull-up's footer ends.
    void loadMoreEnded();

private:
    void requestPage(bool first);

    const std::shared_ptr<Session> session_;
    std::optional<UserDB> user_;
    QList<RecommendationGoods> rows_;
    bool isSearchMode_ = false;
    bool needShowHeader_ = true;
    QString currentSearchText_;
    qint64 currentSearchPage_ = 1;
    qint64 searchTotalPages_ = 0;
    int generation_ = 0;
    bool pullPending_ = false;
};
