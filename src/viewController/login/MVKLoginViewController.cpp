#include "viewController/login/MVKLoginViewController.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/BaseNavViewController.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/sampleTextField.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/secrets/SecretsKept.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTag.h"
#include "view/PresenceImage.h"
#include "viewController/intro/TeachController.h"
#include "viewController/login/AccountSignIn.h"
#include "viewController/login/BindDevViewController.h"
#include "viewController/login/LoginShell.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString kOnline = QStringLiteral("在线");
const QString kAway = QStringLiteral("离开");
const QString kHungUp = QStringLiteral("挂起");
const QString kCellId = QStringLiteral("LoginUserCell");
// This machine has no secret service: a password would be gone when the program ends.
constexpr const char* kPwdNotKept = "本机没有密钥服务，无法记住密码";

// Nothing left after trimming spaces and tabs.
bool isBlank(const QString& text) {
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t') {
            return false;
        }
    }
    return true;
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// The key deletes exactly the first character with nothing in its place.
bool deletesFirstCharacter(const QLineEdit* field, const QKeyEvent* key) {
    if (key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete) {
        return false;
    }
    if (field->hasSelectedText()) {
        return field->selectionStart() == 0 && field->selectedText().size() == 1;
    }
    if (key->key() == Qt::Key_Backspace) {
        return field->cursorPosition() == 1;
    }
    return field->cursorPosition() == 0 && !field->text().isEmpty();
}

QPushButton* linkButton(const QString& title, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setFont(Theme::font(14));
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#5b82c5;background:transparent;}"));
    return b;
}

} // namespace

MVKLoginViewController::MVKLoginViewController() = default;

MVKLoginViewController::~MVKLoginViewController() = default;

void MVKLoginViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("MVKLoginViewController"),
                               [] { return new MVKLoginViewController(); });
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("LoginMVKRoot"),
                               [] { return loginRoot(); });
}

ViewController* MVKLoginViewController::loginRoot() {
    return new BaseNavViewController(new MVKLoginViewController());
}

QString MVKLoginViewController::savePwdImageName() const {
    return isSavePwd_ ? QStringLiteral("login_check1") : QStringLiteral("login_check0");
}

void MVKLoginViewController::buildViews() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, UIColor_Extensions::colorWithHexString(QStringLiteral("#4A6CB9")));
    setPalette(pal);

    imgHead_ = new ImageView(this);
    imgHead_->setImage(Bundle::imageNamed(QStringLiteral("user_online115")));

    viewBack_ = new QWidget(this);
    viewBack_->setAutoFillBackground(true);
    QPalette back = viewBack_->palette();
    back.setColor(QPalette::Window, Qt::white);
    viewBack_->setPalette(back);

    textLoginName_ = new sampleTextField(viewBack_);
    textLoginName_->setPlaceholderText(QStringLiteral("用户名"));
    password_ = new sampleTextField(viewBack_);
    password_->setPlaceholderText(QStringLiteral("密码"));
    password_->setEchoMode(QLineEdit::Password);
    for (sampleTextField* field : {textLoginName_, password_}) {
        field->setFrame(false);
        field->setFont(Theme::font(16));
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this] { applyLoginRule(); });
        connect(field, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(); });
    }
    connect(textLoginName_->clearButton(), &QAbstractButton::clicked, this, [this] {
        password_->clear();
        changeLoginBtnBackground(false);
    });
    connect(password_->clearButton(), &QAbstractButton::clicked, this,
            [this] { changeLoginBtnBackground(false); });

    btnArrow_ = new QPushButton(QStringLiteral("▾"), viewBack_);
    btnArrow_->setFlat(true);
    btnArrow_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#999999;font-size:16px;}"));
    connect(btnArrow_, &QPushButton::clicked, this, [this] { tapArrow(); });

    statusView_ = new QWidget(this);
    statusView_->setCursor(Qt::PointingHandCursor);
    statusView_->installEventFilter(this);
    statusImageView_ = new ImageView(statusView_);
    statusLabel_ = new QLabel(statusView_);
    statusLabel_->setFont(Theme::font(14));
    statusLabel_->setStyleSheet(QStringLiteral("color:white;"));
    statusArrow_ = new QLabel(QStringLiteral("▾"), statusView_);
    statusArrow_->setStyleSheet(QStringLiteral("color:white;"));
    for (QWidget* w : {static_cast<QWidget*>(statusImageView_), static_cast<QWidget*>(statusLabel_),
                       static_cast<QWidget*>(statusArrow_)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    savePwdBtn_ = new QPushButton(QStringLiteral("记住密码"), this);
    savePwdBtn_->setFlat(true);
    savePwdBtn_->setFont(Theme::font(14));
    connect(savePwdBtn_, &QPushButton::clicked, this, [this] { doSavePwd(); });
    pwdNotKeptLabel_ = new QLabel(QString::fromUtf8(kPwdNotKept), this);
    pwdNotKeptLabel_->setObjectName(QStringLiteral("pwdNotKeptLabel"));
    pwdNotKeptLabel_->setFont(Theme::font(12));
    pwdNotKeptLabel_->setAlignment(Qt::AlignCenter);
    pwdNotKeptLabel_->setStyleSheet(QStringLiteral("color:#c8d3ee;"));
    pwdNotKeptLabel_->hide();

    btnLogin_ = new QPushButton(QStringLiteral("登录"), this);
    btnLogin_->setFont(Theme::font(17));
    connect(btnLogin_, &QPushButton::clicked, this, [this] { tapLogin(); });

    forgetPwdBtn_ = linkButton(QStringLiteral("忘记密码"), this);
    forgetPwdBtn_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;color:white;background:transparent;}"));
    connect(forgetPwdBtn_, &QPushButton::clicked, this, [this] { doFindPwd(); });
    registerBtn_ = linkButton(QStringLiteral("注册"), this);
    registerBtn_->setStyleSheet(forgetPwdBtn_->styleSheet());
    connect(registerBtn_, &QPushButton::clicked, this, [this] { doRegister(); });

    versionNum_ = new QLabel(this);
    versionNum_->setAlignment(Qt::AlignCenter);
    versionNum_->setFont(Theme::font(12));
    versionNum_->setStyleSheet(QStringLiteral("color:white;"));

    hiddenView_ = new QWidget(this);
    ViewTag::set(hiddenView_, kHiddenViewTag);

    loginUsersView_ = new TableView(this);
    loginUsersView_->registerCell(kCellId, [] {
        auto* cell = new TableViewCell(kCellId);
        cell->setShowsSeparator(false);
        auto* label = new QLabel(cell);
        label->setObjectName(QStringLiteral("name"));
        label->setFont(Theme::font(17));
        label->setStyleSheet(QStringLiteral("color:#555555;background:transparent;"));
        return cell;
    });
    loginUsersView_->setRowHeight(kRowHeight);
    // Made after the screen was shown: they show only when told to.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->show();
    }
}

