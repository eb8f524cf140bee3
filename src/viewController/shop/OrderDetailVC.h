#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class Session;
namespace store {
template <class E> class LiveResults;
}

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

    void setOrderId(const QString& orderId) { orderId_ = orderId; }
    void setUser(const UserDB& user) { user_ = user; }
    QString orderId() const { return orderId_; }
    bool isDetail() const { return isDetail_; }
    const QJsonArray& tableData() const { return tableData_; }
    // The text the send button sends: customer, phone and address joined by two spaces.
    QString customerDataText() const;

    void tapInfo();
    void tapTrace();
    void tapWriteNote();
    void tapSend();
    void tapPelmo();
    void configData(const QJsonObject& result);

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
    void request();
    void requestTrack(bool fromButton);
    void showTrace();
    void updatePresence(std::optional<qint64> presence);

    // Null when made with no session: no presence is followed and nothing is sent then.
    const std::shared_ptr<Session> session_;
    QString orderId_;
    std::optional<UserDB> user_;
    bool isDetail_ = true;
    std::optional<QJsonObject> dataDic_;
    QJsonArray tableData_;
    std::optional<QJsonArray> trackData_;
    std::unique_ptr<store::LiveResults<UserDB>> presence_;
};
