#pragma once

#include "platform/ui/TabBarController.h"

// The main tab bar: conversations, contacts, work centre, notices and
// settings, each tab a navigation stack. A tab whose screen is not built yet
// shows an empty screen under its title. Choosing the work-centre tab when
// another tab was chosen announces tapWorkCenter, which the work centre
// follows. Registered in the storyboard "Main" as "TabBarController".
class MainTabController : public TabBarController {
    Q_OBJECT
public:
    static constexpr int kConversationsTab = 0;
    static constexpr int kWorkCenterTab = 2;
    static constexpr int kNoticesTab = 3;

    MainTabController();

    static void registerScreen();

signals:
    void tapWorkCenter();

protected:
    void viewDidLoad() override;
    bool shouldSelectViewController(ViewController* controller) override;
};
