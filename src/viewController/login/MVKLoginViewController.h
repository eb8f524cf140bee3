#pragma once

#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"

#include <QVariantMap>

class ImageView;
class QLabel;
class QLineEdit;
class QPushButton;
class sampleTextField;

// The sign-in screen: account and password, a pick from the accounts
// remembered on this computer, the save-password tick and the presence the
// session starts with. Registered in the storyboard "Main" as
// "MVKLoginViewController"; "LoginMVKRoot" is a navigation stack with it at
// its root.
class MVKLoginViewController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kHiddenViewTag = 123456;
    static constexpr int kRowHeight = 32;

    MVKLoginViewController();
    ~MVKLoginViewController() override;

    static void registerScreen();
    // The navigation stack the window shows for signing in.
    static ViewController* loginRoot();

    // Outlets.
    sampleTextField* textLoginName() const { return textLoginName_; }
    sampleTextField* password() const { return password_; }
    QPushButton* btnLogin() const { return btnLogin_; }
    QPushButton* btnArrow() const { return btnArrow_; }
    TableView* loginUsersView() const { return loginUsersView_; }
    ImageView* imgHead() const { return imgHead_; }
    QLabel* versionNum() const { return versionNum_; }
    QWidget* statusView() const { return statusView_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QPushButton* savePwdBtn() const { return savePwdBtn_; }
    QPushButton* forgetPwdBtn() const { return forgetPwdBtn_; }
    QPushButton* registerBtn() const { return registerBtn_; }

    bool isFolder() const { return isFolder_; }
    int isSavePwd() const { return isSavePwd_; }
    // Shown when the machine cannot keep a password (no secret service).
    QLabel* pwdNotKeptLabel() const { return pwdNotKeptLabel_; }
    // "login_check1" while the tick is set, "login_check0" otherwise.
    QString savePwdImageName() const;
    // The arrow's turn in half turns (0 or 1).
    int arrowTurns() const { return arrowTurns_; }

    // Actions.
    void tapArrow();
    void doSelectLoginStatus();
    void tapChangeOnline();
    void tapChangeAway();
    void tapChangeHungUp();
    void doSavePwd();
    void tapLogin();
    void doFindPwd();
    void doRegister();
    // Opens new-device verification for the phone number bound to the account.
    void bindDev(const QString& phone);
    void changeLoginBtnBackground(bool enabled);
    void offlineNoti(bool off);

    // TableViewDataSource / TableViewDelegate
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void layoutViews();
    // Enables the sign-in button by the fields as they stand.
    void applyLoginRule();
    void setPresence(int code);
    void setSavePwd(int value);
    void turnArrow();
    void closeList();
    void textFieldShouldReturn();
    // Fills the password field with the account's remembered password, when it is still shown.
    void fillRememberedPassword(const QString& name, bool enableLogin);
    void loginFinished(const std::optional<qint64>& errorCode, const QString& description);

    sampleTextField* textLoginName_ = nullptr;
    sampleTextField* password_ = nullptr;
    QPushButton* btnLogin_ = nullptr;
    QPushButton* btnArrow_ = nullptr;
    TableView* loginUsersView_ = nullptr;
    ImageView* imgHead_ = nullptr;
    QWidget* viewBack_ = nullptr;
    QLabel* versionNum_ = nullptr;
    QWidget* statusView_ = nullptr;
    ImageView* statusImageView_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* statusArrow_ = nullptr;
    QPushButton* savePwdBtn_ = nullptr;
    QLabel* pwdNotKeptLabel_ = nullptr;
    QPushButton* forgetPwdBtn_ = nullptr;
    QPushButton* registerBtn_ = nullptr;
    QWidget* hiddenView_ = nullptr;

    bool isFolder_ = false;
    bool isShowRegister_ = false;
    bool isShowedNotNetWork_ = false;
    // The sign-in's wait.
    CDQWProgressHUD::Busy signingIn_;
    // Followed from the load until the screen first goes away.
    QMetaObject::Connection offlineObserver_;
    int isSavePwd_ = 0;
    // False once the secret store says a password would not outlive this run.
    bool pwdKept_ = true;
    int arrowTurns_ = 0;
    // Guards the password fill against a later pick or edit.
    quint64 fillGeneration_ = 0;
};
