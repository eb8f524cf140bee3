#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseTableController.h"
#include "presenter/shop/UserOrderList.h"
#include "view/PartnerScreen.h"

// One customer's orders, as the server sends its first page; a tap opens the
// order's detail for that customer. Opened from the chat's more panel and from
// the customer's profile with the customer as partner.
class UserOrderListController : public QWBaseTableController, public PartnerScreen {
    Q_OBJECT
public:
    explicit UserOrderListController(QWidget* parent = nullptr);
    // Under ("Main", "UserOrderListVC") and the profile's segue "showUserOrderList".
    static void registerScreen();

    void setPartner(const UserDB& partner) override { userModel_ = partner; }
    void setUserModel(const UserDB& user) { userModel_ = user; }
    UserOrderList* list() const { return list_; }
    const QList<UserOrderRow>& rows() const { return list_->rows(); }
    bool answered() const { return list_->answered(); }

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    std::optional<UserDB> userModel_;
    UserOrderList* list_;
};
