#include "UI_Extensions/CDQWProgressHUD.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"

namespace {

ProgressHUD* addIndicator(ProgressHUD::Mode mode) {
    Window* window = Window::mainWindow();
    if (!window) {
        Log::info(QStringLiteral("no main window for the busy indicator"));
        return nullptr;
    }
    auto* hud = new ProgressHUD(window);
    hud->setMode(mode);
    return hud;
}

void showTagged(ProgressHUD::Mode mode, const QString& label, const QString& details) {
    ProgressHUD* hud = addIndicator(mode);
    if (!hud) {
        return;
    }
    // It stands for what the screen in front waits for, and goes with that screen: a person who leaves
    // it (the spinner lets its way back through) finds no indicator left over the screen he comes to.
    auto* shownIn = static_cast<Window*>(hud->parentWidget());
    if (ViewController* screen = shownIn->frontScreen()) {
        QObject::connect(screen, &QObject::destroyed, hud, [hud] { hud->hide(false); });
    }
    ViewTag::set(hud, CDQWProgressHUD::kHUDTag);
    hud->setLabelText(label);
    hud->setDetailsLabelText(details);
    hud->show(true);
}

} // namespace

void CDQWProgressHUD::showHUD() {
    dispatch::runOnMainSync([] { showTagged(ProgressHUD::Mode::Indeterminate, {}, {}); });
}

void CDQWProgressHUD::showHUDWithText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    showTagged(ProgressHUD::Mode::Indeterminate, {}, text);
}

void CDQWProgressHUD::showHUDByText(const QString& text) {
    showTagged(ProgressHUD::Mode::Text, text, {});
}

void CDQWProgressHUD::hideHUD() {
    dispatch::runOnMainSync([] {
        Window* window = Window::mainWindow();
        if (!window) {
            return;
        }
        // A copy: hiding takes the indicators out of the window's children.
        const QObjectList children = window->children();
        for (QObject* child : children) {
            auto* view = qobject_cast<QWidget*>(child);
            if (!view || ViewTag::get(view) != kHUDTag) {
                continue;
            }
            if (auto* hud = qobject_cast<ProgressHUD*>(view)) {
                hud->hide(false);
            } else {
                view->hide();
                view->setParent(nullptr);
                view->deleteLater();
            }
        }
    });
}

void CDQWProgressHUD::showAutoDissmissHUDByText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    dispatch::runOnMain([text] {
        ProgressHUD* hud = addIndicator(ProgressHUD::Mode::Text);
        if (!hud) {
            return;
        }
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
