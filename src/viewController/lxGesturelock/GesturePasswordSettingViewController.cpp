/*
 * Lets the user choose a gesture pattern by drawing it twice. The first accepted drawing is kept
 * in gesturePwd_, and whether that is empty tells which of the two steps is running. The pad
 * reports through the delegate methods: begin and select fill the small tip points, and end asks
 * GestureLockRules what the drawing means. The result leaves through gestureBlock_: the confirmed
 * passcode, no value for going back, or the declined marker for skipping at start-up.
 */
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/UIDeviceResolutions.h"
#include "platform/log/Log.h"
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

const QString kIdentifier = QStringLiteral("GesturePasswordSettingViewController");
const QString kTipFirst = QStringLiteral("请设置密码图案，至少连接4个点");
const QString kTipAgain = QStringLiteral("请再次绘制手势密码");
const QString kTipTooShort = QStringLiteral("手势密码过短，请重新设置");
const QString kTipMismatch = QStringLiteral("两次密码不一致，请重新输入");

constexpr int kBarTop = 20;
constexpr int kBarHeight = 44;
// Fits the 3 x 3 tip points exactly: the last one starts at 30 and is 10 wide.
constexpr int kTipPwdSide = 40;
constexpr int kTipPwdTop = 120;
constexpr int kTipLabelTop = 180;
constexpr int kPadHeight = 270;

} // namespace

GesturePasswordSettingViewController::GesturePasswordSettingViewController()
    : backButton_(new QPushButton(QStringLiteral("返回"), this)),
      skipButton_(new QPushButton(QStringLiteral("跳过"), this)), tipPwdView_(new QWidget(this)),
      tipLabel_(new GestureTipLabel(this)),
      gestureView_(new LXGestureLockView(QRect(0, 0, Window::kWidth, kPadHeight), this)) {
    auto* title = new QLabel(QStringLiteral("设置手势密码"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Theme::font(17, true));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setGeometry(0, kBarTop, Window::kWidth, kBarHeight);
    // The title spans the full width and is created after the two buttons, so without this it
    // would lie over them and take their clicks.
    title->lower();
    GestureLockLook::styleTextButton(backButton_);
    GestureLockLook::styleTextButton(skipButton_);
    connect(backButton_, &QPushButton::clicked, this, [this] { onBack(); });
    connect(skipButton_, &QPushButton::clicked, this, [this] { doSkipSetPwd(); });
    tipLabel_->generateTipsAttributedString(Qt::white, kTipFirst);
}

void GesturePasswordSettingViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), kIdentifier,
                               [] { return new GesturePasswordSettingViewController(); });
}

// Returns null if the screen cannot be created, in which case the block is never called. With
// isBegin true nothing is presented, and the caller has to put the returned screen in place.
GesturePasswordSettingViewController*
GesturePasswordSettingViewController::showGesturePasswordSetting(GestureBlock block, bool isBegin) {
    auto* screen = qobject_cast<GesturePasswordSettingViewController*>(
        Storyboard::instantiate(QStringLiteral("Main"), kIdentifier));
    if (!screen) {
        return nullptr;
    }
    screen->gestureBlock_ = std::move(block);
    screen->isBegin_ = isBegin;
    if (!isBegin) {
        GestureLockShell::presentOnTop(screen);
    }
    return screen;
}

void GesturePasswordSettingViewController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    // Smaller screen classes get a higher pad and a fixed bottom margin. The top value is changed
    // relative to its current one, so this must run once per screen.
    if (UIDeviceResolutions::currentResolution() <= 2) {
        gestureTopConstraint_ -= 14;
        gestureBottomConstraint_ = 30;
    }
    tipPointViewArray_.clear();
    gestureView_->setDelegate(this);
    // An empty value puts the screen at the first drawing.
    gesturePwd_.clear();
    for (int i = 0; i < 9; ++i) {
        QWidget* point = GestureLockLook::makePointView(tipPwdView_);
        // Point i takes the place of node i in a three-column pad, row by row: point 5 is at x 30,
        // y 15. The list order must match the node numbers, because the select handler uses them
        // as indexes.
        point->setGeometry(15 * (i % 3), 15 * (i / 3), 10, 10);
        point->show();
        tipPointViewArray_.append(point);
    }
    layoutViews();
}

void GesturePasswordSettingViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    layoutViews();
}

