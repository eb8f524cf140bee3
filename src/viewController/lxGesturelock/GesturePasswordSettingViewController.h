#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "viewController/lxGesturelock/LXGestureLockView.h"

#include <QList>

#include <functional>
#include <optional>

class GestureTipLabel;
class QPushButton;

// Has the agent draw a pattern of at least four nodes twice and hands it to
// the caller, who stores it. Registered in the storyboard "Main" as
// "GesturePasswordSettingViewController".
class GesturePasswordSettingViewController : public QWBaseController, public LXGestureLockViewDelegate {
    Q_OBJECT
public:
    // Receives the pattern, the declined value, or nothing when the agent backed out.
    using GestureBlock = std::function<void(const std::optional<QString>& pattern)>;

    GesturePasswordSettingViewController();

    static void registerScreen();
    // The set-up screen. With isBegin false it is presented over the top
    // screen; with true the caller makes it the window's root.
    static GesturePasswordSettingViewController* showGesturePasswordSetting(GestureBlock block, bool isBegin);

    QWidget* tipPwdView() const { return tipPwdView_; }
    GestureTipLabel* tipLabel() const { return tipLabel_; }
    LXGestureLockView* gestureView() const { return gestureView_; }
    QList<QWidget*> tipPointViewArray() const { return tipPointViewArray_; }
    QString gesturePwd() const { return gesturePwd_; }
    bool isBegin() const { return isBegin_; }
    QPushButton* backButton() const { return backButton_; }
    QPushButton* skipButton() const { return skipButton_; }

    // Actions.
    void onBack();
    void doSkipSetPwd();

    void gestureLockViewDidBeginWithPasscode(LXGestureLockView* view, const QString& passcode) override;
    bool gestureLockViewDidEndWithPasscode(LXGestureLockView* view, const QString& passcode) override;
    void gestureLockViewDidCanceledWithPasscode(LXGestureLockView* view, const QString& passcode) override;
    void gestureLockViewDidSelectWithPasscode(LXGestureLockView* view, const QString& passcode) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutViews();

    QPushButton* backButton_;
    QPushButton* skipButton_;
    QWidget* tipPwdView_;
    GestureTipLabel* tipLabel_;
    LXGestureLockView* gestureView_;
    QList<QWidget*> tipPointViewArray_;
    GestureBlock gestureBlock_;
    QString gesturePwd_;
    // Layout constants, in points: the pad's top, its height and the room kept under it.
    double gestureTopConstraint_ = 230;
    double gestureHeightConstraint_ = 270;
    double gestureBottomConstraint_ = 60;
    bool isBegin_ = false;
};
