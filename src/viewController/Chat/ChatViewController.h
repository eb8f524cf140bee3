#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "presenter/Presenter.h"
#include "presenter/chat/ChatRules.h"
#include "view/ChatToOpen.h"
#include "viewController/Contacts/selectMateDelegate.h"

#include <QPointer>

#include <deque>
#include <memory>
#include <optional>

class ActivityIndicatorView;
class ChatActions;
class AppShell;
class ChatConversation;
class ChatMessageList;
struct ChatRow;
class FaceHelper;
class FullScreenInputView;
class InputBar;
class LogicManager;
class MessageDB;
class MessageTableView;
class PluginDB;
class QLabel;
class QPushButton;
class QTextDocument;
class QTextEdit;
class Session;

// The conversation with one customer or colleague: the partner's name and
// presence in the bar, the rows of the conversation's window, the pull that
// loads history, the input bar at the bottom and the draft kept between visits.
// The data is its ChatConversation's and what the agent does its ChatActions':
// the rows (ChatMessageList's cells) and the input bar speak to them directly.
// The screen keeps what is its own: the header, the pull, the bar's place, the
// draft, the profile, the transfer picker, the user menu and the plugins, and
// it tells the conversation whether the agent can see it: not while another
// screen covers it or its window is minimised.
class ChatViewController : public QWBaseController, public ChatToOpen, public selectMateDelegate {
    Q_OBJECT
public:
    // The bar's right items of a customer's chat ("拉黑" and the user-info button).
    static constexpr int kUserActionsWidth = 84;
    // The input bar's strip at the bottom of the screen.
    static constexpr int kInputBarHeight = 44;
    // The chat-plugin button's side, and how far its top stays above the bar's.
    static constexpr int kPluginSide = 40;
    static constexpr int kPluginAboveBar = 80;

    // Bound to the session of this moment: the chat belongs to the sign-in it was opened in.
    ChatViewController();
    ~ChatViewController() override;
    // Under ("Main", "chatController").
    static void registerScreen();

    // ---- ChatToOpen: set by the opener before the screen shows ----
    void setUserModel(const UserDB& user) override;
    void setOpenType(int type) override;
    int openType() const { return openType_; }

    // The conversation partner; nullptr for none.
    const UserDB* userModel() const;
    // A partner's head in a row was tapped: his profile opens (not the agent's own).
    void tapInfoView(const UserDB& user);

    // ---- Transfer: the picker, its choice and the reason; the request is the actions' ----
    // Opens the transfer-target picker for the partner.
    void traslate();
    void selectUser(const UserDB& user) override;
    void selectGroup(qint64 groupId) override;

    // ---- Message list ----
    // Adds the n newest rows outside the window to it.
    void showMsgInLimit(int n);
    void scollTableviewToBottom(bool animated);
    // The messages shown, oldest first, and the rows made of them.
    const std::deque<MessageDB>& rows() const;
    const std::deque<ChatRow>& rowValues() const;
    ChatConversation* conversation() const { return conversation_; }
    ChatActions* actions() const { return actions_.get(); }
    MessageTableView* tableView() const { return tableView_; }

    // ---- Remote history ----
    void scrollViewDidScroll(double offsetY);
    void refreshViewControlEventValueChanged();
    void endRefresh();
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
    // Moves the bar's top edge to y (view coordinates), ends the list above it
    // and, when the bar moved, scrolls the list to its end.
    void inputBarMoved(double y);
    InputBar* inputBar() const { return inputBar_; }
    QTextEdit* textInput() const;

    // ---- User actions: the partner's menu, copy, blacklist and profile ----
    // The user-info menu under the tapped control; its one item copies the partner's pin.
    void tapUserInfo(QWidget* control);
    void copyUserName();
    // Asks first; only "确认" asks the actions to blacklist the partner ("添加成功" once marked in the
    // store).
    void addBlack();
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

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    // Follows the window's minimise and restore.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tells the conversation whether the agent sees it now.
    void updateShown();
    void windowStateChanged();
    void deferredSetUp();
    void buildHeader();
    void updateMateStatus(qint64 presence);
    void updateClientStatus(const QString& ct, qint64 presence);
    void followConversation();
    void partnerChanged();
    // After any change of the rows: the agent's own send scrolls to the end.
    void rowsDidChange();
    // Scrolls to the end once the row of the agent's latest send is in the list.
    void scrollToOwnSend();
    void saveDraft();
    void restoreDraft();
    // Closes the input bar's panels and reads the reason typed in the dialog ("" for blanks).
    QString transferReason();
    void buildUserActions();
    // Links, plugins and the user menu will hang off the navigation bar's right item.
    void layoutViews();

    // Null when opened with no session: the screen then shows an empty chat.
    const std::shared_ptr<Session> session_;
    LogicManager& logic_;
    const FaceHelper& faces_;
    // Null when the application installed none: nothing is opened over the chat then.
    AppShell* const shell_;
    // The dialog that asks for a transfer's reason and the input bar's texts.
    const QPointer<FullScreenInputView> inputDialog_;
    std::optional<UserDB> userModel_;
    int openType_ = 0;
    // Between will-appear and will-disappear: on top of its navigation, however its window is.
    bool onTop_ = false;
    QPointer<QWidget> watchedWindow_;

    // The window of the chat and what the agent does in it; both or neither.
    ChatConversation* conversation_ = nullptr;
    HeldPresenter<ChatActions> actions_;
    MessageTableView* tableView_ = nullptr;
    std::unique_ptr<ChatMessageList> list_;
    // The row of the agent's latest send, until the list has shown it.
    std::optional<store::ObjectId> ownSend_;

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

    // The input bar: its toolbar's 44 points at the bottom, its panels below the view until they rise.
    // Its place is kept as how far its top stands above the screen's bottom, so that it stays where it
    // was put when the screen's height changes (the window's banner coming or going).
    InputBar* inputBar_ = nullptr;
    int inputBarRise_ = kInputBarHeight;

    // The bar's right items; gone with the bar item in a colleague's chat.
    QPointer<QPushButton> userInfoButton_;
    QPointer<QPushButton> blackButton_;
    // Chat plugins.
    QPushButton* pluginBtn_ = nullptr;
};
