#pragma once

#include "DBModel/ShopReportRecords.h"
#include "platform/ui/TableViewCell.h"

#include <functional>

class ImageView;
class QLabel;
class QPushButton;

// One product of the recommended-goods screen: picture, name, price, the send
// button and, in search mode, the add button.
class RecommendationGoodsTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("RecommendationGoodsTableViewCell");
    static constexpr int kHeight = 90;
    // The host of the platform's goods pages, for a product without a link.
    static inline const QString kGoodsPageHost = QStringLiteral("item.shop.example");

    explicit RecommendationGoodsTableViewCell(QWidget* parent = nullptr);
    void config(const RecommendationGoods& goods, bool showRecommandBtn);
    const RecommendationGoods& recommGoods() const { return goods_; }

    // The link the send button hands on: the product's link, or its goods page when it has none.
    static QString linkOf(const RecommendationGoods& goods);

    std::function<void(const QString& link)> onSendAction;
    std::function<void(const RecommendationGoods& goods)> onAddAction;

    ImageView* headImageView;
    QLabel* goodsNameLabel;
    QLabel* goodsPriceLabel;
    QPushButton* addRecommendationBtn;
    QPushButton* sendGoodsLinkBtn;

protected:
    void layoutSubviews() override;

private:
    RecommendationGoods goods_;
};
