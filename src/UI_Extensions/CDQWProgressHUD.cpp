/*
 * Builds ProgressHUD widgets for two kinds of use. Busy indicators pass through showOver, which
 * makes them children of the waiting screen and hands back a move-only Busy that hides them when
 * it is destroyed. Toasts are queued to the main thread, sit in the main window and are given
 * their hide delay at once, so nobody holds them. A Busy keeps a QPointer: when the screen dies
 * first, the handle reads as null and a later hideHUD does nothing.
 */
#include "UI_Extensions/CDQWProgressHUD.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"

#include <utility>

CDQWProgressHUD::Busy::Busy(ProgressHUD* hud) : hud_(hud) {}

// Empties the source, whose destructor also calls hideHUD and would otherwise end the indicator
// just handed over.
CDQWProgressHUD::Busy::Busy(Busy&& other) noexcept : hud_(std::exchange(other.hud_, nullptr)) {}

CDQWProgressHUD::Busy& CDQWProgressHUD::Busy::operator=(Busy&& other) noexcept {
    // Without this check a self-move would hide the holder's own indicator. In a normal assignment
    // the old indicator ends before the new one is taken over.
    if (this != &other) {
        hideHUD();
        hud_ = std::exchange(other.hud_, nullptr);
    }
    return *this;
}

CDQWProgressHUD::Busy::~Busy() {
    hideHUD();
}

void CDQWProgressHUD::Busy::hideHUD() {
    if (ProgressHUD* hud = std::exchange(hud_, nullptr)) {
        hud->hide(false);
    }
}

bool CDQWProgressHUD::Busy::isShown() const {
    return hud_ && !hud_->isHidden();
}

QWidget* CDQWProgressHUD::screenOf(QWidget* view) {
    for (QWidget* w = view; w; w = w->parentWidget()) {
        if (qobject_cast<ViewController*>(w)) {
            return w;
        }
    }
    // A null view skips the loop and comes back as null, which showOver answers with a log line
    // and an empty Busy.
    return view;
}

CDQWProgressHUD::Busy CDQWProgressHUD::showOver(QWidget* view, bool spinner, const QString& label,
                                                const QString& details) {
    QWidget* screen = screenOf(view);
    if (!screen) {
        Log::info(QStringLiteral("no screen for the busy indicator"));
        return {};
    }
    // A child of the screen: it covers the screen's content and nothing else (the bar above it, the tab
    // bar below, the screens presented over it), and goes with the screen.
    auto* hud = new ProgressHUD(screen);
    hud->setMode(spinner ? ProgressHUD::Mode::Indeterminate : ProgressHUD::Mode::Text);
    ViewTag::set(hud, kHUDTag);
    hud->setLabelText(label);
    hud->setDetailsLabelText(details);
    hud->show(true);
    return Busy(hud);
}

CDQWProgressHUD::Busy CDQWProgressHUD::showHUD(QWidget* view) {
    return showOver(view, true, {}, {});
}

CDQWProgressHUD::Busy CDQWProgressHUD::showHUDWithText(QWidget* view, const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    return showOver(view, true, {}, text);
}

CDQWProgressHUD::Busy CDQWProgressHUD::showHUDByText(QWidget* view, const QString& text) {
    return showOver(view, false, text, {});
}

void CDQWProgressHUD::showAutoDissmissHUDByText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    // The window is looked up inside the closure because callers may be on any thread, while
    // widgets belong to the main one.
    dispatch::runOnMain([text] {
        Window* window = Window::mainWindow();
        if (!window) {
            Log::info(QStringLiteral("no main window for the toast"));
            return;
        }
        auto* hud = new ProgressHUD(window);
        hud->setMode(ProgressHUD::Mode::Text);
        if (toastTextInMainLabel(text)) {
            hud->setLabelText(text);
        } else {
            hud->setDetailsLabelText(text);
        }
        hud->show(true);
        hud->hide(true, kToastMs);
    });
}

void CDQWProgressHUD::showCustomerViewWithText(const QString& text, int) {
    showAutoDissmissHUDByText(text);
}

void CDQWProgressHUD::showSysAlert(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    auto* alert = new AlertView(QStringLiteral("提示"), text);
    alert->addButton(QStringLiteral("确定"));
    alert->show();
}
