#pragma once

#include "platform/dispatch/Timer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class NavigationController;
class TabBarController;

// A screen. Its outlets are member widgets, its actions methods; the
// containers (window, navigation and tab bar controllers, modal presentation)
// call the life-cycle hooks: viewDidLoad once before the first appearance,
// then viewWillAppear / viewDidAppear and viewWillDisappear / viewDidDisappear.
class ViewController : public QWidget {
    Q_OBJECT
public:
    // Length of an animated push, pop, presentation or dismissal, on the clock.
    static constexpr int kTransitionMs = 350;

    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return loaded_; }

    QString title() const { return title_; }
    void setTitle(const QString& title);

    // Navigation item: shown in the bar while this screen is on top.
    QWidget* rightBarItem() const { return rightItem_; }
    void setRightBarItem(QWidget* item); // takes ownership; nullptr removes
    QWidget* leftBarItem() const { return leftItem_; }
    void setLeftBarItem(QWidget* item); // replaces the back button; takes ownership
    // A view shown in the bar in place of the title text; takes ownership.
    QWidget* titleView() const { return titleView_; }
    void setTitleView(QWidget* view);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

    // Tab bar item: shown by the tab bar controller holding this screen.
    QString tabTitle() const { return tabTitle_; }
    void setTabTitle(const QString& title);
    QImage tabImage() const { return tabImage_; }
    QImage tabSelectedImage() const { return tabSelectedImage_; }
    void setTabImages(const QImage& normal, const QImage& selected);
    QString badgeValue() const { return badgeValue_; }
    void setBadgeValue(const QString& badge); // empty hides the badge

    // Pushed on a navigation controller inside a tab bar controller, this
    // screen hides the tab bar while it is on the stack.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }
    // Whether the tab bar holding this screen should hide (containers answer for their stack).
    virtual bool wantsBottomBarHidden() const { return false; }

    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Modal presentation over the whole window. Takes ownership of the screen;
    // a screen that already presents one hands the request to it.
    void presentViewController(ViewController* controller, bool animated,
                               std::function<void()> completion = {});
    // Called on the presented screen or on its presenter: dismisses the presented one.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }

    bool isAppeared() const { return state_ == State::Appeared; }

    // Asked when the user taps the bar's back button; false keeps the screen.
    virtual bool navigationShouldPopOnBackButton() { return true; }

    // For containers: start and end an appearance change of this screen.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // ---- The window's banner (Window::setBanner) ----
    // While the banner shows it lies under the bar of the root's screen in front, and that screen is laid
    // out below it: its container gives it the area under the banner. A screen that hides the navigation
    // bar and draws a bar of its own at its top puts this room under that bar in its layout instead: the
    // banner then lies over the room, which takes the banner's height while it shows. Made on first use.
    QWidget* bannerRoom();
    // For containers and the window: the screen takes the area, less the banner's room at its top
    // (`room`: the banner's height while it shows, else 0), or gives that height to its own room.
    void layOutBelowBanner(const QRect& area, int room);
    // Where the banner's top goes in this screen when the screen places it (over its own room; a container
    // answers for the screen it shows); none when the screen is laid out below the banner.
    virtual std::optional<int> bannerLine() const;
    // The banner showed or went: a container lays its screens out again.
    virtual void bannerRoomChanged() {}

signals:
    void navigationItemChanged();
    void tabBarItemChanged();
    void bottomBarVisibilityChanged();

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // The child screen whose appearance follows this one's (containers).
    virtual ViewController* appearanceChild() const { return nullptr; }

private:
    enum class State { Disappeared, Appearing, Appeared, Disappearing };

    void finishPresentation(bool animated, std::function<void()> completion);

    bool loaded_ = false;
    State state_ = State::Disappeared;
    bool transitionAnimated_ = false;
    QString title_;
    QPointer<QWidget> rightItem_;
    QPointer<QWidget> leftItem_;
    QPointer<QWidget> titleView_;
    bool hidesBackButton_ = false;
    bool hidesBottomBar_ = false;
    QString tabTitle_;
    QImage tabImage_;
    QImage tabSelectedImage_;
    QString badgeValue_;
    QPointer<QWidget> bannerRoom_;
    QPointer<ViewController> presented_;
    QPointer<ViewController> presenting_;
    bool presentationBusy_ = false;
    Timer presentationTimer_;
};
