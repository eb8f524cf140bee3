/*
 * Shows the remembered account and checks drawn patterns against its stored one.
 * showGesturePwdInput reads the tries left, creates the screen and either presents it or hands it
 * to the caller as a root. The pad then reports drawings through the delegate methods: a match,
 * the last failed try and the forget button all end in finish, which dismisses a presented screen
 * and then runs the completion. Switching accounts bypasses the completion and goes through the
 * application shell instead.
 */
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"

#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "viewController/lxGesturelock/GestureLockLook.h"
#include "viewController/lxGesturelock/GestureLockRules.h"
#include "viewController/lxGesturelock/GestureLockShell.h"
#include "viewController/lxGesturelock/GestureTipLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Registration and instantiation both use this name, so the two must stay in step.
const QString kIdentifier = QStringLiteral("GesturePasswordInputViewController");
const QString kTipInput = QStringLiteral("请输入手势密码");
const QString kTipImportant = QStringLiteral("您正在进行重要操作，请输入手势密码");
const QString kTipWrong = QStringLiteral("密码错误，你还有%1次机会，请重试");

constexpr int kHeadSide = 75;
constexpr int kNickHeight = 22;
constexpr int kPinHeight = 18;
constexpr int kTipsHeight = 20;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 30;
constexpr int kPadHeight = 270;

// The longer side gives the same screen class in portrait and landscape; without a main window the
// design height stands in.
double screenLongerSide() {
    const Window* window = Window::mainWindow();
    return window ? std::max(window->width(), window->height()) : Window::kHeight;
}

} // namespace

GesturePasswordInputViewController::GesturePasswordInputViewController()
    : headImageView_(new ImageView(this)), nickNameLabel_(new QLabel(this)), pinLabel_(new QLabel(this)),
      tipsLabel_(new GestureTipLabel(this)),
      gestureView_(new LXGestureLockView(QRect(0, 0, Window::kWidth, kPadHeight), this)),
      forgetButton_(new QPushButton(QStringLiteral("忘记手势密码"), this)),
      btnSwitchAccount_(new QPushButton(QStringLiteral("切换账号"), this)) {
    for (QLabel* label : {nickNameLabel_, pinLabel_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white;"));
    }
    nickNameLabel_->setFont(Theme::font(17));
    pinLabel_->setFont(Theme::font(13));
    tipsLabel_->generateTipsAttributedString(Qt::white, kTipInput);
    GestureLockLook::styleTextButton(forgetButton_);
    GestureLockLook::styleTextButton(btnSwitchAccount_);
    connect(forgetButton_, &QPushButton::clicked, this, [this] { forgetGestruePwd(); });
    connect(btnSwitchAccount_, &QPushButton::clicked, this, [this] { tapSwitchAccount(); });
}

void GesturePasswordInputViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), kIdentifier,
                               [] { return new GesturePasswordInputViewController(); });
}

// Has three results. A failed instantiation returns null and the completion is never called; no
// tries left returns a screen without a completion of its own; otherwise the screen takes the
// completion and the try count.
GesturePasswordInputViewController*
GesturePasswordInputViewController::showGesturePwdInput(const QString& /*gesturePwd*/, Completion completion,
                                                        bool isBegin, bool isTurnOff) {
    const int tries = GestureLockRules::initialTries(UserDefaulManager::getAutoLoginUser());
    auto* screen = qobject_cast<GesturePasswordInputViewController*>(
        Storyboard::instantiate(QStringLiteral("Main"), kIdentifier));
    if (!screen) {
        return nullptr;
    }
    // Must be set before the view loads, because applyScreenConstraints reads it from viewDidLoad
    // to place the buttons.
    screen->isTurnOff_ = isTurnOff;
    if (tries <= 0) {
        // Told on the next turn, so that a caller who makes the returned screen
        // the root first can still replace it with the sign-in screen.
        if (completion) {
            dispatch::runOnMain([completion] { completion(false); });
        }
        if (!isBegin) {
            screen->deleteLater(); // never shown, and no one else holds it
        }
        return screen;
    }
    // Stored only on this path. With no tries left the completion is already queued, and leaving
    // block_ empty keeps the screen's buttons from reporting a second result.
    screen->block_ = std::move(completion);
    screen->retryTime_ = tries;
    screen->isBegin_ = isBegin;
    if (!isBegin) {
        GestureLockShell::presentOnTop(screen);
    }
    return screen;
}

void GesturePasswordInputViewController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    // Half of kHeadSide (75), which turns the square picture into a circle.
    UIViewExpand::showCornerRadius(headImageView_, 37.5f);
    gestureView_->setDelegate(this);
    const QVariantMap account = UserDefaulManager::getAutoLoginUser();
    const QString head = account.value(QStringLiteral("KUseHeadUrl")).toString();
    const QString name = account.value(QStringLiteral("KUserName")).toString();
    const QString nick = account.value(QStringLiteral("KUserNick")).toString();
    UIImageViewLoading::setHeadImgWithStr(headImageView_, head);
    if (!name.isEmpty()) {
        pinLabel_->setText(QStringLiteral("(%1)").arg(name));
    }
    // An account without a nickname shows its user name on both lines, here plain and above in
    // brackets.
    nickNameLabel_->setText(nick.isEmpty() ? name : nick);
    applyScreenConstraints();
    layoutViews();
}

