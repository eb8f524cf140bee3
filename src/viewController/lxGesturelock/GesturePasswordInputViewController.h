#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "viewController/lxGesturelock/LXGestureLockView.h"

#include <functional>

class GestureTipLabel;
class ImageView;
class QLabel;
class QPushButton;

// Asks for the stored gesture pattern with a limited number of tries. Each
// wrong drawing is counted in the remembered account at once, so a restart
// does not give the tries back; a sign-in restores them. Registered in the
// storyboard "Main" as "GesturePasswordInputViewController".
class GesturePasswordInputViewController : public QWBaseController, public LXGestureLockViewDelegate {
    Q_OBJECT
public:
    // true for the right pattern; false for a forgotten one or no tries left.
    using Completion = std::function<void(bool ok)>;

    GesturePasswordInputViewController();

    static void registerScreen();
    // The entry screen for the stored pattern: the newest remembered
    // account's, kept there as a salted hash, against which the drawings are
    // matched through UserDefaulManager. With no tries left the completion receives false on the next
    // turn of the main queue and the screen is not shown. With isBegin false it
    // is presented over the top screen; with true the caller makes it the root.
    static GesturePasswordInputViewController*
    showGesturePwdInput(const QString& gesturePwd, Completion completion, bool isBegin, bool isTurnOff);

    ImageView* headImageView() const { return headImageView_; }
    QLabel* nickNameLabel() const { return nickNameLabel_; }
    QLabel* pinLabel() const { return pinLabel_; }
    GestureTipLabel* tipsLabel() const { return tipsLabel_; }
    LXGestureLockView* gestureView() const { return gestureView_; }
    QPushButton* forgetButton() const { return forgetButton_; }
    QPushButton* btnSwitchAccount() const { return btnSwitchAccount_; }
    int retryTime() const { return retryTime_; }
    bool isTurnOff() const { return isTurnOff_; }
    bool isBegin() const { return isBegin_; }

    // Actions.
    void forgetGestruePwd();
    void tapSwitchAccount();

    void gestureLockViewDidBeginWithPasscode(LXGestureLockView* view, const QString& passcode) override;
    bool gestureLockViewDidEndWithPasscode(LXGestureLockView* view, const QString& passcode) override;
    void gestureLockViewDidSelectWithPasscode(LXGestureLockView* view, const QString& passcode) override {}

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScreenConstraints();
    void layoutViews();
    void finish(bool ok);

    ImageView* headImageView_;
    QLabel* nickNameLabel_;
    QLabel* pinLabel_;
    GestureTipLabel* tipsLabel_;
    LXGestureLockView* gestureView_;
    QPushButton* forgetButton_;
    QPushButton* btnSwitchAccount_;
    // Layout constants, in points, from the top down: the head from the top
    // edge, each further item from the bottom of the one above it; the pad and
    // the forget button from the tips line's bottom; the forget button's
    // centre from the screen's centre.
    double headTopConstraint_ = 40;
    double nickTopConstraint_ = 8;
    double pinTopConstraint_ = 2;
    double tipTopConstraint_ = 14;
    double gestureViewTopConstraint_ = 16;
    double gestureHeightConstraint_ = 270;
    double forgetBtnTopConstraint_ = 316;
    double forgetCenterX_ = 0;
    int retryTime_ = 0;
    Completion block_;
    bool isTurnOff_ = false;
    bool isBegin_ = false;
};