void GesturePasswordSettingViewController::layoutViews() {
    backButton_->setGeometry(8, kBarTop, 60, kBarHeight);
    skipButton_->setGeometry(width() - 68, kBarTop, 60, kBarHeight);
    tipPwdView_->setGeometry((width() - kTipPwdSide) / 2, kTipPwdTop, kTipPwdSide, kTipPwdSide);
    tipLabel_->setGeometry(0, kTipLabelTop, width(), 24);
    // Height left between the two margins. The pad shrinks to it when it is less than the
    // preferred height; if nothing is left, as with a very small window, the preferred height is
    // used instead of a zero or negative one.
    const double room = height() - gestureTopConstraint_ - gestureBottomConstraint_;
    const double padHeight = room > 0 ? std::min(gestureHeightConstraint_, room) : gestureHeightConstraint_;
    gestureView_->setGeometry(0, int(gestureTopConstraint_), width(), int(padHeight));
}

void GesturePasswordSettingViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GestureLockLook::paintBackground(painter, rect());
}

// Starts a fresh preview. The tip depends on the step, which also replaces an error message from
// the previous drawing, and the points are emptied before the first node is passed on to the
// select handler; the other order would wipe that node's point.
void GesturePasswordSettingViewController::gestureLockViewDidBeginWithPasscode(LXGestureLockView* view,
                                                                               const QString& passcode) {
    tipLabel_->generateTipsAttributedString(Qt::white, gesturePwd_.isEmpty() ? kTipFirst : kTipAgain);
    for (QWidget* point : tipPointViewArray_) {
        GestureLockLook::emptyPointView(point);
    }
    gestureLockViewDidSelectWithPasscode(view, passcode);
}

void GesturePasswordSettingViewController::gestureLockViewDidSelectWithPasscode(LXGestureLockView*,
                                                                                const QString& passcode) {
    // Works on a single node number, not a joined passcode: "4" fills point 4, while "0,4" is not
    // a number and would read as 0.
    const int index = passcode.toInt();
    if (index >= 0 && index < tipPointViewArray_.size()) {
        GestureLockLook::fullPointView(tipPointViewArray_[index]);
    }
}

// Returns true for an accepted or confirmed drawing and false for a rejected one. Example: "0,1,2"
// is too short and leaves gesturePwd_ empty; "0,1,2,5" is kept; "0,1,2,4" is then a mismatch and
// the kept one stays; "0,1,2,5" again confirms it.
bool GesturePasswordSettingViewController::gestureLockViewDidEndWithPasscode(LXGestureLockView*,
                                                                             const QString& passcode) {
    switch (GestureLockRules::setupOutcome(gesturePwd_, passcode)) {
    case GestureLockRules::SetupOutcome::FirstAccepted:
        gesturePwd_ = passcode;
        tipLabel_->generateTipsAttributedString(Qt::white, kTipAgain);
        return true;
    case GestureLockRules::SetupOutcome::TooShort:
        tipLabel_->generateTipsAttributedString(Qt::white, kTipTooShort);
        return false;
    case GestureLockRules::SetupOutcome::Mismatch:
        tipLabel_->generateTipsAttributedString(LXGestureLockView::errorColor(), kTipMismatch);
        return false;
    case GestureLockRules::SetupOutcome::Confirmed:
        // The one outcome that goes on to the code below; the others have returned.
        break;
    }
    if (!isBegin_) {
        dismissViewControllerAnimated(true);
    }
    // The block may replace this screen; nothing of it is touched afterwards.
    if (GestureBlock block = gestureBlock_) {
        block(passcode);
    }
    return true;
}

// Leaves gesturePwd_ alone, so a cancelled second drawing still waits for a match with the first.
void GesturePasswordSettingViewController::gestureLockViewDidCanceledWithPasscode(LXGestureLockView*,
                                                                                  const QString&) {
    Log::info(QStringLiteral("gesture set-up: drawing cancelled"));
}

void GesturePasswordSettingViewController::onBack() {
    dismissViewControllerAnimated(true);
    if (GestureBlock block = gestureBlock_) {
        // No value means the user left without setting a pattern, which differs from the declined
        // marker that skipping sends at start-up.
        block(std::nullopt);
    }
}

// On a presented screen skipping equals going back. On a begin screen the block gets
// kGestureDeclined and nothing is dismissed, so moving on from here is up to the block. Without a
// block the button does nothing.
void GesturePasswordSettingViewController::doSkipSetPwd() {
    if (!gestureBlock_) {
        return;
    }
    if (!isBegin_) {
        onBack();
        return;
    }
    // Copied for the same reason as in the confirmed case: the block may delete the screen that
    // owns the member.
    GestureBlock block = gestureBlock_;
    block(UserDefaulManager::kGestureDeclined);
}