void MVKLoginViewController::viewDidLoad() {
    buildViews();
    ViewLayer::apply(imgHead_, {40, 0, {}, true});
    ViewLayer::apply(viewBack_, {5, 0, {}, true});
    ViewLayer::apply(btnLogin_, {5, 0, {}, true});

    loginUsersView_->hide();
    isShowedNotNetWork_ = false;
    isFolder_ = false;

    versionNum_->setText(QStringLiteral("版本号:%1").arg(QCoreApplication::applicationVersion()));
    ViewLayer::apply(statusView_, {4, 1, UIColor_Extensions::color(95, 140, 241, 0.25f), false});

    setSavePwd(UserDefaulManager::getSavePwdStatus());
    QPointer<MVKLoginViewController> self(this);
    SecretsKept::check([self](bool kept) {
        if (self && !kept) {
            self->pwdKept_ = false;
            self->setSavePwd(0);
            self->pwdNotKeptLabel_->show();
        }
    });

    offlineObserver_ = connect(&Session::announcer(), &SessionAnnouncer::offlineChanged, this,
                               &MVKLoginViewController::offlineNoti);

    if (!UserDefaulManager::getAllLoginUsers().isEmpty()) {
        btnArrow_->show();
        textLoginName_->setOffsetClear(true);
        loginUsersView_->setDataSource(this);
        loginUsersView_->setDelegate(this);
    } else {
        btnArrow_->hide();
    }

    const QVariantMap last = UserDefaulManager::getLastLoginUser();
    if (!last.isEmpty()) {
        UIImageViewLoading::setHeadImgWithStr(imgHead_, last.value(QStringLiteral("KUseHeadUrl")).toString());
        const QString name = last.value(QStringLiteral("KUserName")).toString();
        textLoginName_->setText(name);
        // The remembered password is filled in only when the agent asked for it to be saved.
        if (last.value(QStringLiteral("kIsSavePwd")).toInt() == 1) {
            fillRememberedPassword(name, false);
        }
    }

    hiddenView_->hide();
    changeLoginBtnBackground(false);

    const int presence = UserDefaulManager::GetLastPrecense();
    setPresence(presence == 3 || presence == 6 ? presence : 1);

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(QStringLiteral("teachLogin"))) {
        if (TeachController* teach =
                TeachController::showTeachVC(QStringLiteral("teachLogin"), QStringLiteral("teachLogin"))) {
            teach->setParent(this);
            teach->setGeometry(rect());
            teach->show();
            teach->raise();
        }
    }
    if (!defaults.boolForKey(QStringLiteral("kVuduv_1"))) {
        if (ViewController* intro =
                Storyboard::instantiate(QStringLiteral("Vuduv"), QStringLiteral("VuduvVC"))) {
            intro->setParent(this);
            intro->setGeometry(rect());
            intro->show();
            intro->raise();
        }
    }
    layoutViews();
}

