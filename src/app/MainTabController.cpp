/*
 * Builds the main tab bar from one table: viewDidLoad() turns each row into a first screen, wraps
 * it in a navigation stack and hands the stacks over together. The work centre's stack has a class
 * of its own, while the other tabs share one. By that class shouldSelectViewController()
 * recognises the tab and emits tapWorkCenter, which the build has connected to the work centre's
 * screen.
 */
#include "app/MainTabController.h"

#include "UI_Extensions/BaseNavViewController.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/workcenternavController.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Storyboard.h"
#include "viewController/workcenter/workCenterController.h"

#include <iterator>

namespace {

struct Tab {
    const char* identifier; // the tab's first screen in the storyboard "Main"
    const char16_t* title;
    const char* icon; // the bundle pictures "<icon>_n" and, when chosen, "<icon>_h"
};

// The row order is the tab order and has to agree with the header's constants: row 0 is
// kConversationsTab, row 2 kWorkCenterTab and row 3 kNoticesTab.
constexpr Tab kTabs[] = {
    {"ChatListController", u"消息", "footIcon01"},     {"NewMateListController", u"联系人", "footIcon02"},
    {"WorkCenterController", u"工作台", "footIcon03"}, {"NoticeCenterController", u"通知", "footIcon04"},
    {"SettingController", u"设置", "footIcon06"},
};

ViewController* firstScreen(const Tab& tab) {
    const QString title = QString::fromUtf16(tab.title);
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QString::fromLatin1(tab.identifier));
    // An empty screen stands in when the storyboard supplies none, so the tab stays and the
    // indexes after it do not shift.
    if (!screen) {
        screen = new QWBaseController();
        screen->setTitle(title);
    }
    screen->setTabTitle(title);
    return screen;
}

} // namespace

MainTabController::MainTabController() = default;

void MainTabController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("TabBarController"),
                               [] { return new MainTabController(); });
}

void MainTabController::viewDidLoad() {
    QList<ViewController*> tabs;
    for (int i = 0; i < static_cast<int>(std::size(kTabs)); ++i) {
        ViewController* root = firstScreen(kTabs[i]);
        if (auto* workCentre = qobject_cast<workCenterController*>(root)) {
            connect(this, &MainTabController::tapWorkCenter, workCentre,
                    &workCenterController::tapWorkcenter);
        }
        NavigationController* nav =
            i == kWorkCenterTab ? new workcenternavController(root) : new BaseNavViewController(root);
        nav->setTabTitle(root->tabTitle());
        const QString icon = QString::fromLatin1(kTabs[i].icon);
        nav->setTabImages(Bundle::imageNamed(icon + QStringLiteral("_n")),
                          Bundle::imageNamed(icon + QStringLiteral("_h")));
        tabs.append(nav);
    }
    setViewControllers(tabs);
    // Every tab's first screen is built now, so that each starts its work before it is chosen.
    for (ViewController* tab : tabs) {
        // The cast holds because the loop above made every entry a NavigationController around its
        // root screen.
        static_cast<NavigationController*>(tab)->topViewController()->loadViewIfNeeded();
    }
    setTintColor(UIColor_Extensions::colorWithHexString(QStringLiteral("#4A6CB9")));
    setSelectedIndex(kConversationsTab);
}

bool MainTabController::shouldSelectViewController(ViewController* controller) {
    // Relies on the old selection still being in place: tapping the work centre while it is
    // already chosen emits nothing.
    if (controller != selectedViewController() && qobject_cast<workcenternavController*>(controller)) {
        emit tapWorkCenter();
    }
    return true;
}
