#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/shop/OrderDetail.h"

class QLabel;
class QPushButton;

// One order: number, status, amount, time, the customer's name, phone and
// address and the note, over the ordered goods or the delivery trace. The
// note is written through the input dialog; with a customer (opened from the
// customer's orders) the customer's data can be sent into the chat and the
// chat opened, the chat button following the customer's presence. Without a
// customer both buttons are hidden.
class OrderDetailVC : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    // Bound to the session of this moment: the customer's presence and the send are that sign-in's.
    explicit OrderDetailVC(QWidget* parent = nullptr);
    ~OrderDetailVC() override;
    // Under ("Main", "orderDetail").
    static void registerScreen();

    void setOrderId(const QString& orderId) { detail_->setOrderId(orderId); }
    void setUser(const UserDB& user) { detail_->setUser(user); }
    OrderDetail* detail() const { return detail_.get(); }
    QString orderId() const { return detail_->orderId(); }
    bool isDetail() const { return detail_->isDetail(); }
    const QList<OrderDetailRow>& tableData() const { return detail_->tableData(); }
    // The text the send button sends: customer, phone and address joined by two spaces.
    QString customerDataText() const { return detail_->customerDataText(); }

    void tapInfo();
    void tapTrace();
    void tapWriteNote();
    void tapSend();
    void tapPelmo();

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    QLabel* labelOrderNum;
    QLabel* labelStatus;
    QLabel* labelMoney;
    QLabel* labelTime;
    QLabel* labeiComment;
    QLabel* labelName;
    QLabel* labelMobile;
    QLabel* labelAddress;
    QLabel* labelPin;
    QPushButton* btnNote;
    QPushButton* btnInfo;
    QPushButton* btnTrace;
    QPushButton* btnSend;
    QPushButton* btnPelmo;
    TableView* tableView;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSummary();
    void showTab();
    void showPresence(bool online);

    // The note is told also once the screen has gone.
    HeldPresenter<OrderDetail> detail_;
};