void MVKLoginViewController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    isShowRegister_ = false;
    if (NavigationController* nav = navigationController()) {
        nav->setNavigationBarHidden(true);
    }
    applyLoginRule();
    // Whatever the previous session left open goes now.
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->closeStore();
    }
}

void MVKLoginViewController::viewWillDisappear(bool animated) {
    if (!isShowRegister_) {
        if (NavigationController* nav = navigationController()) {
            nav->setNavigationBarHidden(false);
        }
    }
    disconnect(offlineObserver_);
}

void MVKLoginViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    if (isViewLoaded()) {
        layoutViews();
    }
}

void MVKLoginViewController::layoutViews() {
    const int w = width();
    const int h = height();
    imgHead_->setGeometry((w - 80) / 2, 70, 80, 80);
    const int panelX = 25;
    const int panelW = w - 2 * panelX;
    viewBack_->setGeometry(panelX, 180, panelW, 96);
    textLoginName_->setGeometry(12, 2, panelW - 24, 44);
    btnArrow_->setGeometry(panelW - 36, 2, 30, 44);
    password_->setGeometry(12, 50, panelW - 24, 44);
    loginUsersView_->setGeometry(panelX, 180 + 48, panelW,
                                 qMin(4, qMax(1, loginUsersView_->numberOfRowsInSection(0))) * kRowHeight);
    statusView_->setGeometry(panelX, 290, 100, 30);
    statusImageView_->setGeometry(8, 7, 16, 16);
    statusLabel_->setGeometry(30, 0, 50, 30);
    statusArrow_->setGeometry(80, 0, 16, 30);
    savePwdBtn_->setGeometry(w - panelX - 100, 290, 100, 30);
    pwdNotKeptLabel_->setGeometry(panelX, 318, panelW, 20);
    btnLogin_->setGeometry(panelX, 340, panelW, 44);
    forgetPwdBtn_->setGeometry(panelX, 400, 80, 30);
    registerBtn_->setGeometry(w - panelX - 80, 400, 80, 30);
    versionNum_->setGeometry((w - 200) / 2, h - 50, 200, 50);
    hiddenView_->setGeometry(0, 0, 0, 0);
    for (QObject* child : children()) {
        if (auto* overlay = qobject_cast<ViewController*>(child)) {
            overlay->setGeometry(rect());
        }
    }
    loginUsersView_->raise();
}

bool MVKLoginViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusView_ && event->type() == QEvent::MouseButtonRelease) {
        doSelectLoginStatus();
        return true;
    }
    if (watched == textLoginName_ || watched == password_) {
        auto* field = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::KeyPress &&
            deletesFirstCharacter(field, static_cast<QKeyEvent*>(event))) {
            ++fillGeneration_;
            password_->clear();
        } else if (event->type() == QEvent::FocusOut && watched == textLoginName_ &&
                   textLoginName_->text().isEmpty()) {
            password_->clear();
            applyLoginRule();
        }
    }
    return QWBaseController::eventFilter(watched, event);
}

void MVKLoginViewController::applyLoginRule() {
    const QString pwd = password_->text();
    changeLoginBtnBackground(!isBlank(pwd) && !isBlank(textLoginName_->text()) && pwd.size() > 2);
}

void MVKLoginViewController::changeLoginBtnBackground(bool enabled) {
    if (enabled) {
        btnLogin_->setStyleSheet(QStringLiteral("QPushButton{color:#333333;background:#F8F8F8;border:none;}"
                                                "QPushButton:pressed{color:white;background:#D2D2D2;}"
                                                "QPushButton:disabled{color:white;background:#D2D2D2;}"));
    } else {
        btnLogin_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#D2D2D2;border:none;}"));
    }
    btnLogin_->setEnabled(enabled);
}

