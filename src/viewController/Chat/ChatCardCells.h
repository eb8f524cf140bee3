#pragma once

#include "viewController/Chat/ChatBaseCellTableViewCell.h"

class ImageView;
class QLabel;
class QPushButton;

// A transfer note shown as a line of tip text.
class ChatTransferMsgTipTableViewCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    ChatTransferMsgTipTableViewCell();
    void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) override;
    QLabel* tipsLabel() const { return tipsLabel_; }

protected:
    // The note fills the row the table gives it: a reused cell's old height would centre it below the row.
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* tipsLabel_;
};

// The card of the product a customer's message is about, with a button that
// sends the product's address to the customer.
class ChatRecommandGoodsTableViewCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    explicit ChatRecommandGoodsTableViewCell(ChatCellPresenters presenters);
    void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) override;
    void sendLink();

    QWidget* realView() const { return realView_; }
    ImageView* goodsImage() const { return goodsImage_; }
    QLabel* goodsNameLabel() const { return goodsNameLabel_; }
    QLabel* goodsPriceLabel() const { return goodsPriceLabel_; }
    QPushButton* sendLinkBtn() const { return sendLinkBtn_; }

private:
    QWidget* realView_;
    ImageView* goodsImage_;
    QLabel* goodsNameLabel_;
    QLabel* goodsPriceLabel_;
    QPushButton* sendLinkBtn_;
};

// The card of the order a customer's message is about.
class ChatOrderDetailTableViewCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    ChatOrderDetailTableViewCell();
    void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) override;

    QWidget* realView() const { return realView_; }
    ImageView* orderImage() const { return orderImage_; }
    QLabel* orderNoLabel() const { return orderNoLabel_; }
    QLabel* orderAmount() const { return orderAmount_; }
    QLabel* orderTime() const { return orderTime_; }

private:
    QWidget* realView_;
    ImageView* orderImage_;
    QLabel* orderNoLabel_;
    QLabel* orderAmount_;
    QLabel* orderTime_;
};
