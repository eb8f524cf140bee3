#pragma once

#include "platform/ui/TableViewCell.h"
#include "presenter/shop/OrderDayList.h"

#include <functional>

class ImageView;
class QLabel;
class QPushButton;

// One order of the shop order list: goods picture, number, status, customer,
// amount and time, with a chat button for the customer.
class OrderListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("orderListCell");
    static constexpr int kHeight = 115;

    explicit OrderListCell(QWidget* parent = nullptr);
    void configWithModel(const OrderRow& row);
    const OrderRow& row() const { return row_; }

    // The customer's pin and the application id the row names (empty when it names none).
    std::function<void(const QString& customerPin, const QString& customerApp)> onChat;

    ImageView* imgGoods;
    QLabel* labelOrderNum;
    QLabel* labelState;
    QLabel* labelUserName;
    QLabel* labelMoney;
    QLabel* labelTime;
    QPushButton* btnPM;

protected:
    void layoutSubviews() override;

private:
    OrderRow row_;
};
