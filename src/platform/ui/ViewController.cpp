/*
 * Runs a screen's life cycle, its bar items, its banner room and modal presentation. An appearance
 * change comes as a pair of calls, beginAppearanceTransition and endAppearanceTransition; the
 * state kept between them decides which hooks run, and the child screen gets the same calls.
 * Presenting and dismissing begin the change on both screens, then end it in a closure that
 * finishPresentation runs at once or after kTransitionMs. Setters of bar and tab items store the
 * value and emit a signal for whoever displays it.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace {

// The room under a screen's own bar: empty, with the window's banner over it while it shows. Wherever the
// screen's layout moves it, the banner follows.
class BannerRoom : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        // The cast gives null while the topmost ancestor is not a Window; there is then no banner
        // to move.
        if (auto* shown = qobject_cast<Window*>(window())) {
            shown->placeBanner();
        }
    }
};

} // namespace

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
    // Without this a child widget paints no background, and whatever lies behind the screen would
    // show through.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

ViewController::~ViewController() {
    // A bar that shows these views may have given them another parent, so they are not left to the
    // parent's cleanup. The pointers are QPointers: a view already destroyed reads as null, and
    // deleting null does nothing.
    delete rightItem_;
    delete leftItem_;
    delete titleView_;
}

void ViewController::loadViewIfNeeded() {
    if (!loaded_) {
        // Set before the hook, so a call that comes back here from viewDidLoad does not load
        // twice.
        loaded_ = true;
        viewDidLoad();
    }
}

void ViewController::setTitle(const QString& title) {
    title_ = title;
    emit navigationItemChanged();
}

void ViewController::setRightBarItem(QWidget* item) {
    // Setting the same item again must not delete it; only a different one, or nullptr, destroys
    // the old item.
    if (rightItem_ != item) {
        delete rightItem_;
    }
    rightItem_ = item;
    if (item) {
        // The screen owns the item but keeps it hidden, so it does not appear over the screen's
        // content before a bar places it.
        item->setParent(this);
        item->hide();
    }
    emit navigationItemChanged();
}

void ViewController::setLeftBarItem(QWidget* item) {
    if (leftItem_ != item) {
        delete leftItem_;
    }
    leftItem_ = item;
    if (item) {
        item->setParent(this);
        item->hide();
    }
    emit navigationItemChanged();
}

void ViewController::setTitleView(QWidget* view) {
    if (titleView_ != view) {
        delete titleView_;
    }
    titleView_ = view;
    if (view) {
        view->setParent(this);
        view->hide();
    }
    emit navigationItemChanged();
}

void ViewController::setHidesBackButton(bool hides) {
    hidesBackButton_ = hides;
    emit navigationItemChanged();
}

void ViewController::setTabTitle(const QString& title) {
    tabTitle_ = title;
    emit tabBarItemChanged();
}

void ViewController::setTabImages(const QImage& normal, const QImage& selected) {
    tabImage_ = normal;
    tabSelectedImage_ = selected;
    emit tabBarItemChanged();
}

void ViewController::setBadgeValue(const QString& badge) {
    badgeValue_ = badge;
    emit tabBarItemChanged();
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so the screen itself is never the answer.
    for (QObject* p = parent(); p; p = p->parent()) {
        if (auto* nav = qobject_cast<NavigationController*>(p)) {
            return nav;
        }
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (QObject* p = parent(); p; p = p->parent()) {
        if (auto* tab = qobject_cast<TabBarController*>(p)) {
            return tab;
        }
    }
    return nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    transitionAnimated_ = animated;
    if (appearing) {
        loadViewIfNeeded();
        // A repeated begin in the same direction stops here, and the child is not told either. A
        // reversal midway is accepted: begin(true), begin(false), end gives viewWillAppear,
        // viewWillDisappear, viewDidDisappear, with no viewDidAppear.
        if (state_ == State::Appeared || state_ == State::Appearing) {
            return;
        }
        state_ = State::Appearing;
        viewWillAppear(animated);
    } else {
        if (state_ == State::Disappeared || state_ == State::Disappearing) {
            return;
        }
        state_ = State::Disappearing;
        viewWillDisappear(animated);
    }
    if (ViewController* child = appearanceChild()) {
        child->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition() {
    if (state_ == State::Appearing) {
        // The state changes before the hook, so isAppeared() is already true inside viewDidAppear.
        state_ = State::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (state_ == State::Disappearing) {
        state_ = State::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        // An end without a matching begin is ignored, for the child as well.
        return;
    }
    if (ViewController* child = appearanceChild()) {
        child->endAppearanceTransition();
    }
}

QWidget* ViewController::bannerRoom() {
    if (!bannerRoom_) {
        bannerRoom_ = new BannerRoom(this);
        // Takes no space in the screen's layout until layOutBelowBanner gives it the banner's
        // height.
        bannerRoom_->setFixedHeight(0);
    }
    return bannerRoom_;
}

void ViewController::layOutBelowBanner(const QRect& area, int room) {
    if (bannerRoom_) {
        bannerRoom_->setFixedHeight(room);
        setGeometry(area);
    } else if (bannerLine()) {
        setGeometry(area); // a container: it makes the room for the screen it shows
    } else {
        // Only the top edge moves: an area at y 0 of height 600 with a room of 40 becomes y 40,
        // height 560.
        setGeometry(area.adjusted(0, room, 0, 0));
    }
}

std::optional<int> ViewController::bannerLine() const {
    if (bannerRoom_) {
        // The room may sit in a nested widget, but mapTo needs this screen to be one of its
        // ancestors.
        return bannerRoom_->mapTo(this, QPoint(0, 0)).y();
    }
    return std::nullopt;
}

void ViewController::presentViewController(ViewController* controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) {
        return;
    }
    if (presented_) {
        presented_->presentViewController(controller, animated, std::move(completion));
        return;
    }
    if (presentationBusy_) {
        // The screen was handed over with the call, so a refused one is deleted here; its
        // completion does not run.
        controller->deleteLater();
        return;
    }
    Window* window = Window::of(this);
    presented_ = controller;
    controller->presenting_ = this;
    beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    if (window) {
        window->addFullSizeChild(controller);
    } else {
        controller->resize(Window::kWidth, Window::kHeight);
        controller->show();
    }
    finishPresentation(animated, [this, controller, completion = std::move(completion)] {
        endAppearanceTransition();
        controller->endAppearanceTransition();
        if (completion) {
            completion();
        }
    });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // On a screen that presents nothing, the call goes to its presenter, which dismisses this
        // screen. With no presenter either, nothing happens and the completion is dropped.
        if (presenting_) {
            presenting_->dismissViewControllerAnimated(animated, std::move(completion));
        }
        return;
    }
    if (presentationBusy_) {
        return;
    }
    // The closure may run only after the transition, so it holds a QPointer and can tell whether
    // the screen was destroyed meanwhile.
    QPointer<ViewController> gone = presented_.data();
    if (gone->presented_) {
        // Dismissing a screen dismisses whatever it presents too.
        gone->dismissViewControllerAnimated(false);
    }
    gone->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
    finishPresentation(animated, [this, gone, completion = std::move(completion)] {
        // Cleared before the completion runs, so that it can present another screen from this one.
        presented_ = nullptr;
        if (gone) {
            gone->presenting_ = nullptr;
            gone->hide();
            gone->endAppearanceTransition();
            // Deletion waits for the event loop, because an unanimated dismissal may have been
            // started from one of this screen's own methods, which is still running.
            gone->deleteLater();
        }
        endAppearanceTransition();
        if (completion) {
            completion();
        }
    });
}

void ViewController::finishPresentation(bool animated, std::function<void()> done) {
    if (!animated) {
        done();
        return;
    }
    presentationBusy_ = true;
    presentationTimer_.start(kTransitionMs, false, [this, done = std::move(done)] {
        // Cleared first, so a completion that presents or dismisses again is not turned away as
        // busy.
        presentationBusy_ = false;
        done();
    });
}