// Adapts the layout constants to the screen class. The small-screen branch subtracts from the
// current values, so a second call would shift everything again; viewDidLoad calls this once,
// before layoutViews uses the results.
void GesturePasswordInputViewController::applyScreenConstraints() {
    const double side = screenLongerSide();
    if (side < 568) {
        headTopConstraint_ -= 24;
        nickTopConstraint_ -= 28;
        pinTopConstraint_ -= 30;
        tipTopConstraint_ -= 43;
        gestureViewTopConstraint_ -= 46;
        gestureHeightConstraint_ -= 28;
        forgetBtnTopConstraint_ -= 86;
    } else if (side == 667) {
        // Counted from the bottom of the tips line, like the pad's own offset. With a pad height
        // of 270 this gives 16 + 270 + 135 = 421, and the 736 branch gives 476.
        forgetBtnTopConstraint_ = gestureViewTopConstraint_ + gestureView_->height() + 135;
    } else if (side == 736) {
        forgetBtnTopConstraint_ = gestureViewTopConstraint_ + gestureView_->height() + 190;
    }
    if (isTurnOff_) {
        btnSwitchAccount_->show();
        // Moves the forget button left of centre to make room; layoutViews puts the switch button
        // the same distance to the right.
        forgetCenterX_ = side == 667 ? -125 : side == 736 ? -140 : -100;
    } else {
        btnSwitchAccount_->hide();
    }
}

void GesturePasswordInputViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    layoutViews();
}

// Stacks the items by a running y. With the default constants the head is at 40, the nickname at
// 123, the pin at 147 and the tips line at 179, ending at 199. The pad then starts at 215 and the
// forget button at 515.
void GesturePasswordInputViewController::layoutViews() {
    const int w = width();
    int y = int(headTopConstraint_);
    headImageView_->setGeometry((w - kHeadSide) / 2, y, kHeadSide, kHeadSide);
    y += kHeadSide + int(nickTopConstraint_);
    nickNameLabel_->setGeometry(0, y, w, kNickHeight);
    y += kNickHeight + int(pinTopConstraint_);
    pinLabel_->setGeometry(0, y, w, kPinHeight);
    y += kPinHeight + int(tipTopConstraint_);
    tipsLabel_->setGeometry(0, y, w, kTipsHeight);
    const int tipsBottom = y + kTipsHeight;
    gestureView_->setGeometry(0, tipsBottom + int(gestureViewTopConstraint_), w,
                              int(gestureHeightConstraint_));
    const int forgetTop = tipsBottom + int(forgetBtnTopConstraint_);
    const int forgetCenter = w / 2 + int(forgetCenterX_);
    forgetButton_->setGeometry(forgetCenter - kButtonWidth / 2, forgetTop, kButtonWidth, kButtonHeight);
    // Mirrors the forget button about the centre line. At width 320 and an offset of -100 the two
    // buttons span 0 to 120 and 200 to 320. At offset 0 they coincide, but then the switch button
    // is hidden.
    const int switchCenter = w / 2 - int(forgetCenterX_);
    btnSwitchAccount_->setGeometry(switchCenter - kButtonWidth / 2, forgetTop, kButtonWidth, kButtonHeight);
}

void GesturePasswordInputViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GestureLockLook::paintBackground(painter, rect());
}

void GesturePasswordInputViewController::gestureLockViewDidBeginWithPasscode(LXGestureLockView*,
                                                                             const QString&) {
    tipsLabel_->generateTipsAttributedString(Qt::white, kTipImportant);
}

// Returns whether the drawing matched. A wrong one costs a try: starting from 5, the first failure
// stores 4 and shows 4 in the tip, and the fifth stores 0 and ends the screen through
// finish(false).
bool GesturePasswordInputViewController::gestureLockViewDidEndWithPasscode(LXGestureLockView*,
                                                                           const QString& passcode) {
    if (UserDefaulManager::matchLastLoginGes(passcode)) {
        finish(true);
        return true;
    }
    // The floor at 0 keeps a negative count from being stored if a drawing arrives after the tries
    // are used up.
    retryTime_ = std::max(retryTime_ - 1, 0);
    // Counted at once, so that quitting the app does not give the try back.
    UserDefaulManager::UpdateLastLoginGesErrorCount(retryTime_);
    if (retryTime_ > 0) {
        tipsLabel_->generateTipsAttributedString(LXGestureLockView::errorColor(), kTipWrong.arg(retryTime_));
        return false;
    }
    if (block_) {
        // No tries left: an automatic sign-in must not be possible any more.
        UserDefaulManager::UpdateLastLoginPassWD(std::nullopt);
    }
    finish(false);
    return false;
}

// Dismissal comes first, so the completion can present or install another screen without this one
// being dismissed on top of it. A begin screen is not dismissed here; replacing it is left to the
// completion.
void GesturePasswordInputViewController::finish(bool ok) {
    if (!isBegin_) {
        dismissViewControllerAnimated(false);
    }
    // The completion may replace this screen; nothing of it is touched afterwards.
    if (Completion block = block_) {
        block(ok);
    }
}

// Gives the completion the same false as running out of tries, but leaves the stored count and
// password untouched.
void GesturePasswordInputViewController::forgetGestruePwd() {
    finish(false);
}

// The two flags are written before the shell is looked up, so they change even when no shell is
// installed and the method stops there.
void GesturePasswordInputViewController::tapSwitchAccount() {
    UserDefaulManager::setAutoLogin(false);
    UserDefaulManager::setFoceOffLine(false);
    GestureLockShell* shell = GestureLockShell::shared();
    if (!shell) {
        Log::info(QStringLiteral("gesture entry: no application shell to switch accounts"));
        return;
    }
    shell->logout();
    // Waits for the next main-queue turn, after logout has returned. The lambda captures nothing,
    // so it stays valid if this screen is gone by then, and it looks the shell up again because it
    // may have been removed meanwhile.
    dispatch::runOnMain([] {
        if (GestureLockShell* current = GestureLockShell::shared()) {
            current->showLogin();
        }
    });
}
