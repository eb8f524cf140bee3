#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseTableController.h"

#include <optional>

class ImageView;
class QLabel;
class QPushButton;

// The profile of one chat partner, customer or colleague: picture, nickname,
// pin and signature (section 0); copy the pin, clear the conversation and, for
// a customer, the customer's orders (section 1); the send-message button
// (section 2), hidden when the profile was opened from the chat, where it
// would only lead back.
class CustomerInfo : public QWBaseTableController {
    Q_OBJECT
public:
    CustomerInfo();
    // Under ("Main", "showCustomInfo").
    static void registerScreen();

    // The opening contract: the user is required, fromTalk is false unless set.
    void setUserModel(const UserDB& user) { userModel_ = user; }
    void setFromTalk(bool fromTalk) { fromTalk_ = fromTalk; }
    const std::optional<UserDB>& userModel() const { return userModel_; }
    bool fromTalk() const { return fromTalk_; }

    // Outlets.
    ImageView* imgHead;
    QLabel* labelName; // nick
    QLabel* labelNick; // rawPin
    QLabel* labelSign;
    QPushButton* btnSendMsg;

    // Actions.
    void tapSendMsg();

    int numberOfSectionsInTableView(TableView* tableView) override { return 3; }
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override { return 12; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    TableViewCell* makeCell(const QString& identifier, const IndexPath& indexPath);
    void copyUserName();
    void clearMessages();
    // Opens the screen of the segue with the user handed over; false when it is not registered.
    bool performSegue(const QString& identifier);

    std::optional<UserDB> userModel_;
    bool fromTalk_ = false;
};
