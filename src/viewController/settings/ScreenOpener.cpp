/*
 * Builds screens by identifier and pushes them on the caller's navigation stack, with push and
 * openWeb both going through make. The stack is looked up after the screen is built, so a null
 * result means the new screen was deleted again.
 */
#include "viewController/settings/ScreenOpener.h"

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "view/WebScreen.h"

ViewController* ScreenOpener::make(const QString& identifier, const QString& title) {
    ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), identifier);
    if (!screen) {
        screen = new QWBaseController();
        screen->setTitle(title);
    }
    return screen;
}

ViewController* ScreenOpener::push(ViewController* from, const QString& identifier, const QString& title) {
    ViewController* screen = make(identifier, title);
    NavigationController* nav = from ? from->navigationController() : nullptr;
    if (!nav) {
        // make leaves ownership with its caller, so a screen that is never pushed must be deleted
        // here.
        delete screen;
        return nullptr;
    }
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, true);
    return screen;
}

ViewController* ScreenOpener::openWeb(ViewController* from, const QString& url, const QString& title) {
    ViewController* screen = make(QStringLiteral("WebController"), title);
    // A screen that is not a WebScreen skips this block: the address goes unused, but it is still
    // pushed.
    if (auto* web = dynamic_cast<WebScreen*>(screen)) {
        web->setUrl(url);
        if (!title.isEmpty()) {
            screen->setTitle(title);
        }
    }
    NavigationController* nav = from ? from->navigationController() : nullptr;
    if (!nav) {
        delete screen;
        return nullptr;
    }
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, true);
    return screen;
}