void MVKLoginViewController::fillRememberedPassword(const QString& name, bool enableLogin) {
    const quint64 generation = ++fillGeneration_;
    QPointer<MVKLoginViewController> self(this);
    UserDefaulManager::readPassword(name, [self, generation, name, enableLogin](std::optional<QString> pwd) {
        if (!self || generation != self->fillGeneration_ || self->textLoginName_->text() != name || !pwd) {
            return;
        }
        self->password_->setText(*pwd);
        if (enableLogin) {
            self->changeLoginBtnBackground(true);
        } else {
            self->applyLoginRule();
        }
    });
}

void MVKLoginViewController::setPresence(int code) {
    switch (code) {
    case 3:
        tapChangeHungUp();
        break;
    case 6:
        tapChangeAway();
        break;
    default:
        tapChangeOnline();
        break;
    }
}

void MVKLoginViewController::tapChangeOnline() {
    Log::info(QStringLiteral("用户改变状态:在线"));
    statusLabel_->setText(kOnline);
    statusImageView_->setImage(presenceImage(1));
}

void MVKLoginViewController::tapChangeAway() {
    Log::info(QStringLiteral("用户改变状态:离开"));
    statusLabel_->setText(kAway);
    statusImageView_->setImage(presenceImage(6));
}

void MVKLoginViewController::tapChangeHungUp() {
    Log::info(QStringLiteral("用户改变状态:挂起"));
    statusLabel_->setText(kHungUp);
    statusImageView_->setImage(presenceImage(3));
}

void MVKLoginViewController::doSelectLoginStatus() {
    auto* menu =
        new PopupMenu({{kOnline, presenceImage(1)}, {kAway, presenceImage(6)}, {kHungUp, presenceImage(3)}});
    for (int i = 0; i < 3; ++i) {
        menu->itemButton(i)->setFont(Theme::font(14));
        menu->itemButton(i)->setStyleSheet(
            QStringLiteral("QPushButton{color:#b3b3b3;border:none;text-align:left;padding-left:8px;"
                           "background:#313131;}QPushButton:pressed{background:#1b1b1b;}"));
    }
    QPointer<MVKLoginViewController> self(this);
    menu->setSelectHandler([self](int index) {
        if (!self) {
            return;
        }
        const int codes[] = {1, 6, 3};
        self->setPresence(codes[index]);
    });
    menu->showFrom(statusView_);
}

void MVKLoginViewController::setSavePwd(int value) {
    // A password that cannot be kept is not offered as remembered.
    isSavePwd_ = value && pwdKept_ ? 1 : 0;
    savePwdBtn_->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(savePwdImageName()))));
    savePwdBtn_->setStyleSheet(isSavePwd_
                                   ? QStringLiteral("QPushButton{border:none;color:white;font-weight:bold;}")
                                   : QStringLiteral("QPushButton{border:none;color:#c8d3ee;}"));
}

void MVKLoginViewController::doSavePwd() {
    if (!pwdKept_) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QString::fromUtf8(kPwdNotKept));
        return;
    }
    setSavePwd(isSavePwd_ ? 0 : 1);
}

void MVKLoginViewController::turnArrow() {
    arrowTurns_ = 1 - arrowTurns_;
    btnArrow_->setText(arrowTurns_ ? QStringLiteral("▴") : QStringLiteral("▾"));
}

void MVKLoginViewController::tapArrow() {
    turnArrow();
    if (isFolder_) {
        loginUsersView_->hide();
        isFolder_ = false;
    } else {
        loginUsersView_->show();
        loginUsersView_->reloadData();
        layoutViews();
        isFolder_ = true;
    }
}

void MVKLoginViewController::closeList() {
    if (!isFolder_) {
        return;
    }
    loginUsersView_->hide();
    isFolder_ = false;
    turnArrow();
}

void MVKLoginViewController::textFieldShouldReturn() {
    textLoginName_->clearFocus();
    password_->clearFocus();
    closeList();
}

int MVKLoginViewController::numberOfRowsInSection(TableView*, int) {
    return static_cast<int>(UserDefaulManager::getAllLoginUserName().size());
}

TableViewCell* MVKLoginViewController::cellForRowAtIndexPath(TableView* tableView,
                                                             const IndexPath& indexPath) {
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellId);
    auto* label = cell->findChild<QLabel*>(QStringLiteral("name"));
    label->setText(UserDefaulManager::getAllLoginUserName().value(indexPath.row));
    label->setGeometry(20, 1, tableView->width() - 40, 30);
    return cell;
}

int MVKLoginViewController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
    return kRowHeight;
}

void MVKLoginViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    loginUsersView_->hide();
    isFolder_ = false;
    turnArrow();
    const QVariantMap entry = UserDefaulManager::getAllLoginUsers().value(indexPath.row).toMap();
    const QString name = entry.value(QStringLiteral("KUserName")).toString();
    Log::info(QStringLiteral("用户选择:%1").arg(name));
    textLoginName_->setText(name);
    setSavePwd(entry.value(QStringLiteral("kIsSavePwd")).toInt());
    ++fillGeneration_;
    password_->clear();
    if (isSavePwd_ == 1) {
        changeLoginBtnBackground(true);
        fillRememberedPassword(name, true);
    } else {
        changeLoginBtnBackground(false);
    }
    UIImageViewLoading::setHeadImgWithStr(imgHead_, entry.value(QStringLiteral("KUseHeadUrl")).toString());
    const int presence = entry.value(QStringLiteral("KUserPresence")).toInt();
    setPresence(presence == 3 || presence == 6 ? presence : 1);
    UserDefaulManager::saveLastLoginUser(entry);
}

void MVKLoginViewController::tapLogin() {
    const QString name = trimmed(textLoginName_->text());
    if (name.isEmpty()) {
        FullScreenInputView::sharedFullScreenInputView()->showText(QStringLiteral("用户名为空"),
                                                                   QStringLiteral("确定"));
        return;
    }
    textLoginName_->clearFocus();
    password_->clearFocus();
    const QString label = statusLabel_->text();
    const int presence = label == kHungUp ? 3 : label == kAway ? 6 : 1;
    signingIn_ = CDQWProgressHUD::showHUD(this);
    // The outcome is this screen's while it lives, the shell's after it.
    LogicManager::sharedLogicManager().login(
        name, password_->text(), false, isSavePwd_, presence, true, QString(),
        AccountSignIn::toScreen(this, [this](const std::optional<LogicError>& error) {
            signingIn_.hideHUD();
            if (!error) {
                loginFinished(std::nullopt, {});
            } else {
                loginFinished(error->code, error->localizedDescription);
            }
        }));
}

void MVKLoginViewController::loginFinished(const std::optional<qint64>& errorCode,
                                           const QString& description) {
    if (!errorCode) {
        if (LoginShell* shell = LoginShell::shared()) {
            shell->showGes();
        }
        return;
    }
    if (*errorCode == 100) {
        bindDev(description);
        return;
    }
    Log::info(QStringLiteral("登录错:%1").arg(description));
    FullScreenInputView::sharedFullScreenInputView()->showAlertText(description, {});
    // A sign-in refused because another one runs leaves the fields alone.
    if (*errorCode == LogicManager::kErrorLoginRunning) {
        return;
    }
    ++fillGeneration_;
    password_->clear();
    changeLoginBtnBackground(false);
    TrackerManager::sharedTrackerManager().startRequstTrackerTask(
        LogicManager::sharedLogicManager().sessionFacts());
}

void MVKLoginViewController::bindDev(const QString& phone) {
    auto* screen = qobject_cast<BindDevViewController*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("BindDev")));
    if (!screen) {
        return;
    }
    screen->userPin = textLoginName_->text();
    screen->mobileNum = phone;
    screen->passwd = password_->text();
    if (NavigationController* nav = navigationController()) {
        nav->pushViewController(screen, true);
    } else {
        delete screen;
    }
}

void MVKLoginViewController::doFindPwd() {
    ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("GetBackPassVC"));
    if (!screen) {
        // Password recovery is not built yet: an empty screen under its title.
        screen = new QWBaseController();
        screen->setTitle(QStringLiteral("找回密码"));
    }
    if (NavigationController* nav = navigationController()) {
        nav->pushViewController(screen, true);
    } else {
        delete screen;
    }
}

void MVKLoginViewController::doRegister() {
    isShowRegister_ = true;
    ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("RegisterVC"));
    if (!screen) {
        // Registration is not built yet: an empty screen under its title, with a way back.
        auto* empty = new QWBaseController();
        empty->setTitle(QStringLiteral("注册"));
        auto* back = new QPushButton(QStringLiteral("返回"));
        back->setFlat(true);
        QPointer<QWBaseController> weak(empty);
        connect(back, &QPushButton::clicked, empty, [weak] {
            if (weak && weak->navigationController()) {
                weak->navigationController()->dismissViewControllerAnimated(true);
            }
        });
        empty->setLeftBarItem(back);
        screen = new BaseNavViewController(empty);
    }
    ViewController* presenter =
        navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    presenter->presentViewController(screen, true);
}

void MVKLoginViewController::offlineNoti(bool off) {
    if (off && !isShowedNotNetWork_) {
        signingIn_.hideHUD();
        isShowedNotNetWork_ = true;
    }
}
