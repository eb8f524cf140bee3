#pragma once

#include "UI_Extensions/QWBaseTableController.h"

#include <memory>

class ImageView;
class LogicManager;
class Session;
class SystemSetting;
class QLabel;
class QPushButton;

// The root of the settings tab: a header with the signed-in agent, rows to
// the profile, the message, chat and security settings, the automatic
// replies and the blacklist, the plugin screens (section 2), feedback and
// about, and the log-out button. Registered in "Main" as "SettingController".
class SettingController : public QWBaseTableController {
    Q_OBJECT
public:
    // The sections of the table.
    enum Section { Profile = 0, Settings = 1, Plugins = 2, More = 3 };

    SettingController();
    static void registerScreen();

    // Header outlets.
    ImageView* imghead;
    QLabel* labelShop;
    QLabel* labelNick;
    // The about row's icon and text.
    ImageView* imgAbout;
    QLabel* labelAbout;
    QPushButton* btnLogout;

    // Asks for confirmation, then signs out and shows the sign-in screen.
    void tapLogout();

    int numberOfSectionsInTableView(TableView* tableView) override { return 4; }
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override { return 12; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void fillHeader();
    TableViewCell* makeCell(const QString& identifier, const IndexPath& indexPath);

    // What the tab and the screens it opens use: the sign-in it was made in (null before any), the
    // facade (the agent's row, the sign-out) and that sign-in's settings, as the facade answers them
    // (held with the session, which keeps them alive).
    std::shared_ptr<Session> session_;
    LogicManager& logic_;
    SystemSetting& setting_;
};
