#include "platform/ui/NavigationController.h"

#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

namespace {

// The size a bar item takes: its hint within the limits it sets itself (a fixed
// size wins), so that it is centred on the bar's line at the size it really has.
QSize itemSize(const QWidget* item, const QSize& bound) {
    return item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize()).boundedTo(bound);
}

} // namespace

NavigationController::NavigationController(ViewController* root, QWidget* parent) : ViewController(parent) {
    bar_ = new QWidget(this);
    bar_->setAutoFillBackground(true);
    QPalette pal = bar_->palette();
    pal.setColor(QPalette::Window, Theme::kBrandBlue);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    bar_->setPalette(pal);

    titleLabel_ = new QLabel(bar_);
    // Titles come also from web pages and from the server: shown as the text they are, never as markup.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(Theme::font(18, true));

    backButton_ = new QPushButton(QStringLiteral("〈 返回"), bar_);
    backButton_->setFlat(true);
    backButton_->setFont(Theme::font(16));
    backButton_->setCursor(Qt::PointingHandCursor);
    // Bar buttons are tapped, never tabbed to: focus passed on when a dialog closes leaves no frame here.
    backButton_->setFocusPolicy(Qt::NoFocus);
    backButton_->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;text-align:left;}"));
    connect(backButton_, &QPushButton::clicked, this, [this] {
        ViewController* top = topViewController();
        if (top && top->navigationShouldPopOnBackButton()) {
            popViewControllerAnimated(true);
        }
    });

    if (root) {
        stack_.append(root);
        root->setParent(this);
        connect(root, &ViewController::navigationItemChanged, this, &NavigationController::updateBar);
        root->show();
    }
    updateBar();
    layoutContent();
}

void NavigationController::pushViewController(ViewController* controller, bool animated) {
    if (!controller || transitioning_ || stack_.contains(controller)) {
        return;
    }
    QList<ViewController*> next = stack_;
    next.append(controller);
    transition(next, animated);
}

ViewController* NavigationController::popViewControllerAnimated(bool animated) {
    if (transitioning_ || stack_.size() < 2) {
        return nullptr;
    }
    ViewController* popped = stack_.last();
    transition(stack_.mid(0, stack_.size() - 1), animated);
    return popped;
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated) {
    int index = stack_.indexOf(controller);
    if (transitioning_ || index < 0 || index == stack_.size() - 1) {
        return {};
    }
    QList<ViewController*> popped = stack_.mid(index + 1);
    transition(stack_.mid(0, index + 1), animated);
    return popped;
}

