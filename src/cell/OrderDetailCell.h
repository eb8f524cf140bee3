#pragma once

#include "platform/ui/TableViewCell.h"

class ImageView;
class QLabel;
struct OrderGoodsRow;

// One goods line of an order: picture, name and unit price.
class OrderDetailCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("orderDetailCell");
    static constexpr int kHeight = 90;

    explicit OrderDetailCell(QWidget* parent = nullptr);
    void configWithDic(const OrderGoodsRow& goods);

    ImageView* imgPic;
    QLabel* labelName;
    QLabel* labelPrice;

protected:
    void layoutSubviews() override;
};
