#pragma once

#include "platform/ui/TableViewCell.h"

class ImageView;
class QLabel;
struct UserOrderRow;

// One order of a customer's order list: number, amount, time, payment kind,
// status (orange while not shipped), the first goods picture and the count of
// goods lines.
class UserOrderListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("UserOrderListCell");
    static constexpr int kHeight = 122;

    explicit UserOrderListCell(QWidget* parent = nullptr);
    void configWithDic(const UserOrderRow& row);

    QLabel* tip;
    QLabel* labelOrderNum;
    QLabel* labelMoeny;
    QLabel* labelTime;
    QLabel* labelComment;
    QLabel* labelOrderState;
    ImageView* imgPic;

protected:
    void layoutSubviews() override;
};