QList<ViewController*> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.isEmpty()) {
        return {};
    }
    return popToViewController(stack_.first(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController*>& controllers, bool animated) {
    if (transitioning_) {
        return;
    }
    transition(controllers, animated);
}

void NavigationController::transition(QList<ViewController*> next, bool animated) {
    ViewController* from = topViewController();
    ViewController* to = next.isEmpty() ? nullptr : next.last();
    QList<ViewController*> gone;
    for (ViewController* c : stack_) {
        if (!next.contains(c)) {
            gone.append(c);
        }
    }
    for (ViewController* c : next) {
        if (!stack_.contains(c)) {
            c->setParent(this);
            connect(c, &ViewController::navigationItemChanged, this, &NavigationController::updateBar);
        }
    }
    stack_ = next;
    emit bottomBarVisibilityChanged();
    const bool onScreen = isAppeared() || isVisible();
    if (to != from) {
        willShowViewController(to, animated);
        if (onScreen && from) {
            from->beginAppearanceTransition(false, animated);
        }
        if (onScreen && to) {
            to->beginAppearanceTransition(true, animated);
        }
        if (to) {
            to->loadViewIfNeeded();
            to->show();
            to->raise();
        }
        if (from) {
            from->hide();
        }
    }
    updateBar();
    layoutContent();

    auto finish = [this, from, to, gone, animated, onScreen] {
        transitioning_ = false;
        if (to != from) {
            if (onScreen && from) {
                from->endAppearanceTransition();
            }
            if (onScreen && to) {
                to->endAppearanceTransition();
            }
        }
        for (ViewController* c : gone) {
            c->hide();
            c->deleteLater();
        }
        if (to != from) {
            didShowViewController(to, animated);
        }
    };
    if (animated && to != from) {
        transitioning_ = true;
        transitionTimer_.start(kTransitionMs, false, finish);
    } else {
        finish();
    }
}

bool NavigationController::wantsBottomBarHidden() const {
    for (int i = 1; i < stack_.size(); ++i) {
        if (stack_[i]->hidesBottomBarWhenPushed()) {
            return true;
        }
    }
    return false;
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    barHidden_ = hidden;
    bar_->setVisible(!hidden);
    layoutContent();
}

void NavigationController::updateBar() {
    ViewController* top = topViewController();
    for (QWidget* item : {shownLeft_.data(), shownRight_.data(), shownTitle_.data()}) {
        if (item) {
            item->hide();
        }
    }
    shownLeft_ = top ? top->leftBarItem() : nullptr;
    shownRight_ = top ? top->rightBarItem() : nullptr;
    shownTitle_ = top ? top->titleView() : nullptr;
    titleLabel_->setVisible(!shownTitle_);
    const bool canGoBack = stack_.size() > 1 && top && !top->hidesBackButton() && !shownLeft_;
    backButton_->setVisible(canGoBack);
    // The items stay owned by their screen (which deletes them); the bar only shows them.
    for (QWidget* item : {shownLeft_.data(), shownRight_.data(), shownTitle_.data()}) {
        if (item) {
            if (item->parentWidget() != bar_) {
                item->setParent(bar_);
            }
            if (auto* button = qobject_cast<QAbstractButton*>(item)) {
                button->setFocusPolicy(Qt::NoFocus);
            }
            item->show();
            item->raise();
        }
    }
    layoutContent();
}

void NavigationController::layoutContent() {
    const int w = width();
    bar_->setGeometry(0, 0, w, kBarHeight);
    titleLabel_->setGeometry(80, 20, w - 160, 44);
    // A title longer than its room ends in "…" rather than losing both its ends.
    const ViewController* top = topViewController();
    titleLabel_->setText(titleLabel_->fontMetrics().elidedText(top ? top->title() : QString(), Qt::ElideRight,
                                                               titleLabel_->width()));
    backButton_->setGeometry(8, 20, 72, 44);
    if (shownLeft_) {
        const QSize s = itemSize(shownLeft_, QSize(100, 44));
        shownLeft_->setGeometry(8, 20 + (44 - s.height()) / 2, s.width(), s.height());
    }
    if (shownRight_) {
        QSize s = shownRight_->size().isEmpty() ? shownRight_->sizeHint() : shownRight_->size();
        s = s.boundedTo(QSize(100, 44));
        shownRight_->setGeometry(w - 8 - s.width(), 20 + (44 - s.height()) / 2, s.width(), s.height());
    }
    if (shownTitle_) {
        QSize s = shownTitle_->size().isEmpty() ? shownTitle_->sizeHint() : shownTitle_->size();
        s = s.boundedTo(QSize(w - 160, 44));
        shownTitle_->setGeometry((w - s.width()) / 2, 20 + (44 - s.height()) / 2, s.width(), s.height());
    }
    // Only the screen on top is sized. A screen beneath keeps its size while the one pushed over it
    // hides the tab bar or the navigation bar: grown for a moment, its list's scroll position would be
    // cut to the shorter reach and the list would come back lower than it was left. It is sized again
    // when it comes back on top.
    if (ViewController* shown = topViewController()) {
        const int top = barHidden_ ? 0 : kBarHeight;
        shown->layOutBelowBanner(QRect(0, top, w, height() - top), Window::bannerRoom(this));
    }
    bar_->raise();
    if (auto* shownIn = qobject_cast<Window*>(window())) {
        shownIn->placeBanner();
    }
}

std::optional<int> NavigationController::bannerLine() const {
    const ViewController* shown = topViewController();
    const std::optional<int> own = shown ? shown->bannerLine() : std::nullopt;
    if (own) {
        return shown->y() + *own;
    }
    return barHidden_ ? 0 : kBarHeight;
}

void NavigationController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutContent();
}
