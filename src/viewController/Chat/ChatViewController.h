#pragma once

#include "DBModel/UserDB.h"
#include "LogicManager/ChatScreen.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/store/LiveResults.h"
#include "platform/ui/TableView.h"
#include "view/ChatInputHost.h"
#include "viewController/Chat/ChatBaseCellTableViewCell.h"
#include "viewController/Chat/ChatRules.h"
#include "viewController/Contacts/selectMateDelegate.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class ActivityIndicatorView;
class InputBar;
class MessageDB;
class MessageModel;
class MessageTableView;
class PluginDB;
class QLabel;
class QPushButton;
class QTextDocument;
class QTextEdit;

// The conversation with one customer or colleague: the partner's name and
// presence in the bar, the live list of the conversation's window of stored
// messages (ten newest at opening, ten more per pull, from the server's history
// or from the store), the input bar at the bottom, the draft kept between
// visits, and the current chat pin that makes the partner's new messages count
// as read while the screen exists.
class ChatViewController : public QWBaseController,
                           public ChatScreen,
                           public ChatInputHost,
                           public ChatCellDelegate,
                           public selectMateDelegate,
                           public TableViewDataSource,
                           public TableViewDelegate {
    Q_OBJECT
public:
    // The input bar's strip at the bottom of the screen.
    static constexpr int kInputBarHeight = 44;
    // The chat-plugin button's side, and how far its top stays above the bar's.
    static constexpr int kPluginSide = 40;
    static constexpr int kPluginAboveBar = 80;

    ChatViewController();
    ~ChatViewController() override;
    // Under ("Main", "chatController").
    static void registerScreen();

    // ---- ChatScreen: set by the opener before the screen shows ----
    void setUserModel(const UserDB& user) override;
    void setOpenType(int type) override;
    int openType() const { return openType_; }

    // ---- ChatInputHost ----
    const UserDB* userModel() const override;
    // Opens the transfer-target picker for the partner.
    void traslate() override;

    // ---- ChatCellDelegate ----
    QList<ChatCellPic> chatPicArray() override;
    void tapInfoView(const UserDB& user) override;
    void resetInputBar() override;
    bool shouldRequestLinkInfo(store::ObjectId messageRow) override;

    // ---- Transfer: the picker's choice, the reason, the request and its answer ----
    void selectUser(const UserDB& user) override;
    void selectGroup(qint64 groupId) override;
    void transferToWaiter(const QString& pin, const QString& reason);
    void transferToGroup(qint64 groupId, const QString& reason);
    // Judges the answer (nothing: none in time): an accepted transfer stores the
    // transfer-out message, anything else shows why it failed.
    void dealTransferResult(const std::shared_ptr<MessageModel>& reply);

    // ---- Message list ----
    // Empties the conversation's window and follows the window's ready rows.
    void initFetchresultsAll();
    // Adds the n newest rows outside the window to it.
    void showMsgInLimit(int n);
    void scollTableviewToBottom(bool animated);
    // Marks the conversation read when it opens.
    void updateReadMessageState();
    // The rows shown, oldest first.
    const std::vector<MessageDB>& rows() const;
    MessageTableView* tableView() const { return tableView_; }

    // ---- Remote history ----
    void scrollViewDidScroll(double offsetY);
    void refreshViewControlEventValueChanged();
    void endRefresh();
    void firstFetchRemoteMsg();
    void continueFetchRemoteMsg();
    // The offsets of stored messages sent with a history request for this base.
    QString getExistMid(std::optional<qint64> base) const;
    void addRemoteMessage(const QJsonObject& item);
    bool isRefreshing() const { return isRefresh_; }
    QWidget* refreshHeader() const { return headerView_; }

    // ---- Header ----
    void setnameText(const QString& text);
    void initUserStatus();
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* onlineStatusImage() const { return onlineStatusImage_; }
    QLabel* onlineDeviceLabel() const { return onlineDeviceLabel_; }

    // ---- Leaving ----
    // The back button while the screen was opened from outside: asks first.
    void customNavBarLeftButtonItemAction();
    void alertViewClickedButtonAtIndex(int index);

    // ---- Input bar ----
    // Moves the bar's top edge to y (view coordinates), sets the list's bottom
    // inset and scrolls the list to its end.
    void inputBarMoved(double y);
    InputBar* inputBar() const { return inputBar_; }
    QTextEdit* textInput() const;

    // ---- User actions: the partner's menu, copy, blacklist and profile ----
    // The user-info menu under the tapped control; its one item copies the partner's pin.
    void tapUserInfo(QWidget* control);
    void copyUserName();
    // Asks first; only "确认" goes on to addUserToBlackAction with the partner.
    void addBlack();
    // Asks the server to blacklist the partner; once it accepts, the user is marked in the store.
    void addUserToBlackAction(const UserDB& user);
    // The bar's right items (a customer's chat only): the user-info menu and the blacklist.
    QPushButton* userInfoButton() const;
    QPushButton* blackButton() const;
    // ---- Chat plugins ----
    // The floating button above the input bar that opens the chat plugins.
    void showPluginButton();
    // Puts the bar's keyboard and panels away and shows the menu of shown chat
    // plugins ("添加插件" when none), at once or, when the bar was lifted, once it is down.
    void tapPluginBtn();
    // A menu item: the plugin manager of the chat position for the item without a
    // plugin id, else the plugin with that id.
    void tapPluginItem(std::optional<qint64> pluginId);
    void tapPlugin(const PluginDB& plugin);
    // A built-in plugin: one of the input bar's functions, by name.
    void tapSdkPlugin(const QString& startArgs);
    // A web plugin's page, its address carrying the parameters it names.
    void OpenWebPlugin(const PluginDB& plugin);
    QPushButton* pluginBtn() const { return pluginBtn_; }

    // ---- TableView ----
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void deferredSetUp();
    void registerCell();
    void buildHeader();
    void updateMateStatus(qint64 presence);
    void updateClientStatus(const QString& ct, qint64 presence);
    void followPresence();
    void initMsg();
    void listChanged(const store::ResultChanges& changes);
    bool timeLineAt(int row) const;
    ChatRules::CellKind kindOf(const MessageDB& message) const;
    void markShownRead();
    void saveDraft();
    void restoreDraft();
    // Closes the input bar's panels and reads the reason typed in the dialog ("" for blanks).
    QString transferReason();
    void buildUserActions();
    // Links, plugins and the user menu will hang off the navigation bar's right item.
    void layoutViews();

    // ---- Row heights and updates: a long window costs what its changed rows cost ----
    struct RowHeight {
        int height = 0;
        bool withTimeLine = false; // the time line's 40 points come on top
    };
    RowHeight measureRow(const MessageDB& message) const;
    void followHeights();
    void forgetHeights(const store::ResultChanges& changes);
    // Shows a change of the list: rows added at its end or rows changed in place are
    // asked alone; anything else reloads every row.
    void showChanges(const store::ResultChanges& changes);
    void rememberSender(store::ObjectId user);
    bool sendersChanged(const store::StoreChanges& changes);
    QHash<store::ObjectId, RowHeight> rowHeights_;
    // The head and name each row's sender showed with when its row was configured.
    QHash<store::ObjectId, QString> senderLooks_;
    // A tip, card or sender changed beside the rows: the next change reloads every row.
    bool rowsStale_ = false;
    int heightsToken_ = 0;

    std::shared_ptr<store::Store> store_;
    std::optional<UserDB> userModel_;
    int openType_ = 0;
    bool editModelEnable_ = false;

    MessageTableView* tableView_ = nullptr;
    std::unique_ptr<store::LiveResults<MessageDB>> resultsController_;
    std::vector<store::ObjectId> toMarkRead_;
    QSet<store::ObjectId> linkInfoAsked_;

    // Remote history.
    QWidget* headerView_ = nullptr;
    ActivityIndicatorView* activity_ = nullptr;
    bool isRefresh_ = false;
    bool headerInstalled_ = false;
    ChatRules::PullDetector pull_;

    // Header.
    QWidget* titleView_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* onlineStatusImage_ = nullptr;
    QLabel* onlineDeviceLabel_ = nullptr;
    std::optional<qint64> shownPresence_;
    int presenceToken_ = 0;

    // The input bar: its toolbar's 44 points at the bottom, its panels below the view until they rise.
    InputBar* inputBar_ = nullptr;
    double inputBarTop_ = -1;
    int bottomInset_ = 0;

    // The bar's right items; gone with the bar item in a colleague's chat.
    QPointer<QPushButton> userInfoButton_;
    QPointer<QPushButton> blackButton_;
    // Chat plugins.
    QPushButton* pluginBtn_ = nullptr;
};
