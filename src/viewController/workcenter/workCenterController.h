#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "cell/pluginDelegate.h"
#include "platform/ui/TableView.h"
#include "presenter/workcenter/WorkCentrePlugins.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ImageView;
class LogicManager;
class QLabel;
class Session;
class TeachController;
class pluginFuncCell;
class pluginStaticsCell;

// The work-centre tab: the agent's header (avatar, nick with level tag, shop,
// presence switch), then a table of two sections, the data plugins' figures
// and the function plugins' tiles. A tapped plugin becomes an action by
// pluginAction. Under ("Main", "WorkCenterController").
class workCenterController : public QWBaseController,
                             public pluginDelegate,
                             public TableViewDataSource,
                             public TableViewDelegate {
    Q_OBJECT
public:
    // What a tap on a work-centre plugin does.
    struct PluginAction {
        enum class Kind {
            Nothing,     // data plugins
            OpenManager, // the add item
            OpenApp,     // another app by its address
            BuiltIn,     // a built-in function by its number
            OpenWeb,     // a web page in the app
            Unknown,     // a built-in name that is none of the five
        };
        Kind kind = Kind::Nothing;
        QString address; // OpenApp: the app's address; OpenWeb: the plugin's page
        int function = 0;
        bool operator==(const PluginAction&) const = default;
    };
    static PluginAction pluginAction(const std::optional<PluginDB>& plugin);
    // What tapContent does with a function number: a built-in's screen (its identifier and console
    // line), the workbench app, or nothing.
    struct Function {
        enum class Kind { None, Screen, Workbench };
        Kind kind = Kind::None;
        QString identifier;
        QString console;
    };
    static Function functionOf(int number);
    // The address between "ios:" and the first "}" after it; empty without both.
    static QString appAddress(const QString& startArgs);
    // Whether the system may open an app address: http, https or a scheme of the setting.
    static bool canOpenApp(const QString& address);
    // The setting listing the other apps' schemes that may be opened (comma-separated; empty by default).
    static const QString kAppSchemesSetting;
    // "[主帐号]", "[客服组长]" or "[普通客服]".
    static QString levelTag(qint64 level);

    explicit workCenterController(QWidget* parent = nullptr);
    ~workCenterController() override;
    static void registerScreen();

    void pluginClick(const std::optional<PluginDB>& plugin) override;
    void openSDK(const PluginDB& plugin);
    void tapContent(int number);
    void reloadPlugin();
    void initHeadView(bool withName);
    void tapOnline();
    void changeOnline(int presence);
    // The agent chose this screen's tab while another was chosen.
    void tapWorkcenter();
    // Pushes the data plugins' screen.
    void actionOpenPluginData();

    int numberOfSectionsInTableView(TableView* table) override;
    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* table, int section) override;

    const std::vector<PluginDB>& pluginsSArray() const { return plugins_->statistics(); }
    const std::vector<PluginDB>& pluginsFArray() const { return plugins_->functions(); }

    // Outlets.
    ImageView* imgHead;
    QLabel* labelName;
    QLabel* labelShopName;
    QWidget* viewOnlineState;
    ImageView* imgOnline;
    QLabel* labelOnline;
    // The rows of the two sections; the table shows them while their section has its row.
    pluginStaticsCell* staticsCell;
    pluginFuncCell* funcCell;
    QWidget* header;
    TableView* tableView;

signals:
    // The add button of the plugins' header strip asks for the data plugins' screen.
    void openPluginData();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fills both rows from the presenter's lists and figures.
    void showPlugins();
    void pushScreen(const QString& identifier, const QString& title);
    // The two first-run teaching pictures over the screen, the second one on top.
    void layTeaching();
    TeachController* layTeach(const QString& teachId, std::function<QWidget*()> mark);
    // Hears how each sign-in attempt of the session ends.
    void followSignIns(Session* session);

    // The plugins of the sign-in the screen was opened in (none before any).
    WorkCentrePlugins* plugins_;
    LogicManager& logic_;
    bool isTapFirstBar_ = false;
    // The last sign-in attempt was refused: the agent is on no server, whatever presence he chose.
    bool signInRefused_ = false;
};
